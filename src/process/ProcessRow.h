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

} // namespace quenvary::process
