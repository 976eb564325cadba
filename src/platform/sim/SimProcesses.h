// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ProcessApi.h"
#include "platform/sim/SimMachine.h"

#include <map>
#include <string>
#include <vector>

namespace quenvary::platform::sim {

// The machine's processes as the process functions of Windows show them; records the
// enumeration requests, the open handles and every termination.
class SimProcesses final : public ProcessApi {
public:
    explicit SimProcesses(SimMachine& machine) : machine_(machine) {}

    EnumProcessesResult EnumProcesses(std::uint32_t bufferBytes) override;
    HANDLE OpenProcess(std::uint32_t desiredAccess, bool inherit, std::uint32_t processId) override;
    std::optional<HANDLE> EnumProcessModules(HANDLE process) override;
    std::string GetModuleFileNameEx(HANDLE process, HANDLE module, std::uint32_t capacity) override;
    std::optional<std::uint64_t> GetProcessMemoryInfo(HANDLE process) override;
    // The fixture's owner.
    ProcessFacts GetProcessFacts(HANDLE process) override;
    // The next scripted times reading of the fixture.
    std::optional<ProcessTimes> ProcessTimesOf(std::uint32_t processId) override;
    void CloseHandle(HANDLE handle) override;
    // Opened as OpenProcess opens it: processes that cannot be opened cannot be ended either.
    HANDLE OpenProcessToEnd(std::uint32_t processId) override;
    ProcessName ProcessNameOf(HANDLE process) override;
    // The machine's currentProcessId.
    std::uint32_t GetCurrentProcessId() override;
    // Windows decides only when the process is ended.
    bool MayEnd(HANDLE process) override;
    // Asked or forced, the process ends at once, as TerminateProcess ends it on Windows (unless it
    // is stuck: then it goes on running). As
    // there, a handle keeps naming the process it was opened on: a process that has since ended
    // (its identifier perhaps given to another program) is not touched.
    EndResult TerminateProcess(HANDLE process, EndRequest how, std::uint32_t exitCode) override;
    // Processes end at once here, so nothing is waited for.
    std::vector<HANDLE> WaitForProcessesToEnd(const std::vector<HANDLE>& processes,
                                              std::chrono::milliseconds limit) override;
    std::optional<std::vector<ProcessEntry32>> CreateToolhelp32Snapshot() override;

    std::vector<std::uint32_t> enumRequests;
    std::map<HANDLE, std::uint32_t> openHandles; // process handle -> process identifier
    std::vector<RecordedTermination> terminations;

private:
    const SimProcess* ProcessOf(HANDLE handle) const;
    // The process's next times reading: the first that is left, kept when it is the last.
    static std::optional<ProcessTimes> NextTimes(SimProcess& process);
    // The handle's process while it is still the one the handle was opened on.
    const SimProcess* OpenedProcessOf(HANDLE handle);

    SimMachine& machine_;
    // Process handles are small multiples of four, as the system gives them.
    HANDLE nextHandle_ = 0x7C;
    std::map<HANDLE, std::string> openedModules_; // process handle -> its module path when opened
};

} // namespace quenvary::platform::sim
