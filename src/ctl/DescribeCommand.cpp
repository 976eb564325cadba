// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/DescribeCommand.h"

#include "ctl/CtlArgs.h"
#include "ctl/TextTable.h"
#include "process/FileVersion.h"

#include <algorithm>
#include <optional>

namespace quenvary::ctl {

namespace {

// Reads the version details of each file named and writes them as text, as one JSON document or as
// a TSV table. RunDescribe checks the arguments and has Describe build one Description per file;
// text goes out as each file is read, while the other two forms wait until all are read. A problem
// that is not empty decides the path everywhere: the file gets a line on standard error, no text
// block, and an error instead of its details in JSON and TSV.
struct Description {
    std::string file;
    std::string problem; // why it cannot be read; empty when it was read
    std::optional<std::uint64_t> size;
    process::FileVersionRecord record;
    process::VersionSource source = process::VersionSource::None;
};

Description Describe(platform::FileApi& files, const std::string& file) {
    Description d;
    d.file = file;
    process::FileVersionReader reader(files);
    // The source and size asked for below are those of the reader's last read, so this call has to
    // come first.
    d.record = reader.GetFileVersionRecord(file);
    d.source = reader.lastSource();
    d.size = reader.lastSize();
    // A version resource read proves the file readable, so only other files are asked why they
    // may not be: each question is one more bounded call, and most files are programs.
    if (d.source != process::VersionSource::Resource)
        d.problem = files.ReadProblem(file);
    return d;
}

const char* SourceName(process::VersionSource source) {
    switch (source) {
    case process::VersionSource::Resource:
        return "version resource";
    case process::VersionSource::Package:
        return "package";
    case process::VersionSource::None:
        // None shares the return below the switch, which also answers for a value outside the
        // enumeration.
        break;
    }
    return "none";
}

// The window's four lines first, in its words, then the rest of the record.
std::vector<std::pair<const char*, const std::string*>> Fields(const Description& d) {
    // The pairs point into d and copy nothing, so d must outlive the returned vector; a temporary
    // Description would leave the pointers dangling.
    return {
        {"File Version:", &d.record.FileVersion},        {"Description:", &d.record.FileDescription},
        {"File Author:", &d.record.CompanyName},          {"Product:", &d.record.ProductName},
        {"Product Version:", &d.record.ProductVersion},  {"Copyright:", &d.record.LegalCopyright},
        {"Internal Name:", &d.record.InternalName},       {"Original File Name:", &d.record.OriginalFileName},
    };
}

void WriteText(const Description& d, CtlIo& io) {
    io.out << TextCell(d.file) << '\n';
    std::vector<std::vector<std::string>> lines;
    // Without a size the line stays, with its caption and unit but no number.
    lines.push_back({"File Size:", (d.size ? std::to_string(*d.size) : std::string()) + " Byte"});
    for (const auto& [caption, value] : Fields(d))
        if (!value->empty())
            lines.push_back({caption, TextCell(*value)});
    lines.push_back({"Read from:", SourceName(d.source)});
    // The longest caption that is shown sets the column. With "Original File Name:" (19
    // characters) present, "File Size:" (10) is followed by 19 - 10 + 1 = 10 blanks.
    std::size_t width = 0;
    for (const auto& line : lines)
        width = std::max(width, line[0].size());
    for (const auto& line : lines)
        io.out << "  " << line[0] << std::string(width - line[0].size() + 1, ' ') << line[1] << '\n';
}

void WriteJson(const std::vector<Description>& all, CtlIo& io) {
    io.out << "{\"files\":[";
    bool first = true;
    for (const Description& d : all) {
        // The separator goes before each entry, so no comma trails the last one. Both ways out of
        // the loop body must clear first, the early one for an unreadable file included.
        io.out << (first ? "\n" : ",\n") << "{\"file\":" << JsonString(d.file);
        if (!d.problem.empty()) {
            io.out << ",\"error\":" << JsonString(d.problem) << '}';
            first = false;
            continue;
        }
        const process::FileVersionRecord& r = d.record;
        // An unknown size is a bare null, which a reader can tell from an empty file's 0.
        io.out << ",\"size\":" << (d.size ? std::to_string(*d.size) : std::string("null"))
               << ",\"source\":" << JsonString(SourceName(d.source))
               << ",\"fileVersion\":" << JsonString(r.FileVersion)
               << ",\"fileDescription\":" << JsonString(r.FileDescription)
               << ",\"companyName\":" << JsonString(r.CompanyName) << ",\"productName\":" << JsonString(r.ProductName)
               << ",\"productVersion\":" << JsonString(r.ProductVersion)
               << ",\"legalCopyright\":" << JsonString(r.LegalCopyright)
               << ",\"internalName\":" << JsonString(r.InternalName)
               << ",\"originalFileName\":" << JsonString(r.OriginalFileName) << '}';
        first = false;
    }
    // With no entries the brackets close on the same line; otherwise the closing one gets a line
    // of its own.
    io.out << (first ? "" : "\n") << "]}\n";
}

// Built once and shared by every call. TsvCells fills its cells by position, so a column added or
// moved here has to be added or moved there too.
const std::vector<std::string>& TsvHeaders() {
    static const std::vector<std::string> headers = {
        "file",        "size",           "source",         "fileVersion",  "fileDescription",  "companyName",
        "productName", "productVersion", "legalCopyright", "internalName", "originalFileName", "error",
    };
    return headers;
}

// The JSON document's members in its order; a file that cannot be read has only its name and
// its error.
std::vector<std::string> TsvCells(const Description& d) {
    if (!d.problem.empty()) {
        // As many empty cells as there are headers keeps the row at full width. The name and the
        // error land in the right columns only while "file" is the first header and "error" the
        // last.
        std::vector<std::string> cells(TsvHeaders().size());
        cells.front() = d.file;
        cells.back() = d.problem;
        return cells;
    }
    // Twelve cells in the order of the twelve headers; the empty last one is the error column.
    const process::FileVersionRecord& r = d.record;
    return {d.file,
            d.size ? std::to_string(*d.size) : std::string(),
            SourceName(d.source),
            r.FileVersion,
            r.FileDescription,
            r.CompanyName,
            r.ProductName,
            r.ProductVersion,
            r.LegalCopyright,
            r.InternalName,
            r.OriginalFileName,
            std::string()};
}

} // namespace

int RunDescribe(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    const CtlArgs parsed = ParseCtlArgs(args, {"--json", "--tsv"});
    // The three usage checks return before any file is opened, so status 2 means that nothing was
    // read.
    if (!parsed.error.empty())
        return Fail(io, "describe: " + parsed.error, kExitUsage);
    if (parsed.Has("--json") && parsed.Has("--tsv"))
        return Fail(io, "describe: --json and --tsv cannot be given together", kExitUsage);
    if (parsed.operands.empty())
        return Fail(io, "describe: no file given", kExitUsage);
    const bool json = parsed.Has("--json");
    const bool tsv = parsed.Has("--tsv");

    std::vector<Description> all;
    all.reserve(parsed.operands.size());
    bool failed = false;
    for (const std::string& file : parsed.operands) {
        all.push_back(Describe(platform.files(), file));
        const Description& d = all.back();
        // One unreadable file does not stop the rest. It is reported here in every output form, so
        // standard error has the line even when the JSON or TSV carries the same error.
        if (!d.problem.empty()) {
            failed = true;
            Fail(io, "describe: " + TextCell(file) + ": " + d.problem);
        }
        if (!json && !tsv && d.problem.empty())
            WriteText(d, io);
    }
    if (json) {
        WriteJson(all, io);
    } else if (tsv) {
        std::vector<std::vector<std::string>> rows;
        rows.reserve(all.size());
        for (const Description& d : all)
            rows.push_back(TsvCells(d));
        WriteTsv(TsvHeaders(), rows, io);
    }
    // A single unreadable file is enough for status 1, however many others were described.
    return failed ? kExitFailed : kExitOk;
}

} // namespace quenvary::ctl
