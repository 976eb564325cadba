// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/PsCommand.h"

#include "ctl/CtlArgs.h"
#include "ctl/CtlDialogs.h"
#include "ctl/TextTable.h"
#include "process/ClsSysInfo.h"
#include "process/ListViewSorter.h"
#include "process/ProcessList.h"
#include "registry/RegistryAccess.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <unordered_map>

namespace quenvary::ctl {

namespace {

enum class Format { Text, Json, Tsv };

struct PsLine {
    const PsRow* row = nullptr;
    std::optional<double> cpu;
    std::optional<process::FileDetails> details;
};

template <typename Number> std::string JsonNumber(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

// A share with one decimal, as ps gives it.
std::string JsonShare(const std::optional<double>& share) {
    if (!share)
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *share);
    return text;
}

std::string RoundedShare(const std::optional<double>& share) {
    return share ? std::to_string(std::llround(*share)) : std::string();
}

std::string SizeNumber(const process::FileDetails& details) {
    return details.size ? std::to_string(*details.size) : std::string();
}

std::vector<std::string> Cells(const PsLine& line, Format format) {
    const process::ProcessRow& c = line.row->cells;
    std::vector<std::string> cells = {c.name,    c.workingSetKb,         c.id,
                                      c.threads, RoundedShare(line.cpu), c.path};
    if (line.details) {
        const process::FileVersionRecord& record = line.details->record;
        // A table for programs carries the number; one for people the frame's words.
        cells.insert(cells.end(),
                     {format == Format::Tsv ? SizeNumber(*line.details) : process::SizeLine(*line.details),
                      record.FileVersion, record.FileDescription, record.CompanyName});
    }
    return cells;
}

const char* NameFrom(const process::ProcessRecord& record) {
    switch (record.nameFrom) {
    case process::NameOrigin::Kernel:
        return "\"kernel\"";
    case process::NameOrigin::WineProgram:
        return "\"wine\"";
    default:
        return "\"program\"";
    }
}

std::optional<std::int64_t> WorkingSetKb(const process::ProcessRecord& record) {
    if (!record.workingSetBytes)
        return std::nullopt;
    return static_cast<std::int64_t>(*record.workingSetBytes / 1024);
}

// The pid is 0, as the window's list shows it, for a process that ended before the snapshot.
void WriteJsonLine(const PsLine& line, CtlIo& io) {
    const process::ProcessRecord& r = line.row->record;
    io.out << "{\"name\":" << JsonString(r.name) << ",\"nameFrom\":" << NameFrom(r)
           << ",\"workingSetKb\":" << JsonNumber(WorkingSetKb(r)) << ",\"pid\":" << (r.threads ? r.id : 0)
           << ",\"threads\":" << JsonNumber(r.threads) << ",\"parent\":" << JsonNumber(r.parent)
           << ",\"cpu\":" << JsonShare(line.cpu) << ",\"owner\":" << JsonString(r.owner)
           << ",\"path\":" << JsonString(line.row->cells.path)
           << ",\"fileDeleted\":" << (r.fileDeleted ? "true" : "false");
    if (line.details) {
        const process::FileDetails& d = *line.details;
        io.out << ",\"size\":" << JsonNumber(d.size) << ",\"sizeText\":" << JsonString(process::SizeLine(d))
               << ",\"version\":" << JsonString(d.record.FileVersion)
               << ",\"description\":" << JsonString(d.record.FileDescription)
               << ",\"company\":" << JsonString(d.record.CompanyName);
    }
    io.out << '}';
}

void WriteJson(const std::vector<PsLine>& lines, CtlIo& io) {
    io.out << "{\"processes\":[";
    bool first = true;
    for (const PsLine& line : lines) {
        io.out << (first ? "\n" : ",\n");
        WriteJsonLine(line, io);
        first = false;
    }
    io.out << (first ? "" : "\n") << "]}\n";
}

const std::vector<std::string>& Headers(bool details, Format format) {
    static const std::vector<std::string> text = {"NAME", "KB", "PID", "THREADS", "CPU", "PATH"};
    static const std::vector<std::string> textDetails = {"NAME", "KB",   "PID",     "THREADS",     "CPU",
                                                         "PATH", "SIZE", "VERSION", "DESCRIPTION", "COMPANY"};
    static const std::vector<std::string> tsv = {"name", "workingSetKb", "pid", "threads", "cpu", "path"};
    static const std::vector<std::string> tsvDetails = {
        "name", "workingSetKb", "pid", "threads", "cpu", "path", "size", "version", "description", "company"};
    if (format == Format::Tsv)
        return details ? tsvDetails : tsv;
    return details ? textDetails : text;
}

// The names `end` ends processes by, each once, in order: a process named by the kernel's name
// is not ended by its name. A name that would not stay one line is left out.
void WriteNames(const std::vector<PsRow>& rows, CtlIo& io) {
    std::set<std::string> names;
    for (const PsRow& row : rows)
        if (!row.record.NamedByKernel() && !row.record.name.empty() &&
            row.record.name.find_first_of("\r\n") == std::string::npos)
            names.insert(row.record.name);
    for (const std::string& name : names)
        io.out << name << '\n';
}

// --sample's seconds as milliseconds; nothing for anything but a number from 0.1 to 60.
std::optional<std::uint32_t> SampleMilliseconds(const std::string& text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(seconds >= 0.1) ||
        seconds > 60)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::llround(seconds * 1000));
}

} // namespace

std::optional<int> PsSortColumn(std::string_view name) {
    static const std::pair<std::string_view, int> kColumns[] = {
        {"name", 1}, {"memory", 2}, {"workingset", 2}, {"pid", 3}, {"threads", 4}, {"path", 5},
    };
    for (const auto& [column, position] : kColumns)
        if (column == name)
            return position;
    return std::nullopt;
}

std::optional<std::vector<PsRow>> PsRows(platform::CorePlatform& platform, int sortColumn,
                                         std::string& problem) {
    bool refused = false;
    process::clsSysInfo sysInfo(platform, [&](const std::string&) { refused = true; });
    if (!sysInfo.Initialise()) {
        problem = "cannot read the system's version";
        return std::nullopt;
    }
    if (refused) {
        problem = "the process list does not run on a Windows 95, 98 or ME machine";
        return std::nullopt;
    }
    // The list reads its system root from the registry; reading asks no question.
    std::ostringstream none;
    std::istringstream nothing;
    CtlIo quiet{none, none, nothing};
    CtlDialogs dialogs(quiet);
    registry::RegistryAccess registry(platform.registry(), dialogs, platform.files(), "quenvaryctl");
    process::ProcessList list(platform, sysInfo, registry);

    // Initialise has just enumerated the processes; the rows come from that enumeration, so each
    // process is read once.
    process::ListModel model;
    process::FillProcessModel(model, list.RebuildRows(process::ProcessList::Enumeration::Last));
    process::ListViewSorter sorter;
    sorter.Initialise(model);
    sorter.SortColumnContent(sortColumn);
    std::vector<PsRow> rows;
    rows.reserve(model.items.size());
    const process::ProcessRows cells = process::RowsOf(model);
    for (std::size_t i = 0; i < model.items.size(); ++i)
        if (const process::ProcessRecord* record = process::RecordOfItem(model.items[i], list.records()))
            rows.push_back({*record, cells[i]});
    return rows;
}

std::vector<std::optional<double>> ProcessorShares(std::vector<PsRow>& rows, platform::CorePlatform& platform,
                                                   std::optional<std::uint32_t> sampleMs) {
    std::vector<std::optional<double>> shares(rows.size());
    for (PsRow& row : rows)
        row.record.times = platform.processes().ProcessTimesOf(row.record.id);
    if (sampleMs)
        platform.clock().Sleep(*sampleMs);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& first = rows[i].record.times;
        if (!first)
            continue;
        if (!sampleMs) {
            shares[i] = process::LifetimeProcessorShare(*first);
        } else if (const auto now = platform.processes().ProcessTimesOf(rows[i].record.id)) {
            shares[i] = process::ProcessorShare(*first, *now);
        }
    }
    return shares;
}

int RunPs(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    const CtlArgs parsed =
        ParseCtlArgs(args, {"--details", "--json", "--tsv", "--names"}, {"--sort", "--sample"});
    if (!parsed.error.empty())
        return Fail(io, "ps: " + parsed.error, kExitUsage);
    if (!parsed.operands.empty())
        return Fail(io, "ps: unexpected argument \"" + parsed.operands.front() + "\"", kExitUsage);
    if (parsed.Has("--json") && parsed.Has("--tsv"))
        return Fail(io, "ps: --json and --tsv cannot be given together", kExitUsage);
    const bool names = parsed.Has("--names");
    if (names && parsed.switches.size() + parsed.values.size() > 1)
        return Fail(io, "ps: --names is given alone", kExitUsage);
    int sortColumn = 1;
    if (const auto sort = parsed.Value("--sort")) {
        const auto column = PsSortColumn(*sort);
        if (!column)
            return Fail(io, "ps: cannot sort by \"" + *sort + "\"; use name, memory, pid, threads or path",
                        kExitUsage);
        sortColumn = *column;
    }
    std::optional<std::uint32_t> sampleMs;
    if (const auto sample = parsed.Value("--sample")) {
        sampleMs = SampleMilliseconds(*sample);
        if (!sampleMs)
            return Fail(io, "ps: --sample takes seconds from 0.1 to 60, not \"" + *sample + "\"", kExitUsage);
    }
    const Format format = parsed.Has("--json")  ? Format::Json
                          : parsed.Has("--tsv") ? Format::Tsv
                                                : Format::Text;
    const bool details = parsed.Has("--details");

    std::string problem;
    auto rows = PsRows(platform, sortColumn, problem);
    if (!rows)
        return Fail(io, "ps: " + problem);
    if (names) {
        WriteNames(*rows, io);
        return kExitOk;
    }

    const std::vector<std::optional<double>> shares = ProcessorShares(*rows, platform, sampleMs);
    std::vector<PsLine> lines;
    lines.reserve(rows->size());
    // A file's details depend on its path alone: many processes run one program, and each of its
    // rows is told the file's details as they were read for the first.
    std::unordered_map<std::string, process::FileDetails> detailsOfPath;
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const process::ProcessRecord& record = (*rows)[i].record;
        PsLine line{&(*rows)[i], shares[i], std::nullopt};
        if (details) {
            const bool shared = !record.path.empty() && !record.fileDeleted;
            const auto known = shared ? detailsOfPath.find(record.path) : detailsOfPath.end();
            line.details = known != detailsOfPath.end()
                               ? known->second
                               : process::ReadFileDetails(platform.files(), platform.processes(), record);
            if (shared)
                detailsOfPath.emplace(record.path, *line.details);
        }
        lines.push_back(std::move(line));
    }

    if (format == Format::Json) {
        WriteJson(lines, io);
        return kExitOk;
    }
    std::vector<std::vector<std::string>> table;
    table.reserve(lines.size());
    for (const PsLine& line : lines)
        table.push_back(Cells(line, format));
    if (format == Format::Tsv)
        WriteTsv(Headers(details, format), table, io);
    else
        WriteTextTable(Headers(details, format), table,
                       {false, true, true, true, true, false, false, false, false, false}, io);
    return kExitOk;
}

} // namespace quenvary::ctl
