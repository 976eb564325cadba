// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each application costs in total across its processes.
#include "platform/ProcessFiguresApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenvary::process {

// One process's figures, as far as they were read.
struct ProcessCost {
    std::uint32_t pid = 0;
    // The application the process belongs to, as the caller names it (a unit's application, a
    // Wine prefix, the session's leader program, "other"): one name for each application.
    std::string application;
    std::uint32_t threads = 0;
    std::optional<std::uint64_t> workingSet; // nothing: not read
    platform::ProcessMemory memory;
    std::optional<double> cpuPercent; // 100 = one processor fully used; nothing: not measured
};

// The sums of an application's processes. A figure that could not be read for a process is
// counted in its "unread" count and left out of the sum, never added as 0.
struct ApplicationTotal {
    std::string application;
    std::vector<std::uint32_t> pids; // ascending
    std::uint64_t threads = 0;
    std::uint64_t workingSet = 0;
    std::uint32_t workingSetUnread = 0;
    platform::MemoryFigures memory;   // pss, uss and swap of the processes whose memory was read
    std::uint32_t memoryUnread = 0;   // not readable, not answering, or ended before the read
    std::optional<double> cpuPercent; // nothing when no process of it was measured
    std::uint32_t cpuUnread = 0;
};

// One total per application, largest first: by proportional memory, then by working set, then
// by name.
std::vector<ApplicationTotal> TotalsByApplication(const std::vector<ProcessCost>& processes);

} // namespace quenvary::process
