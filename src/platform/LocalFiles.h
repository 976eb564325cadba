// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files of the machine the program runs on, whichever machine it shows: a file a user names on the
// command line is written here, as it is read here.
#include <string>
#include <string_view>

namespace quenvary::platform {

// Replaces the named file's content whole: written beside it, flushed to disk and renamed over it,
// so the old content stays until the new one is complete. A link in its place is refused, not
// followed; a file already there keeps its permissions, a new one is made 0600. False, with why in
// a few words, when nothing was changed.
bool ReplaceLocalFile(const std::string& path, std::string_view content, std::string& why);

} // namespace quenvary::platform
