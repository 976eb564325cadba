// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace quenvary::process {

// One row of the process list as the list shows it: the cells' texts, in column order.
struct ProcessRow {
    std::string name;         // "Process Name"
    std::string workingSetKb; // "Memory usage Kb"
    std::string id;           // "ID"
    std::string threads;      // "Threads"
    std::string path;         // "Path"
};

// The rows in list order; position p of the list is index p - 1.
using ProcessRows = std::vector<ProcessRow>;

// True when the row's name is the kernel's short name for its process (Linux: comm, at most 15
// bytes, which the process sets itself), given where no program file could be verified for
// it. A Windows machine names every process by its program.
inline bool NamedByKernel(const ProcessRow& row, bool windowsMachine) {
    return !windowsMachine && row.path.empty() && !row.name.empty();
}

} // namespace quenvary::process
