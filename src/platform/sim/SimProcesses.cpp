#include "platform/sim/SimProcesses.h"

#include <algorithm>

namespace quenvary::platform::sim {

namespace {
// Where the executable's own module is loaded on a 32-bit Windows machine.
constexpr HANDLE kFirstModule = 0x00400000;
} // namespace

const SimProcess* SimProcesses::ProcessOf(HANDLE handle) const {
    const auto open = openHandles.find(handle);
    if (open == openHandles.end())
        return nullptr;
    for (const SimProcess& p : machine_.processes)
        if (p.pid == open->second)
            return &p;
    return nullptr; // the process has gone since it was opened
}

EnumProcessesResult SimProcesses::EnumProcesses(std::uint32_t bufferBytes) {
    enumRequests.push_back(bufferBytes);
    EnumProcessesResult result;
    if (machine_.enumProcessesFails)
        return result;
    result.ok = true;
    const std::size_t fits = std::min<std::size_t>(machine_.processes.size(), bufferBytes / 4);
    for (std::size_t i = 0; i < fits; ++i)
        result.ids.push_back(machine_.processes[i].pid);
    result.bytesReturned = static_cast<std::uint32_t>(fits * 4);
    return result;
}

HANDLE SimProcesses::OpenProcess(std::uint32_t, bool, std::uint32_t processId) {
    const auto& all = machine_.processes;
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const SimProcess& p) { return p.pid == processId; });
    if (it == all.end() || !it->openable)
        return 0;
    const HANDLE handle = nextHandle_;
    nextHandle_ += 4;
    openHandles[handle] = processId;
    openedModules_[handle] = it->exeName + '\n' + it->modulePath;
    return handle;
}

std::optional<HANDLE> SimProcesses::EnumProcessModules(HANDLE process) {
    const SimProcess* p = ProcessOf(process);
    if (!p || !p->modulesReadable)
        return std::nullopt;
    return kFirstModule;
}

std::string SimProcesses::GetModuleFileNameEx(HANDLE process, HANDLE module, std::uint32_t capacity) {
    const SimProcess* p = ProcessOf(process);
    if (!p || !p->modulesReadable || module != kFirstModule || capacity == 0)
        return {};
    return p->modulePath.substr(0, capacity - 1);
}

std::optional<std::uint64_t> SimProcesses::GetProcessMemoryInfo(HANDLE process) {
    const SimProcess* p = ProcessOf(process);
    if (!p)
        return std::nullopt;
    return p->workingSet;
}

void SimProcesses::CloseHandle(HANDLE handle) {
    openHandles.erase(handle);
    openedModules_.erase(handle);
}

bool SimProcesses::TerminateProcess(HANDLE process, std::uint32_t exitCode) {
    const SimProcess* p = ProcessOf(process);
    if (!p || openedModules_[process] != p->exeName + '\n' + p->modulePath || !p->terminable)
        return false;
    terminations.push_back({p->pid, p->exeName, exitCode});
    auto& all = machine_.processes;
    all.erase(std::find_if(all.begin(), all.end(), [&](const SimProcess& q) { return &q == p; }));
    return true;
}

std::optional<std::vector<ProcessEntry32>> SimProcesses::CreateToolhelp32Snapshot() {
    if (machine_.snapshotFails)
        return std::nullopt;
    std::vector<ProcessEntry32> entries;
    entries.reserve(machine_.processes.size());
    for (const SimProcess& p : machine_.processes)
        entries.push_back({p.pid, p.threads, p.parentPid, p.exeName});
    return entries;
}

} // namespace quenvary::platform::sim
