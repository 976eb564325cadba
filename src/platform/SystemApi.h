// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenvary::platform {

// The operating system's version record. On the Linux host osName carries the host's own
// name (os-release); the Windows naming tables are then not used.
struct OsVersionInfo {
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint32_t platformId = 0;
    std::optional<std::string> osName;
};

// Version of the shell utility library. On the host, libraryName names the library that
// stands in for it; on Windows it is empty and the texts say "Internet Explorer".
struct DllVersionInfo {
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::optional<std::string> libraryName;
};

// The processor record. processorName is set where the host can name its processor itself.
struct ProcessorInfo {
    std::uint32_t processorType = 0;
    std::optional<std::string> processorName;
};

struct DiskSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t totalFreeBytes = 0;
    // The free bytes the caller may use; less than totalFreeBytes where some are kept back.
    std::uint64_t freeBytesAvailable = 0;
};

class SystemApi {
public:
    virtual ~SystemApi() = default;
    virtual std::optional<OsVersionInfo> GetVersionEx() = 0;
    // Nothing when the library's version query fails.
    virtual std::optional<DllVersionInfo> DllGetVersion() = 0;
    virtual ProcessorInfo GetSystemInfo() = 0;
    // rootPath is a drive letter followed by ":\"; nothing when there is no such drive.
    virtual std::optional<DiskSpace> GetDiskFreeSpaceEx(const std::string& rootPath) = 0;
    // NtQuerySystemInformation, the three classes the processor load is measured with; each
    // gives nothing when the query fails. Times are in units of 100 ns.
    // Basic information: the number of processors.
    virtual std::optional<std::uint32_t> NtQueryProcessorCount() = 0;
    // Time of day: the current time.
    virtual std::optional<std::uint64_t> NtQuerySystemTime() = 0;
    // Performance information: the processors' idle time, summed over all of them.
    virtual std::optional<std::uint64_t> NtQueryIdleTime() = 0;
    // GetWindowsDirectory: the system's folder; empty when the call fails.
    virtual std::string GetWindowsDirectory() = 0;
    // GetWindowRect of GetDesktopWindow.
    virtual Rect GetDesktopWindowRect() = 0;
    // The separator of the system's file paths: '\' on Windows, '/' on the Linux host.
    virtual char PathSeparator() const = 0;
    // The folder that holds the executable, without a trailing separator.
    virtual std::string ApplicationFolder() = 0;
    // The help document beside the executable. The Linux host ships it as HTML, which every
    // desktop can open.
    virtual std::string HelpDocumentName() const { return "Vadariza.chm"; }
};

} // namespace quenvary::platform
