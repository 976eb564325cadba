// Ending the processes of a row on the simulated Windows machine.
#include "process/ProcessTermination.h"

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<std::uint32_t> RunningIds(const SimPlatform& sim) {
    std::vector<std::uint32_t> ids;
    for (const SimProcess& p : sim.machine().processes)
        ids.push_back(p.pid);
    return ids;
}

bool Running(const SimPlatform& sim, std::uint32_t pid) {
    const auto ids = RunningIds(sim);
    return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

ProcessRows Rows(std::vector<std::pair<std::string, std::string>> nameAndId) {
    ProcessRows rows;
    for (auto& [name, id] : nameAndId)
        rows.push_back({name, "100", id, "1", ""});
    return rows;
}

struct Fixture {
    std::unique_ptr<SimPlatform> sim = SimPlatform::FromJson(kMachine);
    int rebuilds = 0;
    ProcessTermination termination{*sim, [this] { ++rebuilds; }};
};

} // namespace

TEST(TerminateSelectedProcess, AsksFirstAndOnYesEndsEveryProcessOfTheNameThenRebuilds) {
    Fixture f;
    f.sim->ScriptAnswer(MessageBoxResult::Yes);
    const ProcessRows rows = Rows({{"host.exe", "1208"}, {"notepad.exe", "2156"}});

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
    EXPECT_GE(f.sim->pumpCount(), 2);
    EXPECT_EQ(f.sim->openProcessHandles(), 0);
}

TEST(TerminateSelectedProcess, NoEndsNothingAndDoesNotRebuild) {
    Fixture f;
    f.sim->ScriptAnswer(MessageBoxResult::No);
    const auto before = RunningIds(*f.sim);

    f.termination.TerminateSelectedProcess(Rows({{"host.exe", "1200"}}), 1);

    EXPECT_EQ(f.sim->messageBoxes().size(), 1u);
    EXPECT_EQ(RunningIds(*f.sim), before);
    EXPECT_TRUE(f.sim->terminations().empty());
    EXPECT_EQ(f.rebuilds, 0);
    EXPECT_EQ(f.sim->openProcessHandles(), 0);
}

TEST(TerminateSelectedProcess, WithoutASelectedRowAsksNothingEndsNothingAndRebuilds) {
    for (const int selected : {0, 3, -1}) {
        Fixture f;
        const auto before = RunningIds(*f.sim);
        f.termination.TerminateSelectedProcess(Rows({{"host.exe", "1200"}, {"notepad.exe", "2156"}}),
                                               selected);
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
    f.termination.TerminateSelectedProcess(Rows({{"calc.exe", "2156"}}), 1);

    EXPECT_TRUE(Running(*f.sim, 2156));
    EXPECT_TRUE(f.sim->terminations().empty());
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
    f.sim->machine().enumProcessesFails = true;

    f.termination.TerminateSelectedProcess(Rows({{"tool.exe", "3000"}}), 1);

    EXPECT_FALSE(Running(*f.sim, 3000));
}

TEST(TerminateAllNamed, EndsWhenAProcessOfTheNameCannotBeEnded) {
    Fixture f;
    EXPECT_TRUE(f.termination.TerminateAllNamed("shieldsvc.exe"));
    // The refused one is tried once and stays; the other copy is still ended.
    EXPECT_TRUE(Running(*f.sim, 1404));
    EXPECT_FALSE(Running(*f.sim, 1408));
    EXPECT_EQ(f.sim->openProcessHandles(), 0);
}

TEST(TerminateAllNamed, EndsEveryCopyAndLeavesOtherNames) {
    Fixture f;
    EXPECT_TRUE(f.termination.TerminateAllNamed("host.exe"));
    EXPECT_EQ(RunningIds(*f.sim), (std::vector<std::uint32_t>{0, 4, 860, 1404, 1408, 2156}));
    EXPECT_TRUE(f.termination.TerminateAllNamed("nothing.exe"));
    EXPECT_TRUE(f.termination.TerminateAllNamed(""));
    EXPECT_EQ(RunningIds(*f.sim).size(), 6u);
}

TEST(TerminateBySnapshotName, MatchesWholeNamesWithoutCase) {
    const struct {
        const char* name;
        bool matched;
        std::vector<std::uint32_t> left;
    } cases[] = {
        {"host.exe", true, {0, 4, 860, 1404, 1408, 2156}},
        {"Host.Exe", true, {0, 4, 860, 1404, 1408, 2156}},
        {"ost.exe", false, {0, 4, 860, 1200, 1204, 1208, 1404, 1408, 2156}},
        {"svchost", false, {0, 4, 860, 1200, 1204, 1208, 1404, 1408, 2156}},
        // Matched though one copy refuses to end.
        {"shieldsvc.exe", true, {0, 4, 860, 1200, 1204, 1208, 1404, 2156}},
        {"", false, {0, 4, 860, 1200, 1204, 1208, 1404, 1408, 2156}},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(f.termination.TerminateBySnapshotName(c.name), c.matched) << c.name;
        EXPECT_EQ(RunningIds(*f.sim), c.left) << c.name;
        EXPECT_EQ(f.sim->openProcessHandles(), 0) << c.name;
    }
}

TEST(TerminateBySnapshotName, NothingWhenTheSnapshotCannotBeTaken) {
    Fixture f;
    f.sim->machine().snapshotFails = true;
    EXPECT_FALSE(f.termination.TerminateBySnapshotName("host.exe"));
    EXPECT_TRUE(Running(*f.sim, 1200));
}

TEST(FindProcessIdByName, FirstWholeFileNameOfTheModulePath) {
    const struct {
        const char* name;
        std::uint32_t id;
    } cases[] = {
        {"host.exe", 1200},
        {"HOST.exe", 1200},
        {"svchost.exe", 860},
        {"ost.exe", 0},
        {"Tools\\host.exe", 0},
        {"System", 0},
        {"", 0},
    };
    Fixture f;
    for (const auto& c : cases)
        EXPECT_EQ(f.termination.FindProcessIdByName(c.name), c.id) << c.name;
    EXPECT_EQ(f.sim->openProcessHandles(), 0);
}

TEST(FindProcessIdByName, SearchesBeyondTheFirst256Processes) {
    Fixture f;
    auto& all = f.sim->machine().processes;
    for (std::uint32_t pid = 5000; pid < 5400; ++pid) {
        SimProcess filler;
        filler.pid = pid;
        filler.exeName = "filler.exe";
        filler.modulePath = "C:\\filler.exe";
        all.insert(all.begin(), filler);
    }
    EXPECT_EQ(f.termination.FindProcessIdByName("notepad.exe"), 2156u);
}

TEST(TerminateById, EndsTheProcessOnlyWhileItStillHasTheName) {
    const struct {
        std::uint32_t id;
        const char* name;
        bool ended;
    } cases[] = {
        {2156, "notepad.exe", true}, {2156, "NOTEPAD.EXE", true},  {2156, "calc.exe", false},
        {0, "notepad.exe", false},   {9999, "notepad.exe", false}, {1404, "shieldsvc.exe", false},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(f.termination.TerminateById(c.id, c.name), c.ended) << c.id << " " << c.name;
        EXPECT_EQ(Running(*f.sim, c.id), c.id != 9999 && !c.ended) << c.id << " " << c.name;
    }
}
