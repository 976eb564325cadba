// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace quenvary::platform::host {

// The value of an environment variable, empty when it is not set.
std::string Env(const char* name);

// The user's home folder: $HOME, else the password database's entry; empty when neither says.
std::string HomeFolder();

} // namespace quenvary::platform::host
