// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimProcesses.h"

#include <algorithm>

namespace quenvary::platform::sim {

namespace {
// Where the executable's own module is loaded on a 32-bit Windows machine.
constexpr HANDLE kFirstModule = 0x00400000;
} // namespace

// Goes from handle to identifier to process, comparing the identifier alone; OpenedProcessOf adds
// the check of name and path. The result points into machine_.processes, so it must not be used
// after that list changes.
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
    // Recorded before the failure check, so failed requests are listed as well.
    enumRequests.push_back(bufferBytes);
    EnumProcessesResult result;
    if (machine_.enumProcessesFails)
        return result;
    result.ok = true;
    // An identifier takes 4 bytes and only whole ones are given: with three processes, a buffer of
    // 10 bytes gets 2 identifiers and bytesReturned is 8. A full buffer is the caller's only hint
    // that there may be more.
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
    // An unknown process and one that may not be opened both give 0, and neither uses up a handle
    // value.
    if (it == all.end() || !it->openable)
        return 0;
    const HANDLE handle = nextHandle_;
    nextHandle_ += 4;
    openHandles[handle] = processId;
    // Remembers which program had this identifier, so that OpenedProcessOf can notice when another
    // one has taken it over. The line break keeps the parts distinct: without it, "ab" with "c"
    // would equal "a" with "bc".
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
    // One character of the capacity is kept for the terminating null, as in Windows: a capacity of
    // 5 gives at most 4 characters. The check for 0 above keeps the subtraction from wrapping
    // round.
    return p->modulePath.substr(0, capacity - 1);
}

std::optional<std::uint64_t> SimProcesses::GetProcessMemoryInfo(HANDLE process) {
    const SimProcess* p = ProcessOf(process);
    if (!p)
        return std::nullopt;
    return p->workingSet;
}

std::optional<ProcessTimes> SimProcesses::NextTimes(SimProcess& process) {
    if (process.times.empty())
        return std::nullopt;
    const ProcessTimes reading = process.times.front();
    // The last reading is kept, so with readings A and B the queries give A, B, B and so on.
    if (process.times.size() > 1)
        process.times.pop_front();
    return reading;
}

// Searches the list itself and gives empty facts both for a handle that is not open and for a
// process that has gone.
ProcessFacts SimProcesses::GetProcessFacts(HANDLE process) {
    const auto open = openHandles.find(process);
    if (open == openHandles.end())
        return {};
    for (SimProcess& p : machine_.processes)
        if (p.pid == open->second)
            return {p.owner};
    return {};
}

// Takes an identifier and no handle, so a process that cannot be opened still gives its times.
// Each call may use up a reading.
std::optional<ProcessTimes> SimProcesses::ProcessTimesOf(std::uint32_t processId) {
    for (SimProcess& p : machine_.processes)
        if (p.pid == processId)
            return NextTimes(p);
    return std::nullopt;
}

void SimProcesses::CloseHandle(HANDLE handle) {
    // Both maps are filled together in OpenProcess and must be emptied together. Closing an
    // unknown handle does nothing.
    openHandles.erase(handle);
    openedModules_.erase(handle);
}

const SimProcess* SimProcesses::OpenedProcessOf(HANDLE handle) {
    const SimProcess* p = ProcessOf(handle);
    // The lookup by operator[] adds no entry for a handle from OpenProcess, since ProcessOf has
    // already found it open.
    if (!p || openedModules_[handle] != p->exeName + '\n' + p->modulePath)
        return nullptr;
    return p;
}

HANDLE SimProcesses::OpenProcessToEnd(std::uint32_t processId) {
    return OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, processId);
}

ProcessName SimProcesses::ProcessNameOf(HANDLE process) {
    const SimProcess* p = OpenedProcessOf(process);
    // The name is empty once the process has ended or its identifier belongs to another program.
    return {p ? p->exeName : std::string(), NameSource::Program};
}

std::uint32_t SimProcesses::GetCurrentProcessId() {
    return machine_.currentProcessId;
}

bool SimProcesses::MayEnd(HANDLE process) {
    // Asks only whether the handle is open; a refusal shows up later, as the result of
    // TerminateProcess.
    return openHandles.count(process) != 0;
}

EndResult SimProcesses::TerminateProcess(HANDLE process, EndRequest, std::uint32_t exitCode) {
    const SimProcess* p = OpenedProcessOf(process);
    if (!p)
        return EndResult::AlreadyEnded;
    if (!p->terminable)
        return EndResult::Refused;
    // Reported as sent but not recorded in terminations, and the process stays listed, so
    // WaitForProcessesToEnd still returns its handle.
    if (p->stuck)
        return EndResult::Sent;
    // Must come before the erase, which invalidates p.
    terminations.push_back({p->pid, p->exeName, exitCode});
    auto& all = machine_.processes;
    // Compares addresses, so exactly the entry found above goes. The search cannot miss, because p
    // points into this list.
    all.erase(std::find_if(all.begin(), all.end(), [&](const SimProcess& q) { return &q == p; }));
    return EndResult::Sent;
}

std::vector<HANDLE> SimProcesses::WaitForProcessesToEnd(const std::vector<HANDLE>& processes,
                                                        std::chrono::milliseconds) {
    std::vector<HANDLE> running;
    // Returns the handles whose original process is still there, in the order given; closed
    // handles are left out.
    for (const HANDLE process : processes)
        if (OpenedProcessOf(process))
            running.push_back(process);
    return running;
}

std::optional<std::vector<ProcessEntry32>> SimProcesses::CreateToolhelp32Snapshot() {
    // A failed snapshot gives nothing, whereas a machine without processes gives an empty list.
    if (machine_.snapshotFails)
        return std::nullopt;
    std::vector<ProcessEntry32> entries;
    entries.reserve(machine_.processes.size());
    for (const SimProcess& p : machine_.processes)
        entries.push_back({p.pid, p.threads, p.parentPid, p.exeName});
    return entries;
}

} // namespace quenvary::platform::sim
