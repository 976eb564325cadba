// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

namespace quenvary::platform::host {

// What a desktop entry tells about a program's icon: the main group's Icon value and the programs
// its Exec and TryExec lines start (file names only). Any field may be empty.
struct DesktopEntry {
    std::string icon;
    std::string exec;
    std::string tryExec;
};

// Reads a desktop entry's text. Entries come from any installed package, so the text may be
// anything: lines without an end, stray groups, quotes that never close.
DesktopEntry ParseDesktopEntry(std::string_view text);

// The program an Exec line starts: its first word, quotes removed, "env VAR=x" skipped; the file
// name only.
std::string ExecProgram(std::string_view line);

} // namespace quenvary::platform::host
