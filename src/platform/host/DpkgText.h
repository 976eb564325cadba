// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readers of the package database's texts (dpkg's status file, a package's copyright file).
// The files come from outside the program: every reader takes whatever the text holds, never
// reads past it, and gives nothing for a field that is missing.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quenvary::platform::host {

// One paragraph of the status file, with the fields the version record needs.
struct DpkgStanza {
    std::string package;
    std::string architecture;
    std::string version;
    std::string maintainer; // as written: "Name <address>"
    std::string summary;    // the first line of Description
    bool installed = false; // Status ends in "installed" (the package's files are on disk)
};

// Calls found for every paragraph that names a package, in file order.
void ParseDpkgStatus(std::string_view text, const std::function<void(DpkgStanza&&)>& found);

// "Name <address>" gives "Name"; a field with no name before the address gives the address
// without its brackets.
std::string MaintainerName(std::string_view maintainer);

// The first copyright line of a package's copyright file: the first line that is a copyright
// statement, "Copyright" followed by a sign ("(C)", "©") or a year, or a line that starts with
// a sign. List marks in front ("*", "-") are dropped; prose that merely mentions the word does
// not count. A machine-readable "Copyright: 2001 Name" field gives "Copyright 2001 Name"; one
// whose statement is on the next line gives that line. Empty when the file holds none. At most
// kCopyrightLineBytes bytes, cut between characters.
inline constexpr std::size_t kCopyrightLineBytes = 255;
std::string FirstCopyrightLine(std::string_view text);

} // namespace quenvary::platform::host
