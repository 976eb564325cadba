// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvary::platform {

// Result of one EnumProcesses call: the identifiers that fitted into a buffer of the
// size asked for, and the number of bytes written (4 per identifier).
struct EnumProcessesResult {
    bool ok = false;
    std::vector<std::uint32_t> ids;
    std::uint32_t bytesReturned = 0;
};

// One entry of a process snapshot, as Process32First/Process32Next walk it.
struct ProcessEntry32 {
    std::uint32_t th32ProcessID = 0;
    std::uint32_t cntThreads = 0;
    std::uint32_t th32ParentProcessID = 0;
    std::string szExeFile; // the executable's file name
};

// How a process is asked to end. A Windows machine knows only the forced end.
enum class EndRequest {
    Ask,   // the process may clean up first (SIGTERM on Linux)
    Force, // the system ends it at once (SIGKILL on Linux)
};

// Where the name a process goes by comes from.
enum class NameSource {
    Program, // the file name of the program it runs, as the system verified it
    Kernel,  // the kernel's short name for it, which the process sets itself (Linux: comm)
};

// How many bytes of a name the kernel keeps as its short name for a process (Linux: comm).
inline constexpr std::size_t kKernelNameBytes = 15;

// What the system writes after the path of a program whose file was deleted since it started
// (Linux). Users meet it in other tools and may give a name with it.
inline constexpr std::string_view kDeletedFileMark = " (deleted)";

// The name a process goes by, and where it comes from.
struct ProcessName {
    std::string text;
    NameSource from = NameSource::Program;
    bool operator==(const ProcessName&) const = default;
};

// A process's processor time and when it was read, in units of 100 ns, as GetProcessTimes
// gives them; startedAt and readAt count from the same moment (Linux: the machine's start), so
// readAt - startedAt is the process's life so far.
struct ProcessTimes {
    std::uint64_t startedAt = 0;
    std::uint64_t user = 0;   // time spent running the program's own code
    std::uint64_t kernel = 0; // time the system spent working for it
    std::uint64_t readAt = 0;
    std::uint64_t Busy() const { return user + kernel; }
    bool operator==(const ProcessTimes&) const = default;
};

// What the system tells of a process besides its module and working set, read when it is
// opened: none of it costs a file read of its own on top of the enumeration's. (Its times do,
// so they are read on demand: ProcessTimesOf.)
struct ProcessFacts {
    // The user the process runs as, by name (Linux: its real user; the number where the password
    // database has no name for it); empty where the system does not tell.
    std::string owner;
    // Its path names the Windows program a Wine process runs, not the executable Linux runs.
    bool wineProgram = false;
    // Its program's file was deleted (or replaced) since it started; the path is where it was.
    bool fileDeleted = false;
};

// What became of one request to end a process through its handle.
enum class EndResult {
    Sent,              // the request reached the process
    AlreadyEnded,      // the process had ended: nothing to do, and no failure
    Refused,           // the system refused: no rights to end that process
    NotTheSameProcess, // the handle's process now runs another program than when it was opened
};

class ProcessApi {
public:
    virtual ~ProcessApi() = default;

    // Fills at most bufferBytes / 4 identifiers. On failure ok is false and nothing is written.
    virtual EnumProcessesResult EnumProcesses(std::uint32_t bufferBytes) = 0;
    // A handle, or 0 when the process cannot be opened with these rights.
    virtual HANDLE OpenProcess(std::uint32_t desiredAccess, bool inherit, std::uint32_t processId) = 0;
    // The first module (the executable's own) of the process, or nothing on failure.
    virtual std::optional<HANDLE> EnumProcessModules(HANDLE process) = 0;
    // The module's full path cut to capacity - 1 characters; empty on failure.
    virtual std::string GetModuleFileNameEx(HANDLE process, HANDLE module, std::uint32_t capacity) = 0;
    // WorkingSetSize in bytes, or nothing when the counters cannot be read.
    virtual std::optional<std::uint64_t> GetProcessMemoryInfo(HANDLE process) = 0;
    // The process's facts beside its module (see ProcessFacts); all empty on failure.
    virtual ProcessFacts GetProcessFacts(HANDLE /*process*/) { return {}; }
    // The processor time of process processId read now, by identifier alone; nothing when it
    // cannot be read. A read of its own, so asked for only where the figure is wanted. The identifier may
    // have passed to another process meanwhile: its startedAt tells them apart.
    virtual std::optional<ProcessTimes> ProcessTimesOf(std::uint32_t /*processId*/) { return std::nullopt; }
    // Closing handle 0 does nothing.
    virtual void CloseHandle(HANDLE handle) = 0;
    // Takes hold of a process to end it: the handle names this process, and no other, for as
    // long as it is open, even once its identifier has passed to another program. The name the
    // snapshot gives it is read through the handle here and checked again right before every
    // request to end it. 0 when there is no such process (or it has ended already). A machine
    // that ends no processes (a test's stand-in) holds none.
    virtual HANDLE OpenProcessToEnd(std::uint32_t /*processId*/) { return 0; }
    // The executable name the snapshot gives the handle's process, and where it comes from, read
    // now through the handle; empty once it has ended or for an unknown handle.
    virtual ProcessName ProcessNameOf(HANDLE /*process*/) { return {}; }
    // This program's own process, by the identifier EnumProcesses lists it under; 0 when it is
    // not among them.
    virtual std::uint32_t GetCurrentProcessId() { return 0; }
    // False when the process belongs to another user and this program has no right to end
    // other users' processes, so that it is reported rather than signalled blindly.
    virtual bool MayEnd(HANDLE /*process*/) { return false; }
    // Asks or forces the handle's process to end, with this exit code where the system keeps
    // one. Nothing is sent when it no longer runs the program it ran when the handle was opened.
    virtual EndResult TerminateProcess(HANDLE /*process*/, EndRequest /*how*/, std::uint32_t /*exitCode*/) {
        return EndResult::Refused;
    }
    // Waits until every one of these processes has ended, at most limit, running the window's
    // waiting events meanwhile; the handles whose processes still run.
    virtual std::vector<HANDLE> WaitForProcessesToEnd(const std::vector<HANDLE>& processes,
                                                      std::chrono::milliseconds /*limit*/) {
        return processes;
    }
    // A snapshot of every process (CreateToolhelp32Snapshot with TH32CS_SNAPPROCESS, walked
    // with Process32First/Process32Next to the end and closed), in the system's order; nothing
    // when the snapshot cannot be taken.
    virtual std::optional<std::vector<ProcessEntry32>> CreateToolhelp32Snapshot() = 0;
    // The user name of the account that owns the process, for details that cannot show its
    // file; nothing when the system does not tell (Windows: the list gives no owner).
    virtual std::optional<std::string> ProcessOwnerName(std::uint32_t /*processId*/) { return std::nullopt; }
};

} // namespace quenvary::platform
