// SPDX-License-Identifier: GPL-3.0-or-later
// Ending the processes of a row on the simulated Windows machine.
#include "process/ProcessTermination.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quenvary::process;
using namespace quenvary::platform;

namespace {

// Three copies of one program, a program whose name ends like it, a guarded service and one
// process whose module cannot be read.
const char* const kMachine = R"({
  "version": { "majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2 },
  "shellVersion": { "majorVersion": 6, "minorVersion": 0, "buildNumber": 2900 },
  "memory": { "totalPhys": 536331776, "availPhys": 187265536,
              "totalVirtual": 2147352576, "availVirtual": 2106824192 },
  "processes": [
    { "pid": 0, "exeName": "System Idle Process", "openable": false },
    { "pid": 4, "exeName": "System", "openable": false },
    { "pid": 860, "exeName": "svchost.exe", "modulePath": "C:\\WINDOWS\\system32\\svchost.exe" },
    { "pid": 1200, "exeName": "host.exe", "modulePath": "C:\\Tools\\host.exe" },
    { "pid": 1204, "exeName": "HOST.EXE", "modulePath": "C:\\Tools\\HOST.EXE" },
    { "pid": 1208, "exeName": "host.exe", "modulePath": "C:\\Other\\host.exe" },
    { "pid": 1404, "exeName": "shieldsvc.exe", "modulePath": "C:\\Shield\\shieldsvc.exe", "terminable": false },
    { "pid": 1408, "exeName": "shieldsvc.exe", "modulePath": "C:\\Shield\\shieldsvc.exe" },
    { "pid": 2156, "exeName": "notepad.exe", "modulePath": "C:\\WINDOWS\\system32\\notepad.exe" }
  ]
})";

// Gives the machine's processes in their stored order. Comparisons with this list are exact, so
// one process too many or too few ended shows up at once.
std::vector<std::uint32_t> RunningIds(const SimPlatform& sim) {
    std::vector<std::uint32_t> ids;
    for (const SimProcess& p : sim.machine().processes)
        ids.push_back(p.pid);
    return ids;
}

// A process counts as running while the machine still lists it, which also holds for one that
// refused to end.
bool Running(const SimPlatform& sim, std::uint32_t pid) {
    const auto ids = RunningIds(sim);
    return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

// The list's records of these names and identifiers, each listed by the snapshot.
ProcessRecords Rows(std::vector<std::pair<std::string, std::uint32_t>> nameAndId) {
    ProcessRecords rows;
    for (auto& [name, id] : nameAndId) {
        ProcessRecord record;
        record.name = name;
        record.id = id;
        // Working set and threads are the same in all records; the tests vary only the name and
        // the identifier.
        record.workingSetBytes = 100 * 1024;
        record.threads = 1;
        rows.push_back(std::move(record));
    }
    return rows;
}

// termination is built from sim, so sim is declared first. The callback counts through this, which
// ties the object to its place; rebuilds then tells how often the page was asked to be built
// again.
struct Fixture {
    std::unique_ptr<SimPlatform> sim = SimPlatform::FromJson(kMachine);
    int rebuilds = 0;
    ProcessTermination termination{*sim, sim->dialogs(), [this] { ++rebuilds; }};
};

} // namespace

TEST(TerminateSelectedProcess, AsksFirstAndOnYesEndsEveryProcessOfTheNameThenRebuilds) {
    Fixture f;
    // The answer is set up before the call, because the question is asked and answered inside it.
    f.sim->ScriptAnswer(MessageBoxResult::Yes);
    const ProcessRecords rows = Rows({{"host.exe", 1208}, {"notepad.exe", 2156}});

    // Rows are counted from 1, so this is host.exe with 1208. The name decides what is ended,
    // which is why 1200 and 1204 go as well.
    f.termination.TerminateSelectedProcess(rows, 1);

    ASSERT_EQ(f.sim->messageBoxes().size(), 1u);
    const RecordedMessageBox& box = f.sim->messageBoxes()[0];
    EXPECT_EQ(box.text, "Are you sure to terminate this process\rhost.exe");
    EXPECT_EQ(box.title, "terminate Process");
    EXPECT_EQ(box.buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(box.icon, MessageBoxIcon::Critical);

    // All three copies, whatever the case of their names; the suffix-named svchost.exe stays.
    EXPECT_EQ(RunningIds(*f.sim), (std::vector<std::uint32_t>{0, 4, 860, 1404, 1408, 2156}));
    for (const RecordedTermination& t : f.sim->terminations())
        EXPECT_EQ(t.exitCode, 0u) << t.pid;
    EXPECT_EQ(f.rebuilds, 1);
    // Only a lower bound, so more pumping during the run does not break the test.
    EXPECT_GE(f.sim->pumpCount(), 2);
    // A handle is needed to end a process, and each one opened must be closed again, whatever the
    // outcome for its process.
    EXPECT_EQ(f.sim->openProcessHandles(), 0);
}

TEST(TerminateSelectedProcess, NoEndsNothingAndDoesNotRebuild) {
    Fixture f;
    f.sim->ScriptAnswer(MessageBoxResult::No);
    const auto before = RunningIds(*f.sim);

    f.termination.TerminateSelectedProcess(Rows({{"host.exe", 1200}}), 1);

    EXPECT_EQ(f.sim->messageBoxes().size(), 1u);
    EXPECT_EQ(RunningIds(*f.sim), before);
    EXPECT_TRUE(f.sim->terminations().empty());
    // After a "No" the list is still right, so nothing is rebuilt. Without a selected row, by
    // contrast, the rebuild does run, as the next test shows.
    EXPECT_EQ(f.rebuilds, 0);
    EXPECT_EQ(f.sim->openProcessHandles(), 0);
}

TEST(TerminateSelectedProcess, WithoutASelectedRowAsksNothingEndsNothingAndRebuilds) {
    // With two rows the valid range is 1 to 2, so these lie below, above and below it. Unlike in
    // the online lookup, 0 is not turned into 1 here. No answer is scripted, since no question may
    // come.
    for (const int selected : {0, 3, -1}) {
        Fixture f;
        const auto before = RunningIds(*f.sim);
        f.termination.TerminateSelectedProcess(Rows({{"host.exe", 1200}, {"notepad.exe", 2156}}), selected);
        EXPECT_TRUE(f.sim->messageBoxes().empty()) << selected;
        EXPECT_EQ(RunningIds(*f.sim), before) << selected;
        EXPECT_EQ(f.rebuilds, 1) << selected;
    }
}

TEST(TerminateSelectedProcess, AnIdentifierNowHeldByAnotherProgramIsNotTouched) {
    Fixture f;
    f.sim->ScriptAnswer(MessageBoxResult::Yes);
    // The row was listed as calc.exe with 2156; calc.exe has ended and notepad.exe has that
    // identifier now.
    f.termination.TerminateSelectedProcess(Rows({{"calc.exe", 2156}}), 1);

    // An identifier is acted on only while its process still runs the program named in the row.
    // Without that check a reused identifier would end a program the user never chose.
    EXPECT_TRUE(Running(*f.sim, 2156));
    EXPECT_TRUE(f.sim->terminations().empty());
    // The rebuild follows a "Yes" even when nothing was ended, so a row that has become stale can
    // leave the list.
    EXPECT_EQ(f.rebuilds, 1);
}

TEST(TerminateSelectedProcess, TheRowsOwnIdentifierEndsAProcessTheNameSearchesMiss) {
    Fixture f;
    f.sim->ScriptAnswer(MessageBoxResult::Yes);
    // The snapshot knows it under another name and its module reads as the row's name: only
    // the identifier step can reach it.
    SimProcess odd;
    odd.pid = 3000;
    odd.exeName = "odd";
    odd.modulePath = "C:\\Apps\\tool.exe";
    f.sim->machine().processes.push_back(odd);
    // The search by executable would find tool.exe through its module path, so the enumeration is
    // made to fail to close that way.
    f.sim->machine().enumProcessesFails = true;

    f.termination.TerminateSelectedProcess(Rows({{"tool.exe", 3000}}), 1);

    EXPECT_FALSE(Running(*f.sim, 3000));
}

TEST(TerminateSelectedProcess, TellsWhichProcessRefusedAfterThePageIsRebuilt) {
    Fixture f;
    f.sim->ScriptAnswer(MessageBoxResult::Yes);
    std::size_t boxesAtRebuild = 0;
    // Used instead of the fixture's own object, so that the callback can note how many boxes had
    // been shown when the rebuild ran. The count starts at 0, so a rebuild that never came would
    // fail the check for 1 as well.
    ProcessTermination termination(*f.sim, f.sim->dialogs(),
                                   [&] { boxesAtRebuild = f.sim->messageBoxes().size(); });

    termination.TerminateSelectedProcess(Rows({{"shieldsvc.exe", 1408}}), 1);

    // The row carries 1408, yet 1404 shares its name and is tried too. Its refusal does not keep
    // 1408 from being ended.
    EXPECT_TRUE(Running(*f.sim, 1404));
    EXPECT_FALSE(Running(*f.sim, 1408));
    EXPECT_EQ(boxesAtRebuild, 1u); // only the question came before the rebuild
    ASSERT_EQ(f.sim->messageBoxes().size(), 2u);
    const RecordedMessageBox& told = f.sim->messageBoxes()[1];
    // The message names the process that refused, 1404, and not the identifier of the selected
    // row.
    EXPECT_EQ(told.text, "Permission was refused to end shieldsvc.exe (process 1404).");
    EXPECT_EQ(told.title, "terminate Process");
    EXPECT_EQ(told.buttons, MessageBoxButtons::Ok);
    EXPECT_EQ(told.icon, MessageBoxIcon::Exclamation);
    EXPECT_EQ(f.sim->openProcessHandles(), 0);
}

TEST(EndProcessesNamed, EndsEveryProcessOfTheWholeNameAndNoOther) {
    // The whole file name must match and case is ignored: "Host.Exe" finds three processes, while
    // "ost.exe" and "svchost" are only parts of names and find none. A name with a folder in front
    // finds none either, nor does an empty one. processes counts those taken hold of, the refused
    // one included, so shieldsvc.exe gives 2 although one is left.
    const struct {
        const char* name;
        int processes;
        std::vector<std::uint32_t> refused;
        std::vector<std::uint32_t> left;
    } cases[] = {
        {"host.exe", 3, {}, {0, 4, 860, 1404, 1408, 2156}},
        {"Host.Exe", 3, {}, {0, 4, 860, 1404, 1408, 2156}},
        {"ost.exe", 0, {}, {0, 4, 860, 1200, 1204, 1208, 1404, 1408, 2156}},
        {"svchost", 0, {}, {0, 4, 860, 1200, 1204, 1208, 1404, 1408, 2156}},
        {"Tools\\host.exe", 0, {}, {0, 4, 860, 1200, 1204, 1208, 1404, 1408, 2156}},
        // Processes that cannot be opened are not taken hold of.
        {"System", 0, {}, {0, 4, 860, 1200, 1204, 1208, 1404, 1408, 2156}},
        // The refused copy is tried once and stays; the other is still ended.
        {"shieldsvc.exe", 2, {1404}, {0, 4, 860, 1200, 1204, 1208, 1404, 2156}},
        {"", 0, {}, {0, 4, 860, 1200, 1204, 1208, 1404, 1408, 2156}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // No row identifier is given, so the processes are reached by name alone.
        const TerminationReport report = f.termination.EndProcessesNamed(c.name);
        EXPECT_EQ(report.processes, c.processes) << c.name;
        EXPECT_EQ(report.refused, c.refused) << c.name;
        EXPECT_TRUE(report.otherUsers.empty()) << c.name;
        EXPECT_EQ(RunningIds(*f.sim), c.left) << c.name;
        EXPECT_EQ(f.sim->openProcessHandles(), 0) << c.name;
        for (const RecordedTermination& t : f.sim->terminations())
            EXPECT_EQ(t.exitCode, 0u) << c.name;
    }
}

TEST(EndProcessesNamed, EachProcessIsReachedByTheSnapshotTheSearchOrItsOwnIdentifier) {
    // A process the snapshot knows under another name than its executable's.
    SimProcess odd;
    odd.pid = 3000;
    odd.exeName = "odd";
    odd.modulePath = "C:\\Apps\\tool.exe";
    // One whose executable cannot be read: only the snapshot names it.
    SimProcess hidden;
    hidden.pid = 3004;
    hidden.exeName = "tool.exe";
    hidden.modulePath = "C:\\Apps\\tool.exe";
    hidden.modulesReadable = false;
    // The order in ended is part of the check. With both listings, 3004 comes first because the
    // snapshot lists it as tool.exe and knows 3000 only as "odd"; the search then adds 3000. No
    // process is ended twice. The identifier 2156 belongs to notepad.exe, so it ends nothing when
    // the name asked for is tool.exe.
    const struct {
        const char* how;
        bool snapshotFails;
        bool searchFails;
        std::uint32_t rowId;
        std::vector<std::uint32_t> ended;
    } cases[] = {
        {"both listings", false, false, 0, {3004, 3000}},
        {"search only", true, false, 0, {3000, 3004}},
        {"snapshot only", false, true, 0, {3004}},
        {"own identifier only", true, true, 3000, {3000}},
        {"an identifier of another name", true, true, 2156, {}},
        {"no listing, no identifier", true, true, 0, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.sim->machine().processes.push_back(odd);
        f.sim->machine().processes.push_back(hidden);
        // Each failing listing closes one way to a process, so a case shows what the remaining
        // ways reach by themselves.
        f.sim->machine().snapshotFails = c.snapshotFails;
        f.sim->machine().enumProcessesFails = c.searchFails;

        f.termination.EndProcessesNamed("tool.exe", c.rowId);

        std::vector<std::uint32_t> ended;
        // The machine's own record is read rather than the report, as it shows which processes
        // were ended and in what order.
        for (const RecordedTermination& t : f.sim->terminations())
            ended.push_back(t.pid);
        EXPECT_EQ(ended, c.ended) << c.how;
        EXPECT_EQ(f.sim->openProcessHandles(), 0) << c.how;
    }
}

TEST(EndProcessesNamed, SearchesBeyondTheFirst256Processes) {
    Fixture f;
    auto& all = f.sim->machine().processes;
    // Puts 400 fillers in front of the nine processes, which makes notepad.exe the 409th. A search
    // that read only the first 256 identifiers would miss it.
    for (std::uint32_t pid = 5000; pid < 5400; ++pid) {
        SimProcess filler;
        filler.pid = pid;
        filler.exeName = "filler.exe";
        filler.modulePath = "C:\\filler.exe";
        all.insert(all.begin(), filler);
    }
    // The snapshot would find notepad.exe by name however long the list is, so it has to fail for
    // the search to be tested.
    f.sim->machine().snapshotFails = true;
    EXPECT_EQ(f.termination.EndProcessesNamed("notepad.exe").processes, 1);
    EXPECT_FALSE(Running(*f.sim, 2156));
}

TEST(TerminationReport, TellsWhatWasLeftAndWhy) {
    using R = TerminationReport;
    using List = std::vector<std::uint32_t> R::*;
    // Each filled list adds one sentence, with a line break between sentences, and no list gives
    // an empty message. The verb follows the length of the list and the noun follows the total:
    // one of four gives "1 of 4 processes ... belongs", one of one gives "1 of 1 process". A case
    // names its lists by pointers to members and so fills only those it needs.
    const struct {
        int processes;
        std::vector<std::pair<List, std::vector<std::uint32_t>>> lists;
        const char* message;
    } cases[] = {
        {5, {}, ""},
        {5,
         {{&R::otherUsers, {10, 11}}},
         "2 of 5 processes named bash belong to another user and were not ended."},
        {1, {{&R::otherUsers, {10}}}, "1 of 1 process named bash belongs to another user and was not ended."},
        {3, {{&R::refused, {12}}}, "Permission was refused to end bash (process 12)."},
        {3, {{&R::refused, {12, 14}}}, "Permission was refused to end bash (processes 12, 14)."},
        {4,
         {{&R::otherUsers, {10}}, {&R::refused, {12}}},
         "1 of 4 processes named bash belongs to another user and was not ended.\n"
         "Permission was refused to end bash (process 12)."},
        {2,
         {{&R::notSameProgram, {16}}},
         "Process 16 was not ended: it could no longer be confirmed to run bash."},
        {3,
         {{&R::notSameProgram, {16, 18}}},
         "Processes 16, 18 were not ended: they could no longer be confirmed to run bash."},
        {2, {{&R::stillRunning, {20}}}, "Process 20 of bash still runs after it was forced to end."},
        {2,
         {{&R::stillRunning, {20, 22}}},
         "Processes 20, 22 of bash still run after they were forced to end."},
        // Left alone by design: told, though every process held was ended.
        {1,
         {{&R::kernelNameOnly, {24}}},
         "Process 24 only calls itself bash: its program could not be verified, so it was left alone."},
        {3,
         {{&R::refused, {12}}, {&R::stillRunning, {20}}, {&R::kernelNameOnly, {24, 26}}},
         "Permission was refused to end bash (process 12).\n"
         "Process 20 of bash still runs after it was forced to end.\n"
         "Processes 24, 26 only call themselves bash: their program could not be verified, so they were left "
         "alone."},
    };
    for (const auto& c : cases) {
        TerminationReport report;
        report.name = "bash";
        report.processes = c.processes;
        // Each pair writes one list through its member pointer: &R::refused with {12} sets
        // report.refused to {12}.
        for (const auto& [list, ids] : c.lists)
            report.*list = ids;
        EXPECT_EQ(report.Message(), c.message);
        // Only a process that was to be ended and was not is a failure.
        const bool failed = !c.lists.empty() && c.lists.front().first != &R::kernelNameOnly;
        // failed looks only at the first list of a case, so a case that mixes kernelNameOnly with
        // real failures must not put it first; the last case has it at the end.
        EXPECT_EQ(report.AllEnded(), !failed) << c.message;
    }
}

TEST(EndProcessesNamed, TellsWhatBecameOfEachProcess) {
    using Ids = std::vector<std::uint32_t>;
    // processes covers the ended, the refused and the stuck: with 1204 stuck, 1200 and 1208 ended
    // plus one still running make 3. The program's own process is not counted, so with 1204 as the
    // caller the number is 2. Index 4 in the stuck case is 1204, because the machine's list starts
    // with 0, 4, 860 and 1200.
    const struct {
        const char* what;
        const char* name;
        std::function<void(SimMachine&)> change;
        int processes;
        Ids ended;
        Ids refused;
        Ids stillRunning;
        std::uint32_t caller;
    } cases[] = {
        {"all ended", "host.exe", [](SimMachine&) {}, 3, {1200, 1204, 1208}, {}, {}, 0},
        {"one refused", "shieldsvc.exe", [](SimMachine&) {}, 2, {1408}, {1404}, {}, 0},
        // Told to end, it goes on running: never counted as ended.
        {"one stuck",
         "host.exe",
         [](SimMachine& m) { m.processes[4].stuck = true; },
         3,
         {1200, 1208},
         {},
         {1204},
         0},
        // The program's own process is left out and named.
        {"this program's own",
         "host.exe",
         [](SimMachine& m) { m.currentProcessId = 1204; },
         2,
         {1200, 1208},
         {},
         {},
         1204},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Runs after the fixture has loaded its machine and before anything is ended, so the
        // change is in place for the whole run.
        c.change(f.sim->machine());
        const TerminationReport report = f.termination.EndProcessesNamed(c.name);
        EXPECT_EQ(report.processes, c.processes) << c.what;
        EXPECT_EQ(report.ended, c.ended) << c.what;
        EXPECT_EQ(report.refused, c.refused) << c.what;
        EXPECT_EQ(report.stillRunning, c.stillRunning) << c.what;
        EXPECT_EQ(report.caller, c.caller) << c.what;
        // Nothing ends by itself or changes its program during these runs, so both lists have to
        // stay empty.
        EXPECT_TRUE(report.alreadyGone.empty() && report.notSameProgram.empty()) << c.what;
        for (const std::uint32_t id : c.stillRunning)
            EXPECT_TRUE(Running(*f.sim, id)) << c.what;
        // A caller of 0 means that the program's own process was not among the matches.
        if (c.caller != 0)
            EXPECT_TRUE(Running(*f.sim, c.caller)) << c.what;
        EXPECT_EQ(f.sim->openProcessHandles(), 0) << c.what;
    }
}

TEST(TerminateSelectedProcess, TheWindowsOwnProcessIsEndedLastByItsEnd) {
    Fixture f;
    // Makes one of the three host.exe copies the program's own process, so that the name matches
    // the window itself.
    f.sim->machine().currentProcessId = 1204;
    f.sim->ScriptAnswer(MessageBoxResult::Yes);
    std::vector<std::string> steps;
    // Both callbacks write to one list, so their order is checked along with the calls. The
    // rebuild also notes how many processes had been ended by then: 2, for 1200 and 1208, so it
    // comes after them and before the end.
    ProcessTermination termination(
        *f.sim, f.sim->dialogs(),
        [&] { steps.push_back("rebuild with " + std::to_string(f.sim->terminations().size()) + " ended"); },
        [&] { steps.push_back("end"); });

    termination.TerminateSelectedProcess(Rows({{"host.exe", 1204}}), 1);

    EXPECT_EQ(steps, (std::vector<std::string>{"rebuild with 2 ended", "end"}));
    // The end callback only records its step here, so 1204 is still listed unless the termination
    // itself had ended it.
    EXPECT_TRUE(Running(*f.sim, 1204)) << "the window signalled its own process";
    EXPECT_FALSE(Running(*f.sim, 1200));
    EXPECT_FALSE(Running(*f.sim, 1208));
    EXPECT_EQ(f.sim->messageBoxes().size(), 1u); // the question only
    EXPECT_EQ(f.sim->openProcessHandles(), 0);

    // A run that does not reach the window's own process leaves the window open.
    steps.clear();
    f.sim->ScriptAnswer(MessageBoxResult::Yes);
    termination.TerminateSelectedProcess(Rows({{"notepad.exe", 2156}}), 1);
    // The terminations are counted over the life of the machine: two from the first run and
    // notepad.exe make 3. There is no "end" step, as 1204 was not matched this time.
    EXPECT_EQ(steps, (std::vector<std::string>{"rebuild with 3 ended"}));
}

namespace {

// Answers as scripted and keeps what it was shown and told, and what was running meanwhile.
class ScriptedPrompt final : public TerminationPrompt {
public:
    // The machine is held by reference and has to outlive the prompt.
    ScriptedPrompt(const SimPlatform& sim, bool answer) : sim_(sim), answer_(answer) {}
    // Keeps a copy of the held processes for checks after the call, and lists what is running
    // before it answers, so a process ended too early would be missing from that list.
    bool Confirm(const std::string& name, const std::vector<HeldProcess>& held) override {
        asked.push_back(name);
        shown = held;
        runningWhenAsked = RunningIds(sim_);
        return answer_;
    }
    // Reports are collected, so a test can tell one report from several and from none.
    void Report(const TerminationReport& report) override { reports.push_back(report); }

    std::vector<std::string> asked;
    std::vector<HeldProcess> shown;
    std::vector<std::uint32_t> runningWhenAsked;
    std::vector<TerminationReport> reports;

private:
    const SimPlatform& sim_;
    bool answer_;
};

// Reduces each held process to identifier and path, so that order and content can be compared in
// one step.
std::vector<std::pair<std::uint32_t, std::string>> Shown(const std::vector<HeldProcess>& held) {
    std::vector<std::pair<std::uint32_t, std::string>> shown;
    for (const HeldProcess& p : held)
        shown.emplace_back(p.pid, p.path);
    return shown;
}

} // namespace

TEST(TerminateNamed, ShowsEveryHeldProcessBeforeEndingAnyThenReports) {
    Fixture f;
    // A tenth process that matches by name but whose executable cannot be read. It is still held
    // and ended, and only its path is missing from what the prompt shows.
    f.sim->machine().processes.push_back({3000, "host.exe", "C:\\Gone\\host.exe", true, false});
    ScriptedPrompt prompt(*f.sim, true);
    // With a prompt passed in, the question and the report go there, which is why no message box
    // is expected at the end.
    ProcessTermination termination(*f.sim, prompt);

    const auto report = termination.TerminateNamed("host.exe");

    ASSERT_EQ(prompt.asked, std::vector<std::string>{"host.exe"});
    // Snapshot order; a program whose file cannot be read has no path.
    EXPECT_EQ(Shown(prompt.shown),
              (std::vector<std::pair<std::uint32_t, std::string>>{{1200, "C:\\Tools\\host.exe"},
                                                                  {1204, "C:\\Tools\\HOST.EXE"},
                                                                  {1208, "C:\\Other\\host.exe"},
                                                                  {3000, ""}}));
    EXPECT_EQ(prompt.runningWhenAsked.size(), 10u); // nothing ended before the answer
    // A declined run returns no report, so its presence is asserted before it is read.
    ASSERT_TRUE(report);
    EXPECT_EQ(report->processes, 4);
    ASSERT_EQ(prompt.reports.size(), 1u);
    EXPECT_EQ(prompt.reports[0].processes, 4);
    // Of the ten processes the four named host.exe are gone, 3000 among them, and the other six
    // stay.
    EXPECT_EQ(RunningIds(*f.sim), (std::vector<std::uint32_t>{0, 4, 860, 1404, 1408, 2156}));
    EXPECT_EQ(f.sim->openProcessHandles(), 0);
    EXPECT_TRUE(f.sim->messageBoxes().empty());
}

TEST(TerminateNamed, AProcessThatEndsBeforeItIsAskedHadEndedAlready) {
    Fixture f;
    // Removes 1204 while the question is open, when the processes are already held but none has
    // been told to end. The removal is made directly on the machine, so it does not count as a
    // termination.
    class EndingOneMeanwhile final : public TerminationPrompt {
    public:
        explicit EndingOneMeanwhile(SimPlatform& sim) : sim_(sim) {}
        bool Confirm(const std::string&, const std::vector<HeldProcess>&) override {
            auto& all = sim_.machine().processes;
            // The search has to succeed, because erasing the end iterator is undefined; 1204 is
            // still in the machine when the question comes.
            all.erase(
                std::find_if(all.begin(), all.end(), [](const SimProcess& p) { return p.pid == 1204; }));
            return true;
        }
        void Report(const TerminationReport&) override {}

    private:
        SimPlatform& sim_;
    } prompt(*f.sim);
    ProcessTermination termination(*f.sim, prompt);

    const auto report = termination.TerminateNamed("host.exe");

    ASSERT_TRUE(report);
    // 1204 is still counted, since it was held when the question was asked: two ended and one
    // already gone make 3. A process that went by itself is no failure, so AllEnded holds and
    // there is nothing to tell.
    EXPECT_EQ(report->processes, 3);
    EXPECT_EQ(report->ended, (std::vector<std::uint32_t>{1200, 1208}));
    EXPECT_EQ(report->alreadyGone, std::vector<std::uint32_t>{1204});
    EXPECT_TRUE(report->AllEnded());
    EXPECT_EQ(report->Message(), "");
}

TEST(TerminateNamed, ADeclineOrNoMatchEndsNothingAndLetsEveryProcessGo) {
    // A decline is asked but not reported. A name without a match is neither asked nor reported to
    // the prompt, though the caller gets a report of 0 processes. Those cases would answer yes, so
    // it is the missing match, and not the answer, that keeps everything running.
    const struct {
        const char* name;
        bool answer;
        bool asked;
        bool reported;
    } cases[] = {
        {"host.exe", false, true, false},
        {"calc.exe", true, false, false},
        {"ost.exe", true, false, false},
        {"", true, false, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Taken before the run, so that the whole list can be compared afterwards.
        const auto before = RunningIds(*f.sim);
        ScriptedPrompt prompt(*f.sim, c.answer);
        ProcessTermination termination(*f.sim, prompt);

        const auto report = termination.TerminateNamed(c.name);

        EXPECT_EQ(!prompt.asked.empty(), c.asked) << c.name;
        EXPECT_EQ(!prompt.reports.empty(), c.reported) << c.name;
        // Declined: nothing; nothing matched: a report of no process.
        EXPECT_EQ(report.has_value(), !c.asked) << c.name;
        if (report)
            EXPECT_EQ(report->processes, 0) << c.name;
        EXPECT_EQ(RunningIds(*f.sim), before) << c.name;
        EXPECT_TRUE(f.sim->terminations().empty()) << c.name;
        // The declined case had taken hold of three processes in order to show them, so this way
        // out has to close their handles too.
        EXPECT_EQ(f.sim->openProcessHandles(), 0) << c.name;
    }
}
