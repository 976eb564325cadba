// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/SystemApi.h"
#include "platform/sim/SimCounters.h"
#include "platform/sim/SimMachine.h"

namespace quenvary::platform::sim {

// The machine's version, processor, drives, desktop and application folder, as its fixture says.
class SimSystem final : public SystemApi {
public:
    explicit SimSystem(SimMachine& machine) : counters(machine), machine_(machine) {}
    std::optional<OsVersionInfo> GetVersionEx() override { return machine_.version; }
    std::optional<DllVersionInfo> DllGetVersion() override { return machine_.shellVersion; }
    ProcessorInfo GetSystemInfo() override { return machine_.processor; }
    // The drive of the path's first letter, without regard to case.
    std::optional<DiskSpace> GetDiskFreeSpaceEx(const std::string& rootPath) override;
    std::optional<std::uint32_t> NtQueryProcessorCount() override { return counters.ProcessorCount(); }
    std::optional<std::uint64_t> NtQuerySystemTime() override { return counters.SystemTime(); }
    std::optional<std::uint64_t> NtQueryIdleTime() override { return counters.IdleTime(); }
    std::string GetWindowsDirectory() override { return machine_.windowsFolder; }
    Rect GetDesktopWindowRect() override { return machine_.desktop; }
    char PathSeparator() const override { return '\\'; }
    std::string ApplicationFolder() override { return machine_.applicationFolder; }

    SimCounters counters;

private:
    SimMachine& machine_;
};

} // namespace quenvary::platform::sim
