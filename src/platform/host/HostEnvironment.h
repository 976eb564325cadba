// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace quenvary::platform::host {

// The value of an environment variable, empty when it is not set.
std::string Env(const char* name);

// The user's home folder: $HOME, else the password database's entry; empty when neither says.
std::string HomeFolder();

// One of the user's base folders: the variable (XDG_CONFIG_HOME, XDG_CACHE_HOME...) when it holds
// an absolute path, as a relative one is invalid and ignored by the base-directory rules; else
// the home folder with underHome added ("/.config"); empty when there is no home either.
std::string BaseFolder(const char* variable, const char* underHome);

} // namespace quenvary::platform::host
