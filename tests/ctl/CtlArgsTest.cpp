// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/CtlArgs.h"

#include <gtest/gtest.h>

namespace quenvary::ctl {
namespace {

// The parser is told which names are switches and which take a value, and every row here must
// parse without an error. `--sort pid` uses up the next argument, so `pid` is no operand, while
// `--sort=` already carries its value, an empty one, and leaves `x` an operand.
TEST(CtlArgs, SwitchesValuesAndOperandsInAnyPlace) {
    const struct {
        std::vector<std::string> args;
        std::set<std::string> switches;
        std::map<std::string, std::string> values;
        std::vector<std::string> operands;
    } cases[] = {
        {{}, {}, {}, {}},
        {{"--json", "a.exe", "--sort", "pid", "b.exe"}, {"--json"}, {{"--sort", "pid"}}, {"a.exe", "b.exe"}},
        {{"--sort=memory"}, {}, {{"--sort", "memory"}}, {}},
        {{"--sort=", "x"}, {}, {{"--sort", ""}}, {"x"}},
        // After "--" everything is a file, even what looks like an option; a lone "-" is a name.
        {{"--", "--json", "-"}, {}, {}, {"--json", "-"}},
        {{"-", "--details"}, {"--details"}, {}, {"-"}},
    };
    for (const auto& c : cases) {
        const CtlArgs parsed = ParseCtlArgs(c.args, {"--json", "--details"}, {"--sort"});
        EXPECT_TRUE(parsed.error.empty()) << parsed.error;
        EXPECT_EQ(parsed.switches, c.switches);
        EXPECT_EQ(parsed.values, c.values);
        EXPECT_EQ(parsed.operands, c.operands);
    }
}

// Only the error text is compared. The last row gives `--sort` once in each spelling: both count
// as the same option, so the second is a repeat and not an override.
TEST(CtlArgs, MistakesAreNamed) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--jsn"}, "unknown option --jsn"},
        {{"-j"}, "unknown option -j"},
        {{"--sort"}, "option --sort needs a value"},
        {{"--json=yes"}, "option --json takes no value"},
        {{"--sort", "pid", "--sort=name"}, "option --sort given twice"},
    };
    // The first argument labels a failure, so a row needs at least one.
    for (const auto& c : cases)
        EXPECT_EQ(ParseCtlArgs(c.args, {"--json"}, {"--sort"}).error, c.error) << c.args.front();
}

} // namespace
} // namespace quenvary::ctl
