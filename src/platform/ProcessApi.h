#pragma once
#include "platform/Types.h"

#include <cstdint>
#include <optional>
#include <string>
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
    // Closing handle 0 does nothing.
    virtual void CloseHandle(HANDLE handle) = 0;
    // Ends the process the handle was opened on, with this exit code where the system keeps
    // one. True once it has ended; false when it cannot be ended (no rights, an unknown handle).
    // A handle always names the process it was opened on, even after that process's identifier
    // has passed to another program.
    virtual bool TerminateProcess(HANDLE /*process*/, std::uint32_t /*exitCode*/) { return false; }
    // A snapshot of every process (CreateToolhelp32Snapshot with TH32CS_SNAPPROCESS, walked
    // with Process32First/Process32Next to the end and closed), in the system's order; nothing
    // when the snapshot cannot be taken.
    virtual std::optional<std::vector<ProcessEntry32>> CreateToolhelp32Snapshot() = 0;
    // The user name of the account that owns the process, for details that cannot show its
    // file; nothing when the system does not tell (Windows: the list gives no owner).
    virtual std::optional<std::string> ProcessOwnerName(std::uint32_t /*processId*/) { return std::nullopt; }
};

} // namespace quenvary::platform
