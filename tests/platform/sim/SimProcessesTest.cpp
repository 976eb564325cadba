// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenvary::platform;
using simtest::Machine;
using simtest::Processes;

namespace {
// Exercises the simulated Windows process calls: listing identifiers into a buffer of a given
// size, opening processes, and reading modules and memory through the handles. Each test builds
// its machine from JSON process items and checks the returned values, in places also the
// simulation's own records: the list of requested buffer sizes and the count of open handles.
// Tests can change the machine between calls to make a call fail or a process end. kQuery is the
// access mask for every open here.
constexpr std::uint32_t kQuery = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
}

TEST(SimProcesses, EnumProcessesFillsOnlyWhatTheBufferHolds) {
    // An identifier takes four bytes, so the count returned is the smaller of four times the
    // processes and the buffer size rounded down to a multiple of four. With 6 processes and 22
    // bytes, five identifiers fit and 20 bytes are reported.
    const struct {
        int processes;
        std::uint32_t bufferBytes;
        std::uint32_t bytesReturned;
    } cases[] = {
        {4, 16, 16}, // a full buffer: the caller cannot tell whether more are waiting
        {4, 32, 16}, {50, 256, 200}, {50, 128, 128},
        {3, 0, 0},   {6, 22, 20}, // a partial identifier does not fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.processes) + " processes, " + std::to_string(c.bufferBytes) + " bytes");
        auto sim = Machine(Processes(c.processes));
        const EnumProcessesResult r = sim->processes().EnumProcesses(c.bufferBytes);
        // A buffer that is too short, even one of zero bytes, still counts as success.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.bytesReturned, c.bytesReturned);
        ASSERT_EQ(r.ids.size(), c.bytesReturned / 4);
        for (std::size_t i = 0; i < r.ids.size(); ++i)
            EXPECT_EQ(r.ids[i], 4 * (i + 1)); // in the fixture's order
    }
}

TEST(SimProcesses, EnumProcessesRecordsEveryRequestAndCanFail) {
    auto sim = Machine(Processes(6));
    for (std::uint32_t bytes : {16u, 32u})
        sim->processes().EnumProcesses(bytes);
    // The switch acts on the running machine, so the two calls before it succeed and the next one
    // fails.
    sim->machine().enumProcessesFails = true;
    const EnumProcessesResult failed = sim->processes().EnumProcesses(64);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.ids.empty());
    EXPECT_EQ(failed.bytesReturned, 0u);
    // The failed request for 64 bytes is recorded as well, in call order.
    EXPECT_EQ(sim->enumProcessesRequests(), (std::vector<std::uint32_t>{16, 32, 64}));
}

TEST(SimProcesses, OpenProcessRefusesAndCountsHandles) {
    auto sim = Machine(R"({"pid": 0, "exeName": "System Idle Process", "openable": false},
                          {"pid": 8, "exeName": "a.exe", "modulePath": "C:\\a.exe", "workingSet": 8192},
                          {"pid": 12, "exeName": "b.exe", "modulesReadable": false},
                          {"pid": 16, "exeName": "c.exe", "modulePath": "C:\\c.exe", "workingSet": null})");
    auto& api = sim->processes();
    EXPECT_EQ(api.OpenProcess(kQuery, false, 0), 0u);  // not openable
    EXPECT_EQ(api.OpenProcess(kQuery, false, 99), 0u); // no such process
    // A refused open returns handle 0 and adds nothing to the count.
    EXPECT_EQ(sim->openProcessHandles(), 0);

    const HANDLE a = api.OpenProcess(kQuery, false, 8);
    const HANDLE a2 = api.OpenProcess(kQuery, false, 8);
    const HANDLE b = api.OpenProcess(kQuery, false, 12);
    const HANDLE c = api.OpenProcess(kQuery, false, 16);
    ASSERT_NE(a, 0u);
    EXPECT_NE(a, a2); // every open gives a handle of its own
    // Three processes but four handles, because process 8 was opened twice.
    EXPECT_EQ(sim->openProcessHandles(), 4);

    EXPECT_EQ(api.GetProcessMemoryInfo(a), std::optional<std::uint64_t>(8192));
    // A null working set and an unreadable module list are separate failures: process 16 still
    // lists its module below, and both processes could be opened.
    EXPECT_FALSE(api.GetProcessMemoryInfo(c).has_value()); // counters unreadable
    EXPECT_FALSE(api.EnumProcessModules(b).has_value());   // module list unreadable
    EXPECT_TRUE(api.EnumProcessModules(c).has_value());

    api.CloseHandle(0); // does nothing
    api.CloseHandle(a);
    api.CloseHandle(a); // a second close of the same handle changes nothing
    // Four handles less one. If the repeated close were counted too, this would be 2.
    EXPECT_EQ(sim->openProcessHandles(), 3);
    EXPECT_FALSE(api.EnumProcessModules(a).has_value()); // a closed handle is no handle
    EXPECT_FALSE(api.GetProcessMemoryInfo(a).has_value());
    for (HANDLE h : {a2, b, c})
        api.CloseHandle(h);
    EXPECT_EQ(sim->openProcessHandles(), 0);
}

TEST(SimProcesses, ModulePathIsCutToTheBuffer) {
    const std::string longPath = "C:\\" + std::string(296, 'x') + ".exe"; // 303 characters
    // The path passes through two levels of escaping: the C++ literal yields two backslashes,
    // which JSON reads as one, so the machine holds the same 303 characters as longPath.
    auto sim = Machine(R"({"pid": 8, "exeName": "x.exe", "modulePath": ")" + std::string("C:\\\\") +
                       std::string(296, 'x') +
                       R"(.exe"}, {"pid": 12, "exeName": "n", "modulePath": "notepad.exe"})");
    auto& api = sim->processes();
    const HANDLE h = api.OpenProcess(kQuery, false, 8);
    const auto module = api.EnumProcessModules(h);
    ASSERT_TRUE(module.has_value());
    // The capacity includes room for a terminating null, so at most capacity minus one characters
    // come back: 260 gives 259, 303 loses the last character and 304 is the first to hold the
    // whole path. Capacities 1 and 0 leave room for none.
    const struct {
        std::uint32_t capacity;
        std::string expected;
    } cases[] = {
        {260, longPath.substr(0, 259)}, {304, longPath}, {303, longPath.substr(0, 302)}, {1, ""}, {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api.GetModuleFileNameEx(h, *module, c.capacity), c.expected) << c.capacity;
    EXPECT_EQ(api.GetModuleFileNameEx(h, *module + 1, 260), ""); // not a module of the process

    const HANDLE n = api.OpenProcess(kQuery, false, 12);
    // A module path without a folder comes back as scripted, with nothing put before it.
    EXPECT_EQ(api.GetModuleFileNameEx(n, *api.EnumProcessModules(n), 260), "notepad.exe");
    api.CloseHandle(h);
    api.CloseHandle(n);
}

TEST(SimProcesses, ProcessThatEndsWhileOpenIsNoLongerRead) {
    auto sim = Machine(R"({"pid": 8, "exeName": "a.exe", "modulePath": "C:\\a.exe", "workingSet": 4096})");
    const HANDLE h = sim->processes().OpenProcess(kQuery, false, 8);
    ASSERT_NE(h, 0u);
    // Emptying the list ends the process while its handle stays open, so the reads below fail
    // although the handle was never closed.
    sim->machine().processes.clear();
    EXPECT_FALSE(sim->processes().EnumProcessModules(h).has_value());
    EXPECT_FALSE(sim->processes().GetProcessMemoryInfo(h).has_value());
    sim->processes().CloseHandle(h);
    // The handle outlives its process and counts as open until it is closed.
    EXPECT_EQ(sim->openProcessHandles(), 0);
}
