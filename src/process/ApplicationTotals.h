// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each application costs in total across its processes.
#include "platform/ProcessFiguresApi.h"
#include "process/ProcessRecord.h"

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

// The name of the application record belongs to, as read says it: its unit's application;
// else, for a process Wine runs, "Wine prefix PATH"; else the program of its session's leader
// (looked up among records); else "other".
std::string ApplicationName(const ProcessRecord& record, const platform::ProcessApplication& read,
                            const ProcessRecords& records);

// The costs of records, in their order: each one's application read and named, its memory read
// in one batch. cpu holds each record's processor share, or is empty where none was measured.
std::vector<ProcessCost> ReadProcessCosts(const ProcessRecords& records, platform::ProcessFiguresApi& figures,
                                          const std::vector<std::optional<double>>& cpu = {});

// What a row of the window says of its process beside the list's cells: its own memory and the
// totals of its application.
struct RowApplication {
    platform::ProcessMemory memory;
    ApplicationTotal total;
};

// The row's application and its totals, over the processes of records that belong to the same
// one; memory is read only for those. Reads files: never on the window's thread.
RowApplication ReadRowApplication(const ProcessRecord& row, const ProcessRecords& records,
                                  platform::ProcessFiguresApi& figures);

// The lines a row's tool tip gives of its application: its name and totals, and what ending the
// row's process gives back ("Ending it frees about N MB", its unique memory).
std::vector<std::string> ApplicationTipLines(const RowApplication& row);

} // namespace quenvary::process
