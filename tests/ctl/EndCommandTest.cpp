// SPDX-License-Identifier: GPL-3.0-or-later
// `end` on the sim machine: what is listed, asked, ended and told, and the exit status.
#include "ctl/EndCommand.h"

#include "CtlSim.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenvary::ctl {
namespace {

using simrun::CtlRun;
using simrun::RunningIds;

// The pids of the fixture before anything is ended, in the order the sim machine holds them. They
// are compared as whole vectors, so a process added to or moved in machine.json has to be changed
// here too.
const std::vector<std::uint32_t> kAll = {0, 4, 860, 1200, 1204, 1208, 1300, 1404, 2156};
const char* const kUsage = "Usage: quenvaryctl end NAME [--yes] [--kernel-name]\n";

// Works on its own copy and keeps the order of what remains, so the result can be compared with
// RunningIds. Without(kAll, {1200, 1204}) is 0, 4, 860, 1208, 1300, 1404, 2156.
std::vector<std::uint32_t> Without(std::vector<std::uint32_t> ids, const std::vector<std::uint32_t>& gone) {
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&](std::uint32_t id) { return std::count(gone.begin(), gone.end(), id) != 0; }),
              ids.end());
    return ids;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each row runs the command once on a fresh machine. Three statuses are told apart: kExitOk when
// the matching processes were ended, kExitFailed when one was refused or the answer was not a yes,
// and kExitUsage when nothing matched or there was no way to ask.
TEST(EndCommand, EndsWhatIsConfirmedAndSaysHowItWent) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool terminal;
        const char* answer;
        int status;
        std::vector<std::uint32_t> ended;
        const char* told; // a line of standard output or error
        // Whether the question must appear; it may not when --yes is given, when nothing matches
        // or when there is no terminal.
        bool asked;
    } cases[] = {
        {"--yes, all ended", {"coworker.exe", "--yes"}, false, "", kExitOk, {1300},
         "Ended 1 process named coworker.exe.\n", false},
        {"-y before the name", {"-y", "coworker.exe"}, false, "", kExitOk, {1300}, "Ended 1 process", false},
        {"one of three refused", {"worker.exe", "--yes"}, false, "", kExitFailed, {1200, 1204},
         "quenvaryctl: Permission was refused to end worker.exe (process 1208).\n", false},
        {"every one refused", {"shieldsvc.exe", "--yes"}, true, "", kExitFailed, {},
         "quenvaryctl: Permission was refused to end shieldsvc.exe (process 1404).\n", false},
        {"answered y", {"coworker.exe"}, true, "y\n", kExitOk, {1300}, "Ended 1 process", true},
        {"answered Yes", {"coworker.exe"}, true, " Yes \n", kExitOk, {1300}, "Ended 1 process", true},
        {"answered n", {"coworker.exe"}, true, "n\n", kExitFailed, {}, "quenvaryctl: nothing was ended\n", true},
        {"just Enter", {"worker.exe"}, true, "\n", kExitFailed, {}, "nothing was ended", true},
        {"end of input", {"worker.exe"}, true, "", kExitFailed, {}, "nothing was ended", true},
        {"yes-ish", {"worker.exe"}, true, "yess\n", kExitFailed, {}, "nothing was ended", true},
        {"no terminal, no --yes", {"worker.exe"}, false, "y\n", kExitUsage, {}, "give --yes", false},
        {"nothing matched", {"calc.exe", "--yes"}, false, "", kExitUsage, {},
         "quenvaryctl: no process named calc.exe is running\n", false},
        {"only whole names match", {"orker.exe"}, true, "y\n", kExitUsage, {}, "no process named orker.exe", false},
        {"processes that cannot be opened", {"System", "--yes"}, false, "", kExitUsage, {}, "no process named", false},
        // A Windows machine names every process by its program: no process goes by a kernel name.
        {"by the kernel's name", {"--kernel-name", "worker.exe", "--yes"}, false, "", kExitUsage, {},
         "quenvaryctl: no process with the kernel name worker.exe is running\n", false},
    };
    for (const auto& c : cases) {
        // The answer is waiting in the input even in rows that must not read it. Without a
        // terminal and without --yes, the "y" there must not count as consent.
        CtlRun run(c.terminal, c.answer);
        const int status = RunEnd(c.args, *run.sim, run.io);
        EXPECT_EQ(status, c.status) << c.what;
        // Comparing the whole list also catches a process ended by mistake. For worker.exe, 1200
        // and 1204 go while the refused 1208 stays, and coworker.exe, 1300, is untouched.
        EXPECT_EQ(RunningIds(*run.sim), Without(kAll, c.ended)) << c.what;
        // The two streams are joined, so a row does not fix which of them carries its line.
        EXPECT_TRUE(Contains(run.out.str() + run.err.str(), c.told)) << c.what << "\n" << run.out.str() << run.err.str();
        // The question is looked for on standard error only, which keeps standard output to the
        // list and the result.
        EXPECT_EQ(Contains(run.err.str(), "[y/N]"), c.asked) << c.what;
        // Handles opened to look at or end a process must be closed on every path, also after a
        // refusal or a "no".
        EXPECT_EQ(run.sim->openProcessHandles(), 0) << c.what;
        // The window's message boxes are never shown.
        EXPECT_TRUE(run.sim->messageBoxes().empty()) << c.what;
    }
}

// The list goes to standard output and is written before the answer is read, so it is there in
// full although the answer is "n".
TEST(EndCommand, ListsEveryProcessItWillEndBeforeAsking) {
    CtlRun run(true, "n\n");
    EXPECT_EQ(RunEnd({"worker.exe"}, *run.sim, run.io), kExitFailed);
    // The sim machine does not name owners.
    EXPECT_EQ(run.out.str(),
              "3 processes named worker.exe:\n"
              "       PID  USER  PATH\n"
              "      1200  ?     C:\\Tools\\worker.exe\n"
              "      1204  ?     C:\\Other Tools\\worker.exe\n"
              "      1208  ?     C:\\Tools\\worker.exe\n");
    // The question ends without a line break, since at a terminal the user's Enter supplies it.
    // Here the input is not echoed, so the next message follows on the same line.
    EXPECT_EQ(run.err.str(), "End them? [y/N] quenvaryctl: nothing was ended\n");

    // A program whose file cannot be read is still listed, by the name the snapshot gives it.
    CtlRun unreadable(false);
    // With --yes the list is still written, only the question is left out.
    EXPECT_EQ(RunEnd({"notepad.exe", "--yes"}, *unreadable.sim, unreadable.io), kExitOk);
    EXPECT_EQ(unreadable.out.str(),
              "1 process named notepad.exe:\n"
              "       PID  USER  PATH\n"
              "      2156  ?     -\n"
              "Ended 1 process named notepad.exe.\n");
}

// These mistakes are found before any process is listed, asked about or ended. The kernel name in
// the last row is 16 bytes long, one more than the limit of 15.
TEST(EndCommand, AWrongCommandLineEndsNothing) {
    const struct {
        std::vector<std::string> args;
        const char* told;
    } cases[] = {
        {{}, "quenvaryctl: end: which processes?"},
        {{"--yes"}, "quenvaryctl: end: which processes?"},
        {{"worker.exe", "coworker.exe", "--yes"}, "quenvaryctl: end: one NAME only"},
        {{"worker.exe", "--force"}, "quenvaryctl: end: unknown option --force"},
        {{"--kernel-name", "sixteen-bytes-xx", "--yes"}, "end: a kernel name has at most 15 bytes"},
    };
    for (const auto& c : cases) {
        // A terminal and a ready "y" are supplied on purpose: a command that went on to ask
        // despite the mistake would end worker.exe, and the comparison with kAll would show it.
        CtlRun run(true, "y\n");
        EXPECT_EQ(RunEnd(c.args, *run.sim, run.io), kExitUsage) << c.told;
        EXPECT_TRUE(Contains(run.err.str(), kUsage)) << c.told;
        EXPECT_TRUE(Contains(run.err.str(), c.told)) << run.err.str();
        EXPECT_TRUE(run.out.str().empty()) << c.told;
        EXPECT_EQ(RunningIds(*run.sim), kAll) << c.told;
    }

    // The help goes to standard output and the usage after a mistake to standard error.
    // WriteEndHelp gets only the streams, so the name beside --help has nothing to act on.
    CtlRun help;
    EXPECT_EQ(WriteEndHelp({"worker.exe", "--help"}, help.io), kExitOk);
    EXPECT_TRUE(Contains(help.out.str(), kUsage));
    EXPECT_TRUE(help.err.str().empty());
    EXPECT_EQ(RunningIds(*help.sim), kAll);
}

// The reports are built by hand and go straight to TellEndReport, so no process has to reach these
// states. A process that had ended already still counts as success; one that still runs, was not
// confirmed or belongs to another user makes the status kExitFailed; a report of 0 processes gives
// kExitUsage.
TEST(EndCommand, TellsWhatBecameOfEachProcessAndExitsByIt) {
    using Ids = std::vector<std::uint32_t>;
    // The count is given apart from the pids, so a row can leave a process unaccounted for:
    // report(2, {1}) says two were found and one ended, and the row then states what became of
    // process 2.
    const auto report = [](int processes, Ids ended, Ids gone = {}) {
        process::TerminationReport r;
        r.name = "x";
        r.processes = processes;
        r.ended = std::move(ended);
        r.alreadyGone = std::move(gone);
        return r;
    };
    // Takes the report by value and lets the row change that copy through a reference, so a
    // finished report fits into the table's initializer.
    const auto with = [](process::TerminationReport r, auto change) {
        change(r);
        return r;
    };
    using R = process::TerminationReport&;
    const struct {
        const char* what;
        process::TerminationReport report;
        platform::NameSource kind;
        const char* out;
        const char* err;
        int status;
    } cases[] = {
        {"all ended", report(2, {1, 2}), platform::NameSource::Program, "Ended 2 processes named x.\n", "",
         kExitOk},
        {"one had ended already", report(2, {1}, {2}), platform::NameSource::Program,
         "Ended 1 of 2 processes named x.\nProcess 2 had ended already.\n", "", kExitOk},
        {"one still runs", with(report(2, {1}), [](R r) { r.stillRunning = {2}; }),
         platform::NameSource::Program, "Ended 1 of 2 processes named x.\n",
         "quenvaryctl: Process 2 of x still runs after it was forced to end.\n", kExitFailed},
        {"one not confirmed", with(report(2, {1}), [](R r) { r.notSameProgram = {2}; }),
         platform::NameSource::Program, "Ended 1 of 2 processes named x.\n",
         "quenvaryctl: Process 2 was not ended: it could no longer be confirmed to run x.\n", kExitFailed},
        {"none ended", with(report(1, {}), [](R r) { r.otherUsers = {3}; }), platform::NameSource::Program,
         "Ended 0 of 1 process named x.\n",
         "quenvaryctl: 1 of 1 process named x belongs to another user and was not ended.\n", kExitFailed},
        {"this quenvaryctl left out", with(report(1, {1}), [](R r) { r.caller = 9; }),
         platform::NameSource::Program,
         "Ended 1 process named x.\nThis quenvaryctl (process 9) was left out: it does the ending.\n", "",
         kExitOk},
        {"only this quenvaryctl", with(report(0, {}), [](R r) { r.caller = 9; }),
         platform::NameSource::Program, "",
         "quenvaryctl: no process named x is running but this quenvaryctl\n", kExitUsage},
        {"one only calls itself so", with(report(1, {1}), [](R r) { r.kernelNameOnly = {5}; }),
         platform::NameSource::Program,
         "Ended 1 process named x.\n"
         "Process 5 only calls itself x: its program could not be verified, so it was left alone. "
         "Give --kernel-name to end it by that name.\n",
         "", kExitOk},
        {"only look-alikes",
         with(report(0, {}),
              [](R r) {
                  // Two pids bring out the plural wording, where the row before has one. That row
                  // also ended a real match and exits with kExitOk; here nothing else was found,
                  // so the status is kExitUsage.
                  r.kernelNameOnly = {5, 6};
              }),
         platform::NameSource::Program,
         "Processes 5, 6 only call themselves x: their program could not be verified, "
         "so they were left alone. Give --kernel-name to end them by that name.\n",
         "quenvaryctl: no program named x is running\n", kExitUsage},
        {"by the kernel's name", report(1, {5}), platform::NameSource::Kernel,
         "Ended 1 process with the kernel name x.\n", "", kExitOk},
    };
    for (const auto& c : cases) {
        // Only the streams of this run are used; its sim machine plays no part.
        CtlRun run;
        EXPECT_EQ(TellEndReport(c.report, c.kind, run.io), c.status) << c.what;
        // Both streams are compared whole, so a line that lands on the wrong one or is written in
        // addition fails.
        EXPECT_EQ(run.out.str(), c.out) << c.what;
        EXPECT_EQ(run.err.str(), c.err) << c.what;
    }
}

} // namespace
} // namespace quenvary::ctl
