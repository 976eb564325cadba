// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ApplicationTotals.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace quenvary::process {

namespace {

void Add(ApplicationTotal& total, const ProcessCost& process) {
    total.pids.push_back(process.pid);
    total.threads += process.threads;
    if (process.workingSet)
        total.workingSet += *process.workingSet;
    else
        ++total.workingSetUnread;
    if (process.memory.read == platform::FigureRead::Read) {
        total.memory.pss += process.memory.figures.pss;
        total.memory.uss += process.memory.figures.uss;
        total.memory.swap += process.memory.figures.swap;
    } else {
        ++total.memoryUnread;
    }
    if (process.cpuPercent)
        total.cpuPercent = total.cpuPercent.value_or(0) + *process.cpuPercent;
    else
        ++total.cpuUnread;
}

bool Larger(const ApplicationTotal& a, const ApplicationTotal& b) {
    return std::tie(b.memory.pss, b.workingSet, a.application) <
           std::tie(a.memory.pss, a.workingSet, b.application);
}

} // namespace

std::vector<ApplicationTotal> TotalsByApplication(const std::vector<ProcessCost>& processes) {
    std::map<std::string, ApplicationTotal> byName;
    for (const ProcessCost& process : processes) {
        ApplicationTotal& total = byName[process.application];
        total.application = process.application;
        Add(total, process);
    }
    std::vector<ApplicationTotal> totals;
    totals.reserve(byName.size());
    for (auto& [name, total] : byName) {
        std::sort(total.pids.begin(), total.pids.end());
        totals.push_back(std::move(total));
    }
    std::sort(totals.begin(), totals.end(), Larger);
    return totals;
}

} // namespace quenvary::process
