// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/IniFile.h"

#include <stdexcept>
#include <vector>

namespace quenvary::support {

namespace {

// Edits INI text as a list of lines, each a view of its text plus its own line end, so that
// joining the untouched lines gives back the same bytes. SetIniEntry checks its arguments, splits
// the text, looks for the section and then for the key, and rewrites, inserts or appends one entry
// before it joins the lines. The lines own no characters: they point into the caller's content or
// newLine, or into local strings of SetIniEntry, which must live until the join.
struct Line {
    std::string_view text; // without its line end
    std::string_view end;  // "\r\n", "\n" or "" (the last line of a text without a final line end)
};

// Cuts only at "\n"; a "\r" belongs to the line end only when it stands directly before it.
// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. Empty content gives no lines, and a final line end
// adds no empty line after it.
std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t lf = content.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({content.substr(start), {}});
            break;
        }
        // lf > start keeps the look back inside this line; with "\n" as the very first character,
        // lf - 1 would wrap round.
        const bool crlf = lf > start && content[lf - 1] == '\r';
        const std::size_t textEnd = crlf ? lf - 1 : lf;
        lines.push_back({content.substr(start, textEnd - start), content.substr(textEnd, lf + 1 - textEnd)});
        start = lf + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The name of a "[name]" line, or nothing when the line is no section header.
bool SectionName(std::string_view text, std::string_view& name) {
    text = Trim(text);
    if (text.empty() || text.front() != '[')
        return false;
    text.remove_prefix(1);
    const std::size_t close = text.find(']');
    // A header without its "]" still counts: "[abc" names abc. Whatever follows the first "]" is
    // ignored.
    name = close == std::string_view::npos ? text : text.substr(0, close);
    return true;
}

bool IsBlank(std::string_view text) {
    return Trim(text).empty();
}

void Check(std::string_view text, const char* what) {
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument(std::string("INI ") + what + " must not contain a line break");
}

} // namespace

std::string SetIniEntry(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view value, std::string_view newLine) {
    Check(section, "section name");
    Check(key, "key name");
    Check(value, "value");
    if (Trim(key).empty())
        throw std::invalid_argument("INI key name must not be empty");
    if (key.find('=') != std::string_view::npos)
        throw std::invalid_argument("INI key name must not contain \"=\"");

    // A byte-order mark stays in front of the first line but is not part of its text.
    std::string_view bom;
    if (content.substr(0, 3) == "\xEF\xBB\xBF") {
        bom = content.substr(0, 3);
        content.remove_prefix(3);
    }
    std::vector<Line> lines = SplitLines(content);
    for (const Line& line : lines)
        if (!line.end.empty()) {
            newLine = line.end;
            break;
        }

    const std::string entry = std::string(Trim(key)) + "=" + std::string(value);
    // Views the characters of entry, which therefore has to stay unchanged until the lines are
    // joined.
    const Line added{entry, newLine};

    // Find the section and, inside it, the key.
    std::size_t header = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i].text, name) && SameName(name, section)) {
            header = i;
            break;
        }
    }

    std::string replaced; // keeps the text of a rewritten line alive
    if (header == lines.size()) {
        // Otherwise the new header would run on from the last line: "a=1" would become
        // "a=1[name]".
        if (!lines.empty() && lines.back().end.empty())
            lines.back().end = newLine;
        const std::string headerText = "[" + std::string(Trim(section)) + "]";
        std::string out(bom);
        for (const Line& line : lines)
            out.append(line.text).append(line.end);
        out.append(headerText).append(newLine).append(entry).append(newLine);
        return out;
    }

    // Starts at the header itself, so a section without filled lines gets its new key directly
    // below the header.
    std::size_t lastFilled = header;
    bool found = false;
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i].text, name))
            break;
        if (!IsBlank(lines[i].text))
            lastFilled = i;
        const std::string_view text = lines[i].text;
        const std::size_t eq = text.find('=');
        // The text holds a "=" once the second test runs, so Trim cannot leave it empty and
        // front() has a character to give.
        if (eq == std::string_view::npos || Trim(text).front() == ';')
            continue;
        if (SameName(text.substr(0, eq), key)) {
            // "Key = 1" with the value 2 becomes "Key =2": the blank before "=" stays, the one
            // after it goes with the old value.
            replaced = std::string(text.substr(0, eq + 1)) + std::string(value);
            lines[i].text = replaced;
            found = true;
            break;
        }
    }
    if (!found) {
        // Only the last line of the text can lack an end; the entry inserted after it would
        // otherwise join it.
        if (lines[lastFilled].end.empty())
            lines[lastFilled].end = newLine;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), added);
    }

    std::string out(bom);
    for (const Line& line : lines)
        out.append(line.text).append(line.end);
    return out;
}

} // namespace quenvary::support
