// SPDX-License-Identifier: GPL-3.0-or-later
#include "CtlTestSupport.h"
#include "support/Version.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quenvary::ctl {
namespace {

using test::RunCtl;

// A machine that must never be made: help, version and usage errors do no work.
std::unique_ptr<platform::CorePlatform> NoMachine() {
    // An exception here would keep a run from ending with kExitOk and an empty standard error,
    // which the help and version checks demand, so a needless call shows up as a failure.
    throw std::logic_error("the machine was made");
}

// A usage error is told as one whatever the machine: it is found before any part of the machine
// is asked for, so even where none can be made it exits 2 with its own message.
TEST(Quenvaryctl, UsageErrorsExitTwoBeforeAnyMachineIsMade) {
    const struct {
        // Given without the program's name: the empty list is a command line with nothing after
        // it.
        std::vector<std::string> args;
        const char* message; // a whole line of standard error
    } cases[] = {
        {{}, "quenvaryctl: no command given\n"},
        {{"frobnicate"}, "quenvaryctl: unknown command \"frobnicate\"; try \"quenvaryctl --help\"\n"},
        {{"--verbose", "ps"}, "quenvaryctl: unknown option --verbose; try \"quenvaryctl --help\"\n"},
        {{"PS"}, "quenvaryctl: unknown command \"PS\"; try \"quenvaryctl --help\"\n"},
        {{"ps", "--sort", "colour"},
         "quenvaryctl: ps: cannot sort by \"colour\"; use name, memory, pid, threads or path\n"},
        {{"ps", "--json", "--tsv"}, "quenvaryctl: ps: --json and --tsv cannot be given together\n"},
        {{"ps", "extra"}, "quenvaryctl: ps: unexpected argument \"extra\"\n"},
        {{"ps", "--sort"}, "quenvaryctl: ps: option --sort needs a value\n"},
        {{"describe"}, "quenvaryctl: describe: no file given\n"},
        {{"describe", "--csv", "a.exe"}, "quenvaryctl: describe: unknown option --csv\n"},
        {{"describe", "--tsv", "--json", "a.exe"},
         "quenvaryctl: describe: --json and --tsv cannot be given together\n"},
        {{"optimize", "--limit", "0"},
         "quenvaryctl: optimize: --limit takes a whole number of megabytes above 0, not \"0\"\n"},
        {{"end"}, "quenvaryctl: end: which processes? Give the NAME of their program\n"},
        {{"end", "sleep"},
         "quenvaryctl: end: standard input is not a terminal to confirm on; give --yes to end without "
         "asking\n"},
        {{"history", "all"}, "quenvaryctl: history: unknown argument all\n"},
        {{"reg", "get", "HKCU\\Software"}, "quenvaryctl: get takes KEY and VALUE\n"},
        {{"reg", "set", "--type", "qword", "HKCU\\Software", "v", "1"},
         "quenvaryctl: set: unknown kind \"qword\"\n"},
        {{"reg", "import", "a.reg", "b.reg"}, "quenvaryctl: import takes one FILE\n"},
    };
    for (const auto& c : cases) {
        // The return type is written out because the body just throws; it would otherwise be
        // deduced as void and not fit a function that makes a machine.
        const auto run = RunCtl(c.args, []() -> std::unique_ptr<platform::CorePlatform> {
            throw std::runtime_error("no machine can be made here");
        });
        EXPECT_EQ(run.status, kExitUsage) << c.message << run.err;
        // A line break is put before both texts, so the message has to match at the start of a
        // line, the first line included; its own closing break pins the end. Other lines may stand
        // around it.
        EXPECT_NE(("\n" + run.err).find(std::string("\n") + c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.machinesMade, 0) << c.message;
        // Error text must stay out of standard output, where a program reading a table or JSON
        // would take it for data.
        EXPECT_EQ(run.out, "") << c.message;
    }
}

TEST(Quenvaryctl, HelpAndVersionNeedNoMachine) {
    const auto help = RunCtl({"--help"}, NoMachine);
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_EQ(help.err, "");
    // Runs over the command table itself, so a new command is covered without a change here. The
    // break and two spaces before the name and the space after it keep a mention inside a
    // description from counting as the entry.
    for (const Subcommand& command : Subcommands())
        EXPECT_NE(help.out.find("\n  " + std::string(command.name) + " "), std::string::npos) << command.name;

    const auto version = RunCtl({"--version"}, NoMachine);
    EXPECT_EQ(version.status, kExitOk);
    EXPECT_EQ(version.out, std::string("quenvaryctl ") + kVersionText + "\n");

    for (const Subcommand& command : Subcommands()) {
        for (const char* ask : {"--help", "-h"}) {
            // Help wins over any other mistake on the line.
            const auto run = RunCtl({std::string(command.name), "--no-such-option", ask}, NoMachine);
            // The unknown option stands before the request for help, so the command must not stop
            // at the first mistake it meets.
            EXPECT_EQ(run.status, kExitOk) << command.name;
            // rfind from position 0 can match at the very start alone, so this asks whether the
            // output begins with the usage line; more text may follow it.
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
    // The command line itself is correct, so the status is kExitFailed and not kExitUsage. The
    // exception's text becomes the message, after the program's name.
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.err, "quenvaryctl: QUENVARY_PLATFORM must be \"host\" or \"sim\", not \"mars\"\n");
    EXPECT_EQ(run.out, "");
}

} // namespace
} // namespace quenvary::ctl
