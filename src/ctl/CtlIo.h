// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every subcommand of quenvaryctl reads and writes through, so a test can hand it strings
// and a terminal, or no terminal, and read back exactly what a user would see.
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace quenvary::ctl {

// Exit statuses every subcommand shares.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // the work ran, and some of it failed
inline constexpr int kExitUsage = 2;  // the command line was wrong; nothing was done

struct CtlIo {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool outIsTerminal = false; // progress bars and questions only where a person reads
    bool inIsTerminal = false;
    bool colour = false;        // a terminal, and NO_COLOR unset
};

// "quenvaryctl: <message>" on standard error; gives status so a caller can return it.
int Fail(CtlIo& io, std::string_view message, int status = kExitFailed);

// The text as one JSON string, quotes included: every control character, quote and backslash
// escaped, and bytes that are not UTF-8 written as U+FFFD, so jq reads any process name.
std::string JsonString(std::string_view text);

// The text as one TSV field: tab, newline, carriage return and backslash written as \t, \n,
// \r and \\, so a field never splits a line or a column.
std::string TsvField(std::string_view text);

} // namespace quenvary::ctl
