// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ctl/CtlIo.h"
#include "platform/CorePlatform.h"
#include "process/FileDetails.h"
#include "process/ProcessRecord.h"
#include "process/ProcessRow.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvary::ctl {

inline constexpr std::string_view kPsSynopsis =
    "ps [--details] [--memory | --by-app] [--sample SECONDS] [--json | --tsv] [--sort COLUMN] | ps --names";
inline constexpr std::string_view kPsSummary =
    "list the running processes as the window's process list shows them";
inline constexpr std::string_view kPsHelp =
    "One row per process: its name, working set in KB, PID, thread count, processor share and\n"
    "path, in the window's order (by name) and with its figures. A Windows program run by Wine is\n"
    "named by its .exe where the window names it so. A program whose file was deleted since it\n"
    "started is named by its name without the \" (deleted)\" mark other tools show.\n\n"
    "The processor share (CPU) counts as top counts it: 100 is one processor busy all the time.\n"
    "Without --sample it is the average over the process's life, as ps -o %cpu gives it.\n\n"
    "Options:\n"
    "  --details        add each file's size, version, description and company (the package's\n"
    "                   maintainer for a program the package database knows)\n"
    "  --memory         add the memory each process really holds: PSS (proportional: each\n"
    "                   shared page split among the processes that map it), USS (unique: what\n"
    "                   ending it gives back) and SWAP, in KB; \"not readable\" where the system\n"
    "                   does not show them (another user's process), never 0\n"
    "  --by-app         one row per application (its desktop entry, Flatpak, snap, container or\n"
    "                   service; else its Wine prefix, its session's leader program, or \"other\"):\n"
    "                   processes, threads, working set, PSS, USS, swap and processor share,\n"
    "                   largest first; UNREAD counts processes whose memory was not readable;\n"
    "                   takes neither --details nor --sort\n"
    "  --sample SECONDS measure the processor share over this many seconds (0.1 to 60)\n"
    "  --names          only the program names, one per line, each once, as `end` takes them\n"
    "  --json           one JSON document: {\"processes\": [{...}, ...]}; figures are numbers\n"
    "                   (cpu with its fraction, size, pss, uss and swap in bytes), null where\n"
    "                   unknown, and memoryRead says why; with --by-app {\"applications\": [...]},\n"
    "                   each with its processes nested\n"
    "  --tsv            tab-separated values with a header line; figures are bare numbers (cpu\n"
    "                   rounded, sizes and memory in bytes, empty where unknown); tab, newline, carriage "
    "return and backslash\n"
    "                   inside a field are written \\t, \\n, \\r and \\\\\n"
    "  --sort COLUMN    name (the default), memory, pid, threads or path, in ascending order,\n"
    "                   compared as the window's column headers compare them\n";

int RunPs(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);

// The list's column position (1 name ... 5 path) of a --sort name; nothing for an unknown name.
std::optional<int> PsSortColumn(std::string_view name);

// A process as ps lists it: its record, and the cells the window's list shows for it.
struct PsRow {
    process::ProcessRecord record;
    process::ProcessRow cells;
};

// The machine's processes in the window's rows, sorted by the column as its header sorts them.
// Nothing when the machine's system cannot be read or is one the window refuses; why is in
// problem.
std::optional<std::vector<PsRow>> PsRows(platform::CorePlatform& platform, int sortColumn,
                                         std::string& problem);

// The processor share of each row in percent: over the process's life, or, given a sample
// length, measured over that many milliseconds from the enumeration's reading (waited for on
// the platform's clock). Nothing for a row whose times cannot be read or whose identifier
// passed to another process meanwhile.
std::vector<std::optional<double>> ProcessorShares(const std::vector<PsRow>& rows,
                                                   platform::CorePlatform& platform,
                                                   std::optional<std::uint32_t> sampleMs);

} // namespace quenvary::ctl
