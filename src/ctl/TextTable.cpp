// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/TextTable.h"

#include <algorithm>

namespace quenvary::ctl {

namespace {
// Lays out rows of cells either as padded columns or as tab-separated lines. WriteTextTable makes
// two passes: it first converts the cells with TextCell and measures them with DisplayWidth, then
// hands each line to WriteLine with the finished widths. WriteTsv needs no widths and writes each
// line as it goes, at whatever length the row has.
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kPlain = "\x1b[0m";

void WriteLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
               const std::vector<bool>& rightAligned, CtlIo& io) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        // The min keeps the unsigned subtraction from wrapping if a cell is wider than its column;
        // a 5-character cell in a column of 8 gets 3 spaces.
        const std::size_t pad = widths[c] - std::min(widths[c], DisplayWidth(cells[c]));
        const bool right = c < rightAligned.size() && rightAligned[c];
        const bool last = c + 1 == cells.size();
        if (c > 0)
            line += "  ";
        if (right)
            line.append(pad, ' ');
        line += cells[c];
        if (!right && !last)
            line.append(pad, ' ');
    }
    io.out << line;
}
} // namespace

std::string TextCell(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the "below
        // 0x20" test, turning accented letters into "?".
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t')
            shown += "\\t";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (byte < 0x20 || byte == 0x7f)
            shown += '?';
        else
            shown += c;
    }
    return shown;
}

std::size_t DisplayWidth(const std::string& text) {
    // Continuation bytes have 10 as their top two bits. "é" is C3 A9: C3 is counted and A9 is not,
    // giving 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void WriteTsv(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
              CtlIo& io) {
    auto write = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0)
                line += '\t';
            line += TsvField(cells[c]);
        }
        line += '\n';
        io.out << line;
    };
    write(headers);
    for (const auto& row : rows)
        write(row);
}

void WriteTextTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                    const std::vector<bool>& rightAligned, CtlIo& io) {
    std::vector<std::vector<std::string>> shown;
    shown.reserve(rows.size());
    std::vector<std::size_t> widths(headers.size(), 0);
    for (std::size_t c = 0; c < headers.size(); ++c)
        widths[c] = DisplayWidth(headers[c]);
    for (const auto& row : rows) {
        // Sized by the headers: a short row is filled out with empty cells, and cells beyond the
        // last header are dropped.
        std::vector<std::string> cells(headers.size());
        for (std::size_t c = 0; c < headers.size() && c < row.size(); ++c) {
            cells[c] = TextCell(row[c]);
            widths[c] = std::max(widths[c], DisplayWidth(cells[c]));
        }
        shown.push_back(std::move(cells));
    }
    if (io.colour)
        io.out << kBold;
    WriteLine(headers, widths, rightAligned, io);
    // The colour codes are written outside WriteLine, so they never count towards a column's
    // width.
    io.out << (io.colour ? kPlain : "") << '\n';
    for (const auto& cells : shown) {
        WriteLine(cells, widths, rightAligned, io);
        io.out << '\n';
    }
}

} // namespace quenvary::ctl
