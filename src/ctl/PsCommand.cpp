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
#include <sstream>
#include <unordered_map>

namespace quenvary::ctl {

namespace {

enum class Format { Text, Json, Tsv };

struct PsLine {
    process::ProcessRow row;
    std::optional<process::FileDetails> details;
};

// A figure of the list as JSON: a number where the cell holds one, else null (a process the
// snapshot did not list has no thread count).
std::string JsonFigure(const std::string& cell) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || error != std::errc() || end != cell.data() + cell.size())
        return "null";
    return cell;
}

std::vector<std::string> Cells(const PsLine& line) {
    std::vector<std::string> cells = {line.row.name, line.row.workingSetKb, line.row.id, line.row.threads,
                                      line.row.path};
    if (line.details) {
        const process::FileVersionRecord& record = line.details->record;
        cells.insert(cells.end(),
                     {process::SizeLine(*line.details), record.FileVersion, record.FileDescription, record.CompanyName});
    }
    return cells;
}

// Where a row's name comes from: its program, or the kernel (which the process sets itself).
const char* NameFrom(const process::ProcessRow& row, bool windowsMachine) {
    return process::NamedByKernel(row, windowsMachine) ? "\"kernel\"" : "\"program\"";
}

void WriteJson(const std::vector<PsLine>& lines, bool windowsMachine, CtlIo& io) {
    io.out << "{\"processes\":[";
    bool first = true;
    for (const PsLine& line : lines) {
        io.out << (first ? "\n" : ",\n") << "{\"name\":" << JsonString(line.row.name)
               << ",\"nameFrom\":" << NameFrom(line.row, windowsMachine)
               << ",\"workingSetKb\":" << JsonFigure(line.row.workingSetKb)
               << ",\"pid\":" << JsonFigure(line.row.id) << ",\"threads\":" << JsonFigure(line.row.threads)
               << ",\"path\":" << JsonString(line.row.path);
        if (line.details) {
            const process::FileDetails& d = *line.details;
            io.out << ",\"size\":" << (d.size ? std::to_string(*d.size) : std::string("null"))
                   << ",\"sizeText\":" << JsonString(process::SizeLine(d))
                   << ",\"version\":" << JsonString(d.record.FileVersion)
                   << ",\"description\":" << JsonString(d.record.FileDescription)
                   << ",\"company\":" << JsonString(d.record.CompanyName);
        }
        io.out << '}';
        first = false;
    }
    io.out << (first ? "" : "\n") << "]}\n";
}

const std::vector<std::string>& Headers(bool details, Format format) {
    static const std::vector<std::string> text = {"NAME", "KB", "PID", "THREADS", "PATH"};
    static const std::vector<std::string> textDetails = {"NAME",    "KB",   "PID",         "THREADS", "PATH",
                                                         "SIZE",    "VERSION", "DESCRIPTION", "COMPANY"};
    static const std::vector<std::string> tsv = {"name", "workingSetKb", "pid", "threads", "path"};
    static const std::vector<std::string> tsvDetails = {"name", "workingSetKb", "pid",         "threads", "path",
                                                        "size", "version",      "description", "company"};
    if (format == Format::Tsv)
        return details ? tsvDetails : tsv;
    return details ? textDetails : text;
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

std::optional<process::ProcessRows> PsRows(platform::CorePlatform& platform, int sortColumn, std::string& problem) {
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
    return process::RowsOf(model);
}

int RunPs(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    const CtlArgs parsed = ParseCtlArgs(args, {"--details", "--json", "--tsv"}, {"--sort"});
    if (!parsed.error.empty())
        return Fail(io, "ps: " + parsed.error, kExitUsage);
    if (!parsed.operands.empty())
        return Fail(io, "ps: unexpected argument \"" + parsed.operands.front() + "\"", kExitUsage);
    if (parsed.Has("--json") && parsed.Has("--tsv"))
        return Fail(io, "ps: --json and --tsv cannot be given together", kExitUsage);
    int sortColumn = 1;
    if (const auto sort = parsed.Value("--sort")) {
        const auto column = PsSortColumn(*sort);
        if (!column)
            return Fail(io, "ps: cannot sort by \"" + *sort + "\"; use name, memory, pid, threads or path",
                        kExitUsage);
        sortColumn = *column;
    }
    const Format format = parsed.Has("--json") ? Format::Json : parsed.Has("--tsv") ? Format::Tsv : Format::Text;
    const bool details = parsed.Has("--details");

    std::string problem;
    const auto rows = PsRows(platform, sortColumn, problem);
    if (!rows)
        return Fail(io, "ps: " + problem);

    std::vector<PsLine> lines;
    lines.reserve(rows->size());
    // A file's details depend on its path alone: many processes run one program, and each of its
    // rows is told the file's details as they were read for the first.
    std::unordered_map<std::string, process::FileDetails> detailsOfPath;
    for (const process::ProcessRow& row : *rows) {
        PsLine line{row, std::nullopt};
        if (details) {
            std::uint32_t id = 0;
            std::from_chars(row.id.data(), row.id.data() + row.id.size(), id);
            const auto known = row.path.empty() ? detailsOfPath.end() : detailsOfPath.find(row.path);
            line.details = known != detailsOfPath.end()
                               ? known->second
                               : process::ReadFileDetails(platform.files(), platform.processes(), row.path, id);
            if (!row.path.empty())
                detailsOfPath.emplace(row.path, *line.details);
        }
        lines.push_back(std::move(line));
    }

    if (format == Format::Json) {
        WriteJson(lines, platform.system().PathSeparator() == '\\', io);
        return kExitOk;
    }
    std::vector<std::vector<std::string>> table;
    table.reserve(lines.size());
    for (const PsLine& line : lines)
        table.push_back(Cells(line));
    if (format == Format::Tsv)
        WriteTsv(Headers(details, format), table, io);
    else
        WriteTextTable(Headers(details, format), table, {false, true, true, true, false, false, false, false, false},
                       io);
    return kExitOk;
}

} // namespace quenvary::ctl
