// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/PsCommand.h"

#include "ctl/CtlArgs.h"
#include "ctl/CtlDialogs.h"
#include "ctl/TextTable.h"
#include "process/ApplicationTotals.h"
#include "process/ByteUnits.h"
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

// Lists the machine's processes as an aligned table, tab-separated values or JSON. RunPs checks
// the command line, then PsRows enumerates and sorts, ProcessorShares works out a share for each
// row, and Lines joins the two with file details when asked. ReadMemory then adds memory per
// process, or ReadTotals adds it while summing by application. The writers take finished lines and
// do no reading of their own. Rows, shares and lines are matched by index, and each line points
// into the row vector, so that vector must stay alive and unchanged in size until the output is
// written.
enum class Format { Text, Json, Tsv };

// One row on its way to a writer. row is borrowed from the vector PsRows returned, so that vector
// must outlive the line and must not grow. Empty details or memory leave their columns or members
// out altogether, while an empty cpu still has its place and is written as blank or null.
struct PsLine {
    const PsRow* row = nullptr;
    std::optional<double> cpu;
    std::optional<process::FileDetails> details;
    std::optional<platform::ProcessMemory> memory; // with --memory only
};

// Why a memory figure is missing, in words; empty when it was read.
std::string MemoryWords(const platform::ProcessMemory& memory) {
    switch (memory.read) {
    case platform::FigureRead::Read:
        return {};
    case platform::FigureRead::NotReadable:
        return "not readable";
    case platform::FigureRead::Ended:
        return "ended";
    // NoAnswer leaves the switch for the shared ending. A value outside the four named ones ends
    // there too, so it cannot come back with the empty words that mean the figures were read.
    case platform::FigureRead::NoAnswer:
        break;
    }
    return "no answer";
}

// pss, uss and swap: bytes for a program, kilobytes for people; never 0 for a figure not read.
std::vector<std::string> MemoryCells(const platform::ProcessMemory& memory, Format format) {
    const std::string words = MemoryWords(memory);
    const auto cell = [&](std::uint64_t bytes) {
        // One reading covers all three figures, so an unread process has three blank cells in TSV,
        // where a word would spoil a column of numbers, and the reason three times in the text
        // table.
        if (!words.empty())
            return format == Format::Tsv ? std::string() : words;
        return std::to_string(
            format == Format::Tsv ? bytes : static_cast<std::uint64_t>(process::KilobytesOf(bytes)));
    };
    return {cell(memory.figures.pss), cell(memory.figures.uss), cell(memory.figures.swap)};
}

// Continues an object that WriteJsonLine has already opened, hence the leading comma. The three
// figures are numbers or null together. MemoryWords is empty for a successful reading, so the word
// "read" is put in its place here.
void WriteJsonMemory(const platform::ProcessMemory& memory, CtlIo& io) {
    const bool read = memory.read == platform::FigureRead::Read;
    const auto number = [&](std::uint64_t bytes) {
        return read ? std::to_string(bytes) : std::string("null");
    };
    io.out << ",\"pss\":" << number(memory.figures.pss) << ",\"uss\":" << number(memory.figures.uss)
           << ",\"swap\":" << number(memory.figures.swap)
           << ",\"memoryRead\":" << JsonString(read ? "read" : MemoryWords(memory));
}

// Suits whole numbers. std::to_string would write a double with six decimals, so shares go through
// JsonShare instead.
template <typename Number> std::string JsonNumber(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

// A share with one decimal, as ps gives it.
std::string JsonShare(const std::optional<double>& share) {
    if (!share)
        return "null";
    // A share of 12.34 becomes 12.3. snprintf is told the buffer's size, so a longer number would
    // be cut rather than written past the end.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *share);
    return text;
}

// Whole percent for the table and TSV. llround takes halves away from zero, so 12.5 gives 13, and
// 0.4 gives 0. An unknown share gives an empty cell, which keeps it apart from a measured 0.
std::string RoundedShare(const std::optional<double>& share) {
    return share ? std::to_string(std::llround(*share)) : std::string();
}

// The size in bytes, or an empty cell when it is unknown, so that a program reading the TSV does
// not take a missing size for an empty file.
std::string SizeNumber(const process::FileDetails& details) {
    return details.size ? std::to_string(*details.size) : std::string();
}

// Builds a row in the order Headers names the columns: the five fixed cells, memory, path, then
// details. Cells and titles meet by position alone, so a column added here must be added there
// too, and the right-aligned range in WriteProcesses adjusted.
std::vector<std::string> Cells(const PsLine& line, Format format) {
    const process::ProcessRow& c = line.row->cells;
    std::vector<std::string> cells = {c.name, c.workingSetKb, c.id, c.threads, RoundedShare(line.cpu)};
    // The loop keeps the vector returned by MemoryCells alive until it ends, so its strings can be
    // moved out instead of copied.
    if (line.memory)
        for (std::string& cell : MemoryCells(*line.memory, format))
            cells.push_back(std::move(cell));
    cells.push_back(c.path);
    if (line.details) {
        const process::FileVersionRecord& record = line.details->record;
        // A table for programs carries the number; one for people the frame's words.
        cells.insert(cells.end(),
                     {format == Format::Tsv ? SizeNumber(*line.details) : process::SizeLine(*line.details),
                      record.FileVersion, record.FileDescription, record.CompanyName});
    }
    return cells;
}

// The text comes back with its JSON quotes in place and must not go through JsonString again. An
// origin other than the two named here is reported as the program.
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

// Whole kilobytes, rounded down: 1536 bytes give 1. A working set that was not read stays empty
// and becomes null.
std::optional<std::int64_t> WorkingSetKb(const process::ProcessRecord& record) {
    if (!record.workingSetBytes)
        return std::nullopt;
    return static_cast<std::int64_t>(*record.workingSetBytes / 1024);
}

// The pid is 0, as the window's list shows it, for a process that ended before the snapshot.
void WriteJsonLine(const PsLine& line, CtlIo& io) {
    // The figures come from the raw record, so they stay numbers, and the path from the cells. A
    // missing thread count is the sign of an ended process: it turns the written pid into 0, while
    // record.id keeps the real number that WriteJsonTotal searches by.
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
    if (line.memory)
        WriteJsonMemory(*line.memory, io);
    io.out << '}';
}

void WriteJson(const std::vector<PsLine>& lines, CtlIo& io) {
    io.out << "{\"processes\":[";
    // The separator goes before each object but the first, because JSON allows no comma after the
    // last. If first is still true at the end the list was empty, and the brackets close on the
    // same line.
    bool first = true;
    for (const PsLine& line : lines) {
        io.out << (first ? "\n" : ",\n");
        WriteJsonLine(line, io);
        first = false;
    }
    io.out << (first ? "" : "\n") << "]}\n";
}

// The two flags must agree with what the lines hold, since Cells looks at the lines and not at the
// flags. With memory true and no memory in the lines, the path would stand under the PSS title.
std::vector<std::string> Headers(bool details, bool memory, Format format) {
    const bool tsv = format == Format::Tsv;
    std::vector<std::string> headers =
        tsv ? std::vector<std::string>{"name", "workingSetKb", "pid", "threads", "cpu"}
            : std::vector<std::string>{"NAME", "KB", "PID", "THREADS", "CPU"};
    // The element type is spelled out on both sides because the two arms of the conditional must
    // have one type, which bare braces cannot give.
    if (memory)
        headers.insert(headers.end(),
                       tsv ? std::initializer_list<std::string>{"pss", "uss", "swap"}
                           : std::initializer_list<std::string>{"PSS KB", "USS KB", "SWAP KB"});
    headers.push_back(tsv ? "path" : "PATH");
    if (details)
        headers.insert(headers.end(),
                       tsv ? std::initializer_list<std::string>{"size", "version", "description", "company"}
                           : std::initializer_list<std::string>{"SIZE", "VERSION", "DESCRIPTION", "COMPANY"});
    return headers;
}

// The names `end` ends processes by, each once, in order: a process named by the kernel's name
// is not ended by its name. A name that would not stay one line is left out.
void WriteNames(const std::vector<PsRow>& rows, CtlIo& io) {
    // The set provides both the order, by byte value, and the single mention: records named sh,
    // bash, sh print bash and then sh.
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
    // from_chars skips no leading blanks and reports where it stopped. Comparing that place with
    // the end of the text refuses "2s", although a number was read from it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The lower bound is a negated comparison so that "nan", which from_chars accepts and which
    // compares false with every number, is refused as well. "inf" is stopped by the upper bound.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(seconds >= 0.1) ||
        seconds > 60)
        return std::nullopt;
    // 2.5 becomes 2500. Rounding keeps a product that lands just under a whole number from losing
    // a millisecond, and the range check above holds the result to 60000 at most.
    return static_cast<std::uint32_t>(std::llround(seconds * 1000));
}

// An application's totals: counts and sums as numbers, bytes for a program, kilobytes for people.
std::vector<std::string> TotalCells(const process::ApplicationTotal& total, Format format) {
    const auto size = [&](std::uint64_t bytes) {
        return std::to_string(
            format == Format::Tsv ? bytes : static_cast<std::uint64_t>(process::KilobytesOf(bytes)));
    };
    // A sum of no figures read is no figure: said as for one process, never as 0.
    const bool noneRead = total.memoryUnread >= total.pids.size();
    // With three processes and three unread, the cells are blank or say so. With two unread they
    // show the one figure that was read, and the last column's 2 tells the reader that the sum is
    // partial.
    const auto memory = [&](std::uint64_t bytes) {
        return !noneRead ? size(bytes) : format == Format::Tsv ? std::string() : std::string("not readable");
    };
    // Nine cells in the order of the header lists in WriteByApplication; the three must be changed
    // together.
    return {total.application,         std::to_string(total.pids.size()), std::to_string(total.threads),
            size(total.workingSet),    memory(total.memory.pss),          memory(total.memory.uss),
            memory(total.memory.swap), RoundedShare(total.cpuPercent),    std::to_string(total.memoryUnread)};
}

// Nests the same process objects that WriteJson writes. They show memory because ReadTotals has
// put it into the lines beforehand.
void WriteJsonTotal(const process::ApplicationTotal& total, const std::vector<PsLine>& lines, CtlIo& io) {
    io.out << "{\"application\":" << JsonString(total.application)
           << ",\"processCount\":" << total.pids.size() << ",\"threads\":" << total.threads
           << ",\"workingSet\":" << total.workingSet << ",\"workingSetUnread\":" << total.workingSetUnread
           << ",\"pss\":" << total.memory.pss << ",\"uss\":" << total.memory.uss
           << ",\"swap\":" << total.memory.swap << ",\"memoryUnread\":" << total.memoryUnread
           << ",\"cpu\":" << JsonShare(total.cpuPercent) << ",\"cpuUnread\":" << total.cpuUnread
           << ",\"processes\":[";
    bool first = true;
    // The members follow the order of total.pids, each found by scanning the lines. The scan stops
    // at the first match, so a process is written once for its pid, and a pid without a line is
    // passed over with no stray comma.
    for (const std::uint32_t pid : total.pids)
        for (const PsLine& line : lines)
            if (line.row->record.id == pid) {
                io.out << (first ? "\n" : ",\n");
                WriteJsonLine(line, io);
                first = false;
                break;
            }
    io.out << "]}";
}

// ps --by-app: one line per application, largest first.
void WriteByApplication(const std::vector<process::ApplicationTotal>& totals,
                        const std::vector<PsLine>& lines, Format format, CtlIo& io) {
    // Only JSON uses the lines here, for the nested processes; the two tables need the totals
    // alone.
    if (format == Format::Json) {
        io.out << "{\"applications\":[";
        for (std::size_t i = 0; i < totals.size(); ++i) {
            io.out << (i == 0 ? "\n" : ",\n");
            WriteJsonTotal(totals[i], lines, io);
        }
        io.out << (totals.empty() ? "" : "\n") << "]}\n";
        return;
    }
    std::vector<std::vector<std::string>> table;
    table.reserve(totals.size());
    for (const process::ApplicationTotal& total : totals)
        table.push_back(TotalCells(total, format));
    if (format == Format::Tsv) {
        WriteTsv({"application", "processes", "threads", "workingSet", "pss", "uss", "swap", "cpu",
                  "memoryUnread"},
                 table, io);
        return;
    }
    WriteTextTable(
        {"APPLICATION", "PROCESSES", "THREADS", "KB", "PSS KB", "USS KB", "SWAP KB", "CPU", "UNREAD"}, table,
        {false, true, true, true, true, true, true, true, true}, io);
}

// details and memory decide the titles and the alignment, so they must match what RunPs filled in.
// JSON ignores both, as each object names its own members.
void WriteProcesses(const std::vector<PsLine>& lines, bool details, bool memory, Format format, CtlIo& io) {
    if (format == Format::Json) {
        WriteJson(lines, io);
        return;
    }
    std::vector<std::vector<std::string>> table;
    table.reserve(lines.size());
    for (const PsLine& line : lines)
        table.push_back(Cells(line, format));
    const std::vector<std::string> headers = Headers(details, memory, format);
    if (format == Format::Tsv) {
        WriteTsv(headers, table, io);
        return;
    }
    // The figures stand right-aligned: working set to processor share, and the memory columns.
    std::vector<bool> right(headers.size(), false);
    // Column 0 is the name and 1 to 4 are the fixed figures; memory adds 5 to 7. The loop
    // therefore stops before 8 or 5, and the path and the file details after it stay left-aligned.
    for (std::size_t c = 1; c < (memory ? 8u : 5u); ++c)
        right[c] = true;
    WriteTextTable(headers, table, right, io);
}

} // namespace

// Both "memory" and "workingset" give column 2. The match is exact, so "PID" or a shortened name
// finds nothing and RunPs reports it.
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
    // clsSysInfo announces a refused system through this callback. Its text is dropped and only
    // the fact kept, because the caller receives its own wording in problem. The flag is checked
    // apart from Initialise's result, since a refusal need not make Initialise fail.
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
    // An empty input and a single sink keep dialog text out of the listing and leave standard
    // input alone. The streams are declared ahead of the dialogs and the registry that use them,
    // so they are destroyed after them.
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
    // The sorter is given the model first and then reorders its items in place.
    sorter.Initialise(model);
    sorter.SortColumnContent(sortColumn);
    std::vector<PsRow> rows;
    rows.reserve(model.items.size());
    // Taken after the sort, so that cells[i] belongs to model.items[i]. Taken earlier, one
    // process's cells would be paired with another's record. An item for which no record is found
    // gives no row.
    const process::ProcessRows cells = process::RowsOf(model);
    for (std::size_t i = 0; i < model.items.size(); ++i)
        if (const process::ProcessRecord* record = process::RecordOfItem(model.items[i], list.records()))
            rows.push_back({*record, cells[i]});
    return rows;
}

std::vector<std::optional<double>> ProcessorShares(std::vector<PsRow>& rows, platform::CorePlatform& platform,
                                                   std::optional<std::uint32_t> sampleMs) {
    // One entry per row from the start, so a row that cannot be measured keeps an empty entry and
    // the later ones stay at their index.
    std::vector<std::optional<double>> shares(rows.size());
    for (PsRow& row : rows)
        row.record.times = platform.processes().ProcessTimesOf(row.record.id);
    // One wait serves all the rows: a sample of 2000 costs about two seconds however many
    // processes there are.
    if (sampleMs)
        platform.clock().Sleep(*sampleMs);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& first = rows[i].record.times;
        if (!first)
            continue;
        // Without a sample one reading is enough, as the share is spread over the process's life.
        // With one, a second reading is set against the first, and where it gives nothing the
        // entry stays empty instead of becoming 0.
        if (!sampleMs) {
            shares[i] = process::LifetimeProcessorShare(*first);
        } else if (const auto now = platform.processes().ProcessTimesOf(rows[i].record.id)) {
            shares[i] = process::ProcessorShare(*first, *now);
        }
    }
    return shares;
}

namespace {

// The rows with their shares and, asked for, their files' details.
std::vector<PsLine> Lines(const std::vector<PsRow>& rows, const std::vector<std::optional<double>>& shares,
                          bool details, platform::CorePlatform& platform) {
    std::vector<PsLine> lines;
    lines.reserve(rows.size());
    // A file's details depend on its path alone: many processes run one program, and each of its
    // rows is told the file's details as they were read for the first.
    std::unordered_map<std::string, process::FileDetails> detailsOfPath;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const process::ProcessRecord& record = rows[i].record;
        PsLine line{&rows[i], shares[i], std::nullopt, std::nullopt};
        if (details) {
            // An empty path would lump unrelated processes together, and the path of a deleted
            // file may by now name a different file, so such rows are read one by one and not
            // remembered.
            const bool shared = !record.path.empty() && !record.fileDeleted;
            // For a row that is not shared, the end iterator stands for "not found", so both cases
            // reach the reading below.
            const auto known = shared ? detailsOfPath.find(record.path) : detailsOfPath.end();
            line.details = known != detailsOfPath.end()
                               ? known->second
                               : process::ReadFileDetails(platform.files(), platform.processes(), record);
            // emplace leaves an existing entry alone, so running it after a hit changes nothing.
            if (shared)
                detailsOfPath.emplace(record.path, *line.details);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Each line's memory, read in one batch.
void ReadMemory(std::vector<PsLine>& lines, platform::CorePlatform& platform) {
    std::vector<std::uint32_t> ids;
    ids.reserve(lines.size());
    for (const PsLine& line : lines)
        ids.push_back(line.row->record.id);
    const std::vector<platform::ProcessMemory> memories = platform.processFigures().ReadProcessMemories(ids);
    // Answers are matched to lines by position. The second bound leaves memory empty for a line
    // without an answer instead of reading past the end.
    for (std::size_t i = 0; i < lines.size() && i < memories.size(); ++i)
        lines[i].memory = memories[i];
}

// The applications of the lines' processes and their totals; each line is told its memory.
std::vector<process::ApplicationTotal> ReadTotals(std::vector<PsLine>& lines,
                                                  const std::vector<std::optional<double>>& shares,
                                                  platform::CorePlatform& platform) {
    // Records, shares and lines share one order, which is what lets costs[i] be handed back to
    // lines[i] below.
    process::ProcessRecords records;
    records.reserve(lines.size());
    for (const PsLine& line : lines)
        records.push_back(line.row->record);
    const std::vector<process::ProcessCost> costs =
        process::ReadProcessCosts(records, platform.processFigures(), shares);
    // The reading made for the totals is reused, so the nested JSON processes need no second one
    // and agree with the sums.
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].memory = costs[i].memory;
    return process::TotalsByApplication(costs);
}

} // namespace

// The whole command line is checked before the platform is touched, so a usage mistake costs no
// enumeration and returns kExitUsage.
int RunPs(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    const CtlArgs parsed = ParseCtlArgs(
        args, {"--details", "--json", "--tsv", "--names", "--memory", "--by-app"}, {"--sort", "--sample"});
    if (!parsed.error.empty())
        return Fail(io, "ps: " + parsed.error, kExitUsage);
    if (!parsed.operands.empty())
        return Fail(io, "ps: unexpected argument \"" + parsed.operands.front() + "\"", kExitUsage);
    if (parsed.Has("--json") && parsed.Has("--tsv"))
        return Fail(io, "ps: --json and --tsv cannot be given together", kExitUsage);
    const bool names = parsed.Has("--names");
    // --names is itself counted, so 1 is the most allowed: with --sort beside it the sum is 2 and
    // the line is refused.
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
    // Empty means the average over the process's life. A value that does not read ends the run
    // below, so past that point empty cannot stand for bad input.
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
    const bool byApp = parsed.Has("--by-app");
    if (byApp && (details || parsed.Has("--sort")))
        return Fail(io, "ps: --by-app takes neither --details nor --sort", kExitUsage);
    const bool memory = parsed.Has("--memory") || byApp;

    std::string problem;
    auto rows = PsRows(platform, sortColumn, problem);
    if (!rows)
        return Fail(io, "ps: " + problem);
    // Names need nothing but the records, so this path leaves before any processor times, sample
    // wait or file details.
    if (names) {
        WriteNames(*rows, io);
        return kExitOk;
    }

    const std::vector<std::optional<double>> shares = ProcessorShares(*rows, platform, sampleMs);
    std::vector<PsLine> lines = Lines(*rows, shares, details, platform);
    if (byApp) {
        // ReadTotals fills the lines' memory while it builds the totals. As an argument it is
        // finished before WriteByApplication starts, so the writer sees the filled lines through
        // its reference.
        WriteByApplication(ReadTotals(lines, shares, platform), lines, format, io);
        return kExitOk;
    }
    if (memory)
        ReadMemory(lines, platform);
    WriteProcesses(lines, details, memory, format, io);
    return kExitOk;
}

} // namespace quenvary::ctl
