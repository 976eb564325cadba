// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ApplicationTotals.h"

#include "process/ByteUnits.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace quenvary::process {

namespace {

// Works out what each application costs across its processes and words it for a row's tool tip.
// ReadProcessCosts and ReadRowApplication name the application of each process first; CostsOf then
// reads the memories in one batch and joins them to the names by index. TotalsByApplication groups
// the costs by exact application name and sums them through this function, where a figure that was
// not read goes to its own unread count. ApplicationTipLines formats the result for one row.
// Nothing is kept between calls.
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
    // The sum stays empty until a first measured process turns it into a number, so an unmeasured
    // application differs from an idle one at 0.
    if (process.cpuPercent)
        total.cpuPercent = total.cpuPercent.value_or(0) + *process.cpuPercent;
    else
        ++total.cpuUnread;
}

std::vector<ProcessCost> CostsOf(const ProcessRecords& records, const std::vector<std::string>& applications,
                                 platform::ProcessFiguresApi& figures,
                                 const std::vector<std::optional<double>>& cpu) {
    std::vector<std::uint32_t> ids;
    ids.reserve(records.size());
    for (const ProcessRecord& record : records)
        ids.push_back(record.id);
    const std::vector<platform::ProcessMemory> memories = figures.ReadProcessMemories(ids);
    std::vector<ProcessCost> costs;
    costs.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ProcessRecord& r = records[i];
        // applications is indexed without a check and must hold one entry per record, while
        // memories and cpu may be shorter. With the empty cpu that ReadRowApplication passes, each
        // process gets no share and is later counted in cpuUnread.
        costs.push_back({r.id, applications[i], r.threads.value_or(0), r.workingSetBytes,
                         i < memories.size() ? memories[i] : platform::ProcessMemory{},
                         i < cpu.size() ? cpu[i] : std::nullopt});
    }
    return costs;
}

// The figures are compared with b on the left, for descending order, and the names with a on the
// left, for ascending. With pss 50 on both sides and working sets of 80 for a and 70 for b, (50,
// 70) < (50, 80) puts a first.
bool Larger(const ApplicationTotal& a, const ApplicationTotal& b) {
    return std::tie(b.memory.pss, b.workingSet, a.application) <
           std::tie(a.memory.pss, a.workingSet, b.application);
}

} // namespace

std::string ApplicationName(const ProcessRecord& record, const platform::ProcessApplication& read,
                            const ProcessRecords& records) {
    if (read.application)
        return read.application->name;
    if (record.nameFrom == NameOrigin::WineProgram && !read.winePrefix.empty())
        return "Wine prefix " + read.winePrefix;
    // Leader 0 is skipped without a search. A leader that is absent from records or has no name
    // falls through to "other".
    if (read.sessionLeader != 0)
        for (const ProcessRecord& leader : records)
            if (leader.id == read.sessionLeader && !leader.name.empty())
                return leader.name;
    return "other";
}

std::vector<ProcessCost> ReadProcessCosts(const ProcessRecords& records, platform::ProcessFiguresApi& figures,
                                          const std::vector<std::optional<double>>& cpu) {
    std::vector<std::string> applications;
    applications.reserve(records.size());
    for (const ProcessRecord& record : records)
        applications.push_back(ApplicationName(record, figures.ReadProcessApplication(record.id), records));
    return CostsOf(records, applications, figures, cpu);
}

RowApplication ReadRowApplication(const ProcessRecord& row, const ProcessRecords& records,
                                  platform::ProcessFiguresApi& figures) {
    const std::string application = ApplicationName(row, figures.ReadProcessApplication(row.id), records);
    // The row goes in first, so members is never empty and costs.front() below is the row's own
    // memory. The loop passes over its identifier in records, or it would be counted twice.
    ProcessRecords members{row};
    for (const ProcessRecord& record : records)
        if (record.id != row.id &&
            ApplicationName(record, figures.ReadProcessApplication(record.id), records) == application)
            members.push_back(record);
    const std::vector<ProcessCost> costs =
        CostsOf(members, std::vector<std::string>(members.size(), application), figures, {});
    // All members carry the same application name, so there is exactly one total to take.
    return {costs.front().memory, TotalsByApplication(costs).front()};
}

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
    // Names are unique after the grouping, so Larger never finds two totals equal and the order
    // does not depend on how the sort treats ties.
    std::sort(totals.begin(), totals.end(), Larger);
    return totals;
}

namespace {

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Mb(std::uint64_t bytes) {
    return std::to_string(MegabytesOf(bytes)) + " MB";
}

std::string FreedLine(const platform::ProcessMemory& memory) {
    switch (memory.read) {
    case platform::FigureRead::Read:
        return "Ending it frees about " + Mb(memory.figures.uss);
    case platform::FigureRead::NotReadable:
        return "Ending it frees: not readable";
    case platform::FigureRead::Ended:
        return "Ending it frees: it has ended";
    case platform::FigureRead::NoAnswer:
        break;
    }
    return "Ending it frees: the system did not answer";
}

} // namespace

std::vector<std::string> ApplicationTipLines(const RowApplication& row) {
    const ApplicationTotal& total = row.total;
    std::string memory = "Its memory: " + Mb(total.workingSet) + " working set, " + Mb(total.memory.pss) +
                         " proportional, " + Mb(total.memory.uss) + " unique";
    // The process count in the first line covers all pids, but these sums only the memories read:
    // with 3 processes and one unread, they cover 2 and the note says "1 process not read".
    if (total.memoryUnread != 0)
        memory += " (" + Count(total.memoryUnread, "process", "processes") + " not read)";
    return {"Application: " + total.application + ", " + Count(total.pids.size(), "process", "processes") +
                ", " + Count(total.threads, "thread", "threads"),
            memory, FreedLine(row.memory)};
}

} // namespace quenvary::process
