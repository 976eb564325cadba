// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CorePlatform.h"

#include <cstdint>
#include <string>

namespace quenvary::process {

// The machine in words, gathered once when the object is made: the scan log writes its
// Windows name, Windows version and Internet Explorer version into the log header.
// Memory figures are in KB and 64-bit, so they stay right on machines with many gigabytes.
class cSystemInfo {
public:
    explicit cSystemInfo(platform::CorePlatform& platform);

    const std::string& WinName() const { return winName_; }
    const std::string& WinVersion() const { return winVersion_; }
    const std::string& CPUVersion() const { return cpuVersion_; }
    const std::string& IEVersion() const { return ieVersion_; }
    std::int64_t MemoryTotal() const { return memoryTotal_; }
    std::int64_t MemoryFree() const { return memoryFree_; }
    std::int64_t VirtualMemoryTotal() const { return virtualMemoryTotal_; }
    std::int64_t VirtualMemoryFree() const { return virtualMemoryFree_; }

private:
    std::string winName_;
    std::string winVersion_;
    std::string cpuVersion_;
    std::string ieVersion_;
    std::int64_t memoryTotal_ = 0;
    std::int64_t memoryFree_ = 0;
    std::int64_t virtualMemoryTotal_ = 0;
    std::int64_t virtualMemoryFree_ = 0;
};

} // namespace quenvary::process
