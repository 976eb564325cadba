#pragma once
#include "platform/ProcessApi.h"

#include <mutex>
#include <unordered_map>

namespace quenvary::platform::host {

// Processes of the Linux host, read from /proc. A process handle holds the process's own
// /proc folder open: once the process ends, every query through the handle fails, even when
// the kernel hands its number to a new process.
class HostProcesses final : public ProcessApi {
public:
    HostProcesses() = default;
    ~HostProcesses() override;
    HostProcesses(const HostProcesses&) = delete;
    HostProcesses& operator=(const HostProcesses&) = delete;

    // The one module a host process reports: its executable.
    static constexpr HANDLE kExecutableModule = 0x400000;

    EnumProcessesResult EnumProcesses(std::uint32_t bufferBytes) override;
    HANDLE OpenProcess(std::uint32_t desiredAccess, bool inherit, std::uint32_t processId) override;
    std::optional<HANDLE> EnumProcessModules(HANDLE process) override;
    std::string GetModuleFileNameEx(HANDLE process, HANDLE module, std::uint32_t capacity) override;
    std::optional<std::uint64_t> GetProcessMemoryInfo(HANDLE process) override;
    void CloseHandle(HANDLE handle) override;
    // Asks the process to end (SIGTERM) and forces it (SIGKILL) when it still runs after
    // kTerminateGrace. Signals go through a pidfd checked against the handle's folder, so only
    // the process the handle was opened on is ever signalled. Waits in short steps and runs
    // the window's waiting events in between. Linux keeps no exit code for a signalled
    // process; exitCode is not used.
    bool TerminateProcess(HANDLE process, std::uint32_t exitCode) override;
    static constexpr int kTerminateGraceMs = 1500;
    static constexpr int kKillWaitMs = 2000;
    // Every process of /proc with its thread count and parent from stat; the name is the
    // executable's file name where the exe link is readable, else stat's name (which the
    // kernel cuts at 15 characters).
    std::optional<std::vector<ProcessEntry32>> CreateToolhelp32Snapshot() override;

    // Every process number of /proc, ascending; nothing when /proc cannot be listed.
    static std::optional<std::vector<std::uint32_t>> ListProcessIds();

private:
    int FolderOf(HANDLE process) const; // -1 for an unknown handle

    mutable std::mutex mutex_;
    std::unordered_map<HANDLE, int> handles_; // handle -> descriptor of /proc/<pid>
    HANDLE next_ = 0x100;
};

} // namespace quenvary::platform::host
