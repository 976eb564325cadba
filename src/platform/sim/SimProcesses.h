#pragma once
#include "platform/ProcessApi.h"
#include "platform/sim/SimPlatform.h"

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
    void CloseHandle(HANDLE handle) override;
    // As on Windows, a handle keeps naming the process it was opened on: a process that has
    // since ended (its identifier perhaps given to another program) is not touched.
    bool TerminateProcess(HANDLE process, std::uint32_t exitCode) override;
    std::optional<std::vector<ProcessEntry32>> CreateToolhelp32Snapshot() override;

    std::vector<std::uint32_t> enumRequests;
    std::map<HANDLE, std::uint32_t> openHandles; // process handle -> process identifier
    std::vector<RecordedTermination> terminations;

private:
    const SimProcess* ProcessOf(HANDLE handle) const;

    SimMachine& machine_;
    // Process handles are small multiples of four, as the system gives them.
    HANDLE nextHandle_ = 0x7C;
    std::map<HANDLE, std::string> openedModules_; // process handle -> its module path when opened
};

} // namespace quenvary::platform::sim
