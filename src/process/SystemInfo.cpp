// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/SystemInfo.h"

#include "process/ByteUnits.h"
#include "process/WindowsNaming.h"

namespace quenvary::process {

// Takes a single snapshot of the machine and turns it into finished texts and KB figures, so the
// getters only return stored values. The Windows and processor names come from the platform's
// record when it carries them, and otherwise from the naming tables.
cSystemInfo::cSystemInfo(platform::CorePlatform& platform) {
    platform::SystemApi& system = platform.system();

    // A failed version query leaves the numbers 0.
    const platform::OsVersionInfo version = system.GetVersionEx().value_or(platform::OsVersionInfo{});
    // The blank at the end belongs to the name, as in "Windows XP ", because the log puts "["
    // straight after it.
    winName_ =
        version.osName ? *version.osName + " " : WinNameFor(version.majorVersion, version.minorVersion);
    winVersion_ = WinVersionText(version.majorVersion, version.minorVersion, version.buildNumber);

    const platform::ProcessorInfo processor = system.GetSystemInfo();
    cpuVersion_ = processor.processorName ? *processor.processorName : CpuNameFor(processor.processorType);

    const platform::MemoryStatus memory = platform.memory().GlobalMemoryStatus();
    memoryTotal_ = KilobytesOf(memory.totalPhys);
    memoryFree_ = KilobytesOf(memory.availPhys);
    virtualMemoryTotal_ = KilobytesOf(memory.totalVirtual);
    virtualMemoryFree_ = KilobytesOf(memory.availVirtual);

    ieVersion_ = IEVersionText(system.DllGetVersion());
}

} // namespace quenvary::process
