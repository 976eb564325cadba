// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using quenvary::app::JoinArguments;
using quenvary::app::ReadCommandLine;

// Both flags are checked for each line, so a switch that sets the wrong one fails as well. The
// trimmed line as a whole must be one letter in either case: "  S  " becomes "S" and counts, while
// "s g" sets neither flag.
TEST(CommandLine, OnlyAWholeSwitchCounts) {
    const struct {
        const char* line;
        bool minimized;
        bool g;
    } cases[] = {
        {"s", true, false},    {"  S  ", true, false}, {"g", false, true},   {" G", false, true},
        {"s g", false, false}, {"-s", false, false},   {"/s", false, false}, {"", false, false},
        {"ss", false, false},  {"\ts", false, false}, // only blanks are trimmed
    };
    for (const auto& c : cases) {
        const auto options = ReadCommandLine(c.line);
        EXPECT_EQ(options.minimized, c.minimized) << '"' << c.line << '"';
        EXPECT_EQ(options.gSwitchSeen, c.g) << '"' << c.line << '"';
    }
}

TEST(CommandLine, ArgumentsAreJoinedAsOneLine) {
    // An empty list gives an empty line, and a single argument comes back unchanged.
    EXPECT_EQ(JoinArguments({}), "");
    EXPECT_EQ(JoinArguments({"S"}), "S");
    // Two arguments make "s g", which is no switch.
    EXPECT_FALSE(ReadCommandLine(JoinArguments({"s", "g"})).minimized);
}
