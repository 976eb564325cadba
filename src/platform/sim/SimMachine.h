// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ProcessApi.h"
// The simulated machine's state, which a fixture describes and tests change between calls, and
// what its headless parts record. Nothing here belongs to a window.
#include "platform/MemoryApi.h"
#include "platform/ProcessFiguresApi.h"
#include "platform/SystemApi.h"
#include "platform/Types.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenvary::platform {

// One process of the simulated machine.
struct SimProcess {
    std::uint32_t pid = 0;
    std::string exeName;    // the snapshot's executable name
    std::string modulePath; // what the first module's path query gives
    bool openable = true;   // OpenProcess with query rights succeeds
    bool modulesReadable = true;
    bool terminable = true; // false: TerminateProcess is refused (access denied)
    bool stuck = false;     // TerminateProcess succeeds, yet the process goes on running (held in the system)
    std::optional<std::uint64_t> workingSet; // nothing: the counters cannot be read
    std::uint32_t threads = 1;
    std::uint32_t parentPid = 0;
    std::string owner;
    // Its processor-time readings, one per query; the last one stays. None: they cannot be read.
    std::deque<ProcessTimes> times;
};

// The figures of a process that cost a read of their own, as a test scripts them.
struct SimFigures {
    std::optional<MemoryFigures> memory;    // nothing: not readable
    std::optional<Application> application; // nothing: no unit names one
    std::uint32_t sessionLeader = 0;        // 0: in no session
    std::string winePrefix;                 // empty: not run by Wine
};

// The readings NtQuerySystemInformation gives for the processor load, one list per query. Each
// query takes the first entry of its list and removes it while another follows, so the last one
// is given again and again; an empty entry, or an empty list, makes that query fail. Times are
// in units of 100 ns.
struct SimCounterReadings {
    std::deque<std::optional<std::uint32_t>> processorCounts{std::optional<std::uint32_t>{1}};
    std::deque<std::optional<std::uint64_t>> systemTimes;
    std::deque<std::optional<std::uint64_t>> idleTimes;
};

// The machine a fixture describes; tests may change it between calls.
struct SimMachine {
    std::string description;
    std::optional<OsVersionInfo> version;       // nothing: GetVersionEx fails
    std::optional<DllVersionInfo> shellVersion; // nothing: DllGetVersion fails
    ProcessorInfo processor;
    MemoryStatus memory;
    // What the kernel of a Linux machine counts and a Windows machine does not: nothing, so a
    // receipt says "not measured", unless a test scripts them.
    std::optional<std::uint64_t> pageCacheBytes;
    PageCounters pageCounters;
    std::optional<double> memoryStallPercent;
    // The memory control group the program is held in; a block must fit its available memory
    // too and is taken from there as well.
    std::optional<GroupMemory> memoryGroup;
    Rect desktop;
    std::map<char, DiskSpace> drives; // upper-case letter -> sizes
    SimCounterReadings counters;
    std::string windowsFolder = "C:\\WINDOWS"; // GetWindowsDirectory
    std::vector<SimProcess> processes;
    std::uint32_t currentProcessId = 0; // the program's own process among them; 0: none
    // The figures of processes that cost a read of their own, by process identifier.
    std::map<std::uint32_t, SimFigures> processFigures;
    bool enumProcessesFails = false;
    bool snapshotFails = false;               // CreateToolhelp32Snapshot gives nothing
    std::map<std::string, std::string> files; // path -> content; paths compare without case
    std::string applicationFolder = "C:\\Program Files\\Quenvary";
    // GlobalAlloc gives a block while memory.availPhys holds it and takes it from there;
    // GlobalFree puts it back. The call numbers listed here (from 0, counting every GlobalAlloc)
    // are refused whatever memory is left.
    std::vector<int> refusedAllocations;
    // GetTickCount; every pump of waiting events lets one millisecond pass.
    std::uint32_t tickCount = 1000000;
    std::string clipboardText;
    bool clipboardLocked = false; // another program holds the clipboard: emptying it fails
};

// One GlobalAlloc or GlobalFree call of the sim machine.
struct RecordedMemoryCall {
    enum class Kind { Alloc, Free } kind;
    std::uint32_t flags; // Alloc only
    HANDLE handle;       // the handle given or freed; 0 for a refused allocation
};

// One NtQuerySystemInformation query of the sim machine and what it gave (nothing: it failed).
struct RecordedCounterQuery {
    enum class Kind { ProcessorCount, SystemTime, IdleTime } kind;
    std::optional<std::uint64_t> result;
};

// One process that TerminateProcess ended.
struct RecordedTermination {
    std::uint32_t pid;
    std::string exeName;
    std::uint32_t exitCode;
};

} // namespace quenvary::platform
