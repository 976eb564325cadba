// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ctl/CtlIo.h"
#include "platform/CorePlatform.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenvary::ctl {

// Keeps what the user is told about the describe subcommand next to the function that carries it
// out. The texts are inline constants, so every source file that includes them shares one copy.
// They repeat the options and the output forms by hand: a change to RunDescribe's options, JSON
// members or TSV columns has to be checked against them.
inline constexpr std::string_view kDescribeSynopsis = "describe [--json | --tsv] FILE...";
inline constexpr std::string_view kDescribeSummary = "say what the window's details frame says of each file";
inline constexpr std::string_view kDescribeHelp =
    "For a Windows program (a PE file), the strings of its version resource; for a program the\n"
    "package database knows, its package's name, version, description and maintainer; for any\n"
    "other file, its size alone. A file that cannot be read gets a line on standard error that\n"
    "says why, the others are still described, and the exit status is then 1.\n\n"
    "Options:\n"
    "  --json    one JSON document: {\"files\": [{...}, ...]}; a file that cannot be read has\n"
    "            an \"error\" member in place of its details\n"
    "  --tsv     tab-separated values with a header line, one line per file with the JSON\n"
    "            document's members as columns; a file that cannot be read has only its name\n"
    "            and its error; tab, newline, carriage return and backslash inside a field are\n"
    "            written \\t, \\n, \\r and \\\\\n";

// Returns 0 when every file was read, 1 when at least one could not be, and 2 for a wrong command
// line.
int RunDescribe(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);

} // namespace quenvary::ctl
