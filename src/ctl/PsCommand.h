// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ctl/CtlIo.h"
#include "platform/CorePlatform.h"
#include "process/FileDetails.h"
#include "process/ProcessRow.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvary::ctl {

inline constexpr std::string_view kPsSynopsis = "ps [--details] [--json | --tsv] [--sort COLUMN]";
inline constexpr std::string_view kPsSummary = "list the running processes as the window's process list shows them";
inline constexpr std::string_view kPsHelp =
    "One row per process: its name, working set in KB, PID, thread count and path, in the\n"
    "window's order (by name) and with its figures. A Windows program run by Wine is named by its\n"
    ".exe where the window names it so.\n\n"
    "Options:\n"
    "  --details        add each file's size, version, description and company (the package's\n"
    "                   maintainer for a program the package database knows)\n"
    "  --json           one JSON document: {\"processes\": [{...}, ...]}\n"
    "  --tsv            tab-separated values with a header line; tab, newline, carriage return\n"
    "                   and backslash inside a field are written \\t, \\n, \\r and \\\\\n"
    "  --sort COLUMN    name (the default), memory, pid, threads or path, in ascending order,\n"
    "                   compared as the window's column headers compare them\n";

int RunPs(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);

// The list's column position (1 name ... 5 path) of a --sort name; nothing for an unknown name.
std::optional<int> PsSortColumn(std::string_view name);

// The window's rows of the machine's processes, sorted by the column as its header sorts them.
// Nothing when the machine's system cannot be read or is one the window refuses; why is in
// problem.
std::optional<process::ProcessRows> PsRows(platform::CorePlatform& platform, int sortColumn, std::string& problem);

} // namespace quenvary::ctl
