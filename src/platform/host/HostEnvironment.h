// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace quenvary::platform::host {

// The value of an environment variable, empty when it is not set.
std::string Env(const char* name);

// One of the user's base folders (XDG_DATA_HOME, XDG_CACHE_HOME...): the first of these that is
// the user's own: the variable when it holds an absolute path (a relative one is invalid and
// ignored by the base-directory rules), $HOME with underHome added ("/.cache"), the password
// database's home of the user the program runs as with underHome added. A folder is the user's
// own when the nearest part of it that exists (a link counts as itself) belongs to that user or
// to root, so root started with a user's HOME kept (sudo -E, some desktop launchers) keeps to its
// own folders and never writes into the user's. Empty when there is no home at all. passedOver,
// when given, gets the first folder passed over for another user's.
std::string BaseFolder(const char* variable, const char* underHome, std::string* passedOver = nullptr);

} // namespace quenvary::platform::host
