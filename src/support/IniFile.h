// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

namespace quenvary::support {

// Sets key=value in one section of INI text and gives the new text, the way
// WritePrivateProfileString edits a file:
// - section and key names compare without regard to letter case, ignoring blanks and tabs
//   around them; the first matching section and the first matching key in it are used;
// - an existing entry keeps its line's text up to and including "=" and gets the new value;
// - a missing key is added after the last non-blank line of its section;
// - a missing section is appended at the end of the text, with the entry;
// - every other line is kept byte for byte; added lines end the way the text's first line
//   ends ("\r\n" or "\n"), or with newLine when the text has no line end yet.
// Lines starting with ";" are comments; lines before the first section belong to none.
// Throws std::invalid_argument when section, key or value holds a line break, or the key is
// empty or holds "=" (the text could not be read back as the same entry).
std::string SetIniEntry(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view value, std::string_view newLine = "\r\n");

} // namespace quenvary::support
