// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/MemoryApi.h"
#include "platform/SystemApi.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostBlocks.h"

#include <functional>
#include <string>

namespace quenvary::platform::host {

// Memory figures of the Linux host: /proc/meminfo, swap as the page file, and this process's
// address space.
class HostMemory final : public MemoryApi {
public:
    // optimizeLimitBytes caps the bytes of blocks GlobalAlloc holds at once (tests, benchmarks).
    explicit HostMemory(std::optional<std::uint64_t> optimizeLimitBytes = std::nullopt)
        : blocks_(optimizeLimitBytes) {}
    MemoryStatus GlobalMemoryStatus() override;
    // /proc/meminfo alone: no limit or size of this process is read.
    MemoryStatus MachineMemoryStatus() override;
    // Real, resident blocks; refused before the system's reserve is reached (HostBlocks.h).
    HANDLE GlobalAlloc(std::uint32_t flags, std::uint64_t bytes) override {
        return blocks_.Allocate(flags, bytes);
    }
    bool GlobalFree(HANDLE handle) override { return blocks_.Free(handle); }
    // Cached of /proc/meminfo.
    std::optional<std::uint64_t> PageCacheBytes() override;
    // /proc/vmstat.
    PageCounters ReadPageCounters() override;
    // "full avg10" of /proc/pressure/memory; nothing on a kernel without pressure accounting.
    std::optional<double> MemoryStallPercent() override;
    std::optional<GroupMemory> MemoryGroup() override;

    // The size of the user address space of a 64-bit process when no limit is set (47 bits).
    static constexpr std::uint64_t kUserAddressSpace = std::uint64_t{1} << 47;

private:
    BlockHeap blocks_;
    // Read anew at every sample of the graphs and every tick of the window, ten times a second
    // each: kept open.
    KeptFile meminfo_{"/proc/meminfo", 1 << 20};
    KeptFile selfStatus_{"/proc/self/status", 64 * 1024};
    // The receipts' rarer readings.
    std::string procText_;
};

// Percent of physical memory in use, as Windows rounds it: 100 - avail * 100 / total.
std::uint32_t MemoryLoadPercent(std::uint64_t totalPhys, std::uint64_t availPhys);

// The version, processor, disk and desktop facts of the Linux host.
class HostSystem final : public SystemApi {
public:
    // The desktop's size comes from the window system, which only the window has: without a
    // reader the desktop is empty, as it is for a program that has no screen.
    explicit HostSystem(std::function<Rect()> desktopReader = {})
        : desktopReader_(std::move(desktopReader)) {}
    void SetDesktopReader(std::function<Rect()> reader) { desktopReader_ = std::move(reader); }
    std::optional<OsVersionInfo> GetVersionEx() override;
    std::optional<DllVersionInfo> DllGetVersion() override;
    ProcessorInfo GetSystemInfo() override;
    std::optional<DiskSpace> GetDiskFreeSpaceEx(const std::string& rootPath) override;
    // The processors online, from /sys/devices/system/cpu/online (the system's own count where
    // that cannot be read).
    std::optional<std::uint32_t> NtQueryProcessorCount() override;
    // A clock that never jumps and, like the idle time, stands still while the machine sleeps.
    std::optional<std::uint64_t> NtQuerySystemTime() override;
    // Idle plus iowait of /proc/stat.
    std::optional<std::uint64_t> NtQueryIdleTime() override;
    // "/usr", where the operating system's own files live.
    std::string GetWindowsDirectory() override { return "/usr"; }
    Rect GetDesktopWindowRect() override;
    char PathSeparator() const override { return '/'; }
    std::string ApplicationFolder() override;
    std::string HelpDocumentName() const override { return "Vadariza.html"; }

private:
    std::function<Rect()> desktopReader_;
    // Read anew at every sample of the processor graph: kept open.
    KeptFile stat_{"/proc/stat", 4 << 20};
    KeptFile onlineCpus_{"/sys/devices/system/cpu/online", 64 * 1024};
};

} // namespace quenvary::platform::host
