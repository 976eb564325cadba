// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the host reads from /proc: vmstat, pressure, status (read in one pass for the process
// list, and by key elsewhere, with the process's own name escaped in it), stat, the system's stat,
// meminfo, cpuinfo, os-release and the kernel release. The one-pass reading of status must agree
// with the reading by key.
#include "platform/host/ProcText.h"
#include "platform/host/VmText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quenvary::platform::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const StatusFigures status = ParseStatus(text);
    if (status.tgid != NumberField(text, "Tgid") || status.ppid != NumberField(text, "PPid") ||
        status.threads != NumberField(text, "Threads") || status.vmRss != KilobyteField(text, "VmRSS") ||
        status.kthread != NumberField(text, "Kthread"))
        std::abort();
    // The name lies inside the text and unescapes to no more than it holds.
    if (status.name) {
        if (status.name->data() < text.data() ||
            status.name->data() + status.name->size() > text.data() + text.size() ||
            UnescapeStatusName(*status.name).size() > status.name->size())
            std::abort();
    }
    (void)FirstNumber(text);
    if (const auto stat = ParseStat(text)) {
        // The name lies inside the text.
        if (stat->comm.data() < text.data() ||
            stat->comm.data() + stat->comm.size() > text.data() + text.size())
            std::abort();
    }
    // At 100 ticks a second the idle time converts exactly, or not at all.
    if (const auto idle = ProcStatIdleTicks(text)) {
        if (const auto ticks = TicksIn100ns(*idle, 100); ticks && *ticks / 100000 != *idle)
            std::abort();
    }
    (void)ParseVmstat(text, 4096);
    // A pressure is a share of time, or nothing.
    if (const auto stall = PressureFullAvg10(text); stall && !(*stall >= 0 && *stall <= 100))
        std::abort();
    (void)ParseMeminfo(text);
    (void)ParseKernelRelease(text);
    (void)OsReleaseName(text);
    (void)CpuModelName(text);
    return 0;
}
