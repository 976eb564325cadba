// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostSystem.h"

#include "platform/host/FdFiles.h"
#include "platform/host/HostBlocks.h"
#include "platform/host/ProcText.h"
#include "platform/host/VmText.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

// Answers Windows-style questions about memory, version, processor, disk and time with figures
// from /proc, /sys and system calls. Most methods read a text, hand it to a parser and fill a
// result structure; a failed reading becomes an empty optional, a default or a second source.
// MachineMemoryStatus supplies the machine's figures, and GlobalMemoryStatus adds this process's
// address space to them. Files read often are kept open as members, while the rarer memory
// readings share one text buffer, so they must not overlap on one object. Disk sizes too large for
// 64 bits stay at the maximum instead of wrapping.
std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return UINT64_MAX;
    return product;
}

} // namespace

// The free share is rounded down, so the load is rounded up: 999 free of 1000 gives 99 percent
// free and a load of 1. A total of zero gives 0 and avoids the division.
std::uint32_t MemoryLoadPercent(std::uint64_t totalPhys, std::uint64_t availPhys) {
    if (totalPhys == 0)
        return 0;
    // More free than total would push the share past 100 and wrap the unsigned subtraction at the
    // end.
    availPhys = std::min(availPhys, totalPhys);
    // avail * 100 could pass 64 bits only on a machine of 2^57 bytes; compute in 128 bits.
    const auto freePercent =
        static_cast<std::uint32_t>((static_cast<unsigned __int128>(availPhys) * 100) / totalPhys);
    return 100 - freePercent;
}

// When the file cannot be read, the status keeps its default values. A missing total counts as 0,
// which the clamp below carries over to the available figure.
MemoryStatus HostMemory::MachineMemoryStatus() {
    MemoryStatus status;
    if (const auto text = meminfo_.Read()) {
        const MeminfoFigures f = ParseMeminfo(*text);
        status.totalPhys = f.memTotal.value_or(0);
        // Kernels before 3.14 give no MemAvailable; free memory plus the caches it can drop
        // is the estimate they leave.
        if (f.memAvailable)
            status.availPhys = *f.memAvailable;
        else
            status.availPhys = f.memFree.value_or(0) + f.buffers.value_or(0) + f.cached.value_or(0);
        // The estimate is a sum of separate counters, so it is held to the total before the load
        // is worked out.
        status.availPhys = std::min(status.availPhys, status.totalPhys);
        status.memoryLoad = MemoryLoadPercent(status.totalPhys, status.availPhys);
        status.totalPageFile = f.swapTotal.value_or(0);
        // Keeps total minus available from going below zero for whoever computes the swap in use.
        status.availPageFile = std::min(f.swapFree.value_or(0), status.totalPageFile);
    }
    return status;
}

MemoryStatus HostMemory::GlobalMemoryStatus() {
    MemoryStatus status = MachineMemoryStatus();
    rlimit limit{};
    // The soft limit counts, as that is the one the kernel enforces. Without a limit the full
    // 47-bit space is reported.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        status.totalVirtual = static_cast<std::uint64_t>(limit.rlim_cur);
    else
        status.totalVirtual = kUserAddressSpace;
    std::uint64_t used = 0;
    if (const auto self = selfStatus_.Read())
        used = KilobyteField(*self, "VmSize").value_or(0);
    // A limit can be set below what the process has already mapped; the test then gives 0 where
    // the unsigned subtraction would wrap.
    status.availVirtual = used < status.totalVirtual ? status.totalVirtual - used : 0;
    return status;
}

// Empty both when the file cannot be read and when it has no such field.
std::optional<std::uint64_t> HostMemory::PageCacheBytes() {
    const auto text = meminfo_.Read();
    return text ? ParseMeminfo(*text).cached : std::nullopt;
}

// The parser gets the page size along with the text, with 4096 standing in if the system gives
// none. An unreadable file is parsed as empty text, so a result always comes back.
PageCounters HostMemory::ReadPageCounters() {
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    const auto text = ReadFileInto(AT_FDCWD, "/proc/vmstat", 1 << 20, procText_);
    return ParseVmstat(text ? *text : std::string_view{},
                       pageBytes > 0 ? static_cast<std::uint64_t>(pageBytes) : 4096);
}

std::optional<double> HostMemory::MemoryStallPercent() {
    const auto text = ReadFileInto(AT_FDCWD, "/proc/pressure/memory", 64 * 1024, procText_);
    return text ? PressureFullAvg10(*text) : std::nullopt;
}

std::optional<GroupMemory> HostMemory::MemoryGroup() {
    return ReadMemoryGroup();
}

std::optional<OsVersionInfo> HostSystem::GetVersionEx() {
    utsname names{};
    if (::uname(&names) != 0)
        return std::nullopt;
    const KernelVersion kernel = ParseKernelRelease(names.release);
    OsVersionInfo info;
    info.majorVersion = kernel.major;
    info.minorVersion = kernel.minor;
    info.buildNumber = kernel.patch;
    // The host enumerates processes the way the NT family does.
    info.platformId = VER_PLATFORM_WIN32_NT;
    // The file in /etc takes precedence. The second is tried when the first is unreadable or
    // yields no name, and "Linux" remains if both fail.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (const auto text = ReadFile(path, 64 * 1024)) {
            info.osName = OsReleaseName(*text);
            if (info.osName)
                break;
        }
    }
    if (!info.osName)
        info.osName = "Linux";
    return info;
}

std::optional<DllVersionInfo> HostSystem::DllGetVersion() {
    // The window toolkit hands documents and addresses to the desktop here, where the shell
    // library did on Windows; the version the program was built with stands in that place (the
    // build gives it, so the headless core need not load the toolkit to tell it).
    const KernelVersion qt = ParseKernelRelease(QUENVARY_TOOLKIT_VERSION);
    DllVersionInfo info;
    info.majorVersion = qt.major;
    info.minorVersion = qt.minor;
    info.buildNumber = qt.patch;
    info.libraryName = "Qt";
    return info;
}

ProcessorInfo HostSystem::GetSystemInfo() {
    ProcessorInfo info;
    utsname names{};
    const bool named = ::uname(&names) == 0;
    if (named)
        info.processorType = ProcessorTypeForMachine(names.machine);
    if (const auto text = ReadFile("/proc/cpuinfo", 4 << 20))
        info.processorName = CpuModelName(*text);
    // Without a model name the machine name, such as x86_64, stands in. It is used only if uname
    // succeeded, as the structure is otherwise still zeroed.
    if (!info.processorName && named && names.machine[0] != '\0')
        info.processorName = std::string(names.machine);
    return info;
}

// Accepts "C:", "C:\" and "C:/" in either case; a longer path such as "C:\dir" or another letter
// gives nothing.
std::optional<DiskSpace> HostSystem::GetDiskFreeSpaceEx(const std::string& rootPath) {
    // Drive C: is the root file system; no other letter exists on the host.
    const bool driveC = rootPath.size() >= 2 && (rootPath[0] == 'C' || rootPath[0] == 'c') &&
                        rootPath[1] == ':' &&
                        (rootPath.size() == 2 || rootPath.substr(2) == "\\" || rootPath.substr(2) == "/");
    if (!driveC)
        return std::nullopt;
    struct statvfs fs {};
    if (::statvfs("/", &fs) != 0)
        return std::nullopt;
    DiskSpace space;
    // The block counts are in units of f_frsize, not f_bsize: 1000 blocks of 4096 bytes make
    // 4,096,000. f_bfree includes blocks reserved for the superuser, f_bavail leaves them out.
    space.totalBytes = SaturatingProduct(fs.f_blocks, fs.f_frsize);
    space.totalFreeBytes = SaturatingProduct(fs.f_bfree, fs.f_frsize);
    space.freeBytesAvailable = SaturatingProduct(fs.f_bavail, fs.f_frsize);
    return space;
}

// A list that is unreadable, cannot be parsed or counts zero falls through to sysconf.
std::optional<std::uint32_t> HostSystem::NtQueryProcessorCount() {
    if (const auto text = onlineCpus_.Read())
        if (const auto count = CpuListCount(*text); count && *count > 0)
            return count;
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // The upper bound keeps the cast below from cutting the number off.
    if (online <= 0 || online > static_cast<long>(UINT32_MAX))
        return std::nullopt;
    return static_cast<std::uint32_t>(online);
}

std::optional<std::uint64_t> HostSystem::NtQuerySystemTime() {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0 || now.tv_sec < 0)
        return std::nullopt;
    // In units of 100 ns: 2 seconds and 500 ns give 20,000,000 + 5 = 20,000,005.
    return static_cast<std::uint64_t>(now.tv_sec) * 10'000'000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

std::optional<std::uint64_t> HostSystem::NtQueryIdleTime() {
    const auto text = stat_.Read();
    if (!text)
        return std::nullopt;
    const auto ticks = ProcStatIdleTicks(*text);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticks || ticksPerSecond <= 0)
        return std::nullopt;
    // Converted to the unit of NtQuerySystemTime so the two can be compared. At 100 ticks a
    // second, one tick is 10 ms or 100,000 units.
    return TicksIn100ns(*ticks, static_cast<std::uint64_t>(ticksPerSecond));
}

// The reader is tested first, since calling an empty std::function throws.
Rect HostSystem::GetDesktopWindowRect() {
    return desktopReader_ ? desktopReader_() : Rect{};
}

// Cuts the link's target at its last slash: "/opt/tool/bin/app" gives "/opt/tool/bin", without a
// trailing slash. An unreadable link gives an empty string.
std::string HostSystem::ApplicationFolder() {
    const std::string exe = ReadLinkAt(AT_FDCWD, "/proc/self/exe").value_or(std::string());
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return exe.substr(0, slash);
}

} // namespace quenvary::platform::host
