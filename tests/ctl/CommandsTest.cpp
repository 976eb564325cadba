// SPDX-License-Identifier: GPL-3.0-or-later
#include "CtlTestSupport.h"
#include "support/Version.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quenvary::ctl {
namespace {

using test::RunCtl;
using test::RunOnFixture;

// A machine that must never be made: help, version and usage errors do no work.
std::unique_ptr<platform::CorePlatform> NoMachine() {
    throw std::logic_error("the machine was made");
}

TEST(Quenvaryctl, UsageErrorsExitTwoWithOneLineOnStandardError) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "quenvaryctl: no command given\n"},
        {{"frobnicate"}, "quenvaryctl: unknown command \"frobnicate\"; try \"quenvaryctl --help\"\n"},
        {{"--verbose", "ps"}, "quenvaryctl: unknown option --verbose; try \"quenvaryctl --help\"\n"},
        {{"PS"}, "quenvaryctl: unknown command \"PS\"; try \"quenvaryctl --help\"\n"},
        {{"ps", "--sort", "colour"}, "quenvaryctl: ps: cannot sort by \"colour\"; use name, memory, pid, threads or path\n"},
        {{"ps", "--json", "--tsv"}, "quenvaryctl: ps: --json and --tsv cannot be given together\n"},
        {{"ps", "extra"}, "quenvaryctl: ps: unexpected argument \"extra\"\n"},
        {{"ps", "--sort"}, "quenvaryctl: ps: option --sort needs a value\n"},
        {{"describe"}, "quenvaryctl: describe: no file given\n"},
        {{"describe", "--tsv", "a.exe"}, "quenvaryctl: describe: unknown option --tsv\n"},
    };
    for (const auto& c : cases) {
        // A machine is there to be made: the command may check its line first or after, but
        // nothing may be written to standard output.
        const auto run = RunOnFixture(c.args);
        EXPECT_EQ(run.status, kExitUsage) << c.message;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message);
        EXPECT_EQ(run.out, "") << c.message;
    }
}

TEST(Quenvaryctl, HelpAndVersionNeedNoMachine) {
    const auto help = RunCtl({"--help"}, NoMachine);
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_EQ(help.err, "");
    for (const Subcommand& command : Subcommands())
        EXPECT_NE(help.out.find("\n  " + std::string(command.name) + " "), std::string::npos) << command.name;

    const auto version = RunCtl({"--version"}, NoMachine);
    EXPECT_EQ(version.status, kExitOk);
    EXPECT_EQ(version.out, std::string("quenvaryctl ") + kVersionText + "\n");

    for (const Subcommand& command : Subcommands()) {
        for (const char* ask : {"--help", "-h"}) {
            // Help wins over any other mistake on the line.
            const auto run = RunCtl({std::string(command.name), "--no-such-option", ask}, NoMachine);
            EXPECT_EQ(run.status, kExitOk) << command.name;
            EXPECT_EQ(run.out.rfind("Usage: quenvaryctl " + std::string(command.synopsis) + "\n", 0), 0u)
                << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(Quenvaryctl, AMachineThatCannotBeMadeIsAnError) {
    const auto run = RunCtl({"ps"}, []() -> std::unique_ptr<platform::CorePlatform> {
        throw std::runtime_error("QUENVARY_PLATFORM must be \"host\" or \"sim\", not \"mars\"");
    });
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.err, "quenvaryctl: QUENVARY_PLATFORM must be \"host\" or \"sim\", not \"mars\"\n");
    EXPECT_EQ(run.out, "");
}

} // namespace
} // namespace quenvary::ctl
