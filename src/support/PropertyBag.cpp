// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PropertyBag.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quenvary::support {

namespace {

// Keeps a control's properties as texts under keys and turns a stored layout into one such bag per
// control. ReadStoredLayout walks the text line by line, and ValueText brings each value into the
// form that goes into a bag, with quoted texts quoted anew. The typed reads parse an entry only
// when asked for it, and give the caller's fallback when it is absent or does not parse.
// QuotedText and ReadText are a pair: one doubles inner quotes, the other halves them again. A
// font is spread over several entries, whose keys come from FontKey when it is written and from
// the property block's name when a layout is read.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal takes as many characters from b as a has.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The result is a view into the caller's characters, so it must not outlive them. Counting '\r' as
// blank lets lines that end in "\r\n" read like those that end in "\n".
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Parses the whole trimmed text or nothing: "12x" fails because from_chars stops before its end.
// "&HFF&" loses its trailing "&", then its prefix, and "FF" in base 16 gives 255. A number too
// large for 64 bits is an error, not a cut value.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.back() == '&')
        text.remove_suffix(1);
    int base = 10;
    // More than two characters are required, so a bare "&H" stays as it is and fails as a decimal
    // number.
    if (text.size() > 2 && text[0] == '&' && Lower(text[1]) == 'h') {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The value part of "Key = Value ' comment": a quoted text keeps everything between its quotes.
std::optional<std::string> ValueText(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '"') {
        std::string value;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] != '"') {
                value.push_back(text[i]);
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                value.push_back('"');
                ++i;
            } else {
                // After the closing quote only blanks or a comment may follow; anything else makes
                // the whole value unreadable.
                const std::string_view rest = Trimmed(text.substr(i + 1));
                if (!rest.empty() && rest.front() != '\'')
                    return std::nullopt;
                // The text is quoted again, without the blanks and comment around it, because
                // ReadText tells a quoted text by its outer quotes and undoes the doubling itself.
                return QuotedText(value);
            }
        }
        return std::nullopt; // no closing quote
    }
    // Without an apostrophe find gives npos and substr keeps everything. "8.25 ' points" gives
    // "8.25"; nothing after the "=" gives an empty text, which still counts as a value.
    const std::size_t comment = text.find('\'');
    return std::string(Trimmed(text.substr(0, comment)));
}

} // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    // Both characters are folded before the comparison, so two keys that differ only in ASCII case
    // are each not less than the other, which the maps take as the same key.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

std::optional<std::string> PropertyBag::Read(std::string_view key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

// An existing entry keeps the spelling of the key it was first written with; only its value is
// replaced.
void PropertyBag::Write(std::string_view key, std::string value) {
    const auto it = entries_.find(key);
    if (it != entries_.end())
        it->second = std::move(value);
    else
        entries_.emplace(std::string(key), std::move(value));
}

void PropertyBag::Remove(std::string_view key) {
    const auto it = entries_.find(key);
    if (it != entries_.end())
        entries_.erase(it);
}

std::int64_t PropertyBag::ReadInteger(std::string_view key, std::int64_t fallback, std::int64_t least,
                                      std::int64_t most) const {
    const auto text = Read(key);
    if (!text)
        return fallback;
    const auto value = ParseInteger(*text);
    // A value outside the range is not moved to the nearest bound but dropped for the fallback,
    // and the fallback itself is not checked against the range.
    return value && *value >= least && *value <= most ? *value : fallback;
}

bool PropertyBag::ReadBoolean(std::string_view key, bool fallback) const {
    const auto text = Read(key);
    if (!text)
        return fallback;
    const std::string_view value = Trimmed(*text);
    if (SameText(value, "True"))
        return true;
    if (SameText(value, "False"))
        return false;
    // Numbers come last, so the "-1" that WriteFont stores for true is read here as a nonzero
    // number.
    const auto number = ParseInteger(value);
    return number ? *number != 0 : fallback;
}

std::string PropertyBag::ReadText(std::string_view key, std::string fallback) const {
    const auto text = Read(key);
    if (!text)
        return fallback;
    // Stored texts are quoted; an unquoted one is taken as it stands.
    if (text->size() >= 2 && text->front() == '"' && text->back() == '"') {
        std::string value;
        // The loop stops before the closing quote. At a doubled quote one is kept and the other
        // skipped: the stored "a""b" in its outer quotes gives a"b. Looking at i + 1 stays in
        // range because the closing quote follows the last inner character.
        for (std::size_t i = 1; i + 1 < text->size(); ++i) {
            value.push_back((*text)[i]);
            if ((*text)[i] == '"' && (*text)[i + 1] == '"')
                ++i;
        }
        return value;
    }
    return *text;
}

double PropertyBag::ReadNumber(std::string_view key, double fallback, double least, double most) const {
    const auto text = Read(key);
    if (!text)
        return fallback;
    const std::string_view value = Trimmed(*text);
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The range tests are negated rather than written as "less than" so that a NaN, which
    // from_chars accepts and which fails every comparison, also gives the fallback.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !(number >= least) ||
        !(number <= most))
        return fallback;
    return number;
}

namespace {
std::string FontKey(std::string_view key, const char* part) {
    return std::string(key) + "." + part;
}
} // namespace

StoredFont PropertyBag::ReadFont(std::string_view key, const StoredFont& fallback) const {
    // Starting from a copy of the fallback lets each field serve as its own default, so entries
    // that read well are combined with fallback values for the others. A stored size of 0.5 keeps
    // the fallback's size instead of becoming 1.
    StoredFont font = fallback;
    font.Name = ReadText(FontKey(key, "Name"), font.Name);
    font.Size = ReadNumber(FontKey(key, "Size"), font.Size, 1, 2160);
    // The range given to ReadInteger makes the narrowing cast lossless; the fallback comes from a
    // 32-bit field and fits as well.
    font.Weight = static_cast<std::int32_t>(ReadInteger(FontKey(key, "Weight"), font.Weight, 0, 1000));
    font.Italic = ReadBoolean(FontKey(key, "Italic"), font.Italic);
    font.Underline = ReadBoolean(FontKey(key, "Underline"), font.Underline);
    font.Strikethrough = ReadBoolean(FontKey(key, "Strikethrough"), font.Strikethrough);
    font.Charset = static_cast<std::int32_t>(ReadInteger(FontKey(key, "Charset"), font.Charset, 0, 255));
    return font;
}

void PropertyBag::WriteFont(std::string_view key, const StoredFont& font) {
    Write(FontKey(key, "Name"), QuotedText(font.Name));
    // The shortest text that reads back as the same number.
    char size[32];
    const auto written = std::to_chars(size, size + sizeof size, font.Size);
    Write(FontKey(key, "Size"), std::string(size, written.ptr));
    Write(FontKey(key, "Weight"), std::to_string(font.Weight));
    Write(FontKey(key, "Italic"), font.Italic ? "-1" : "0");
    Write(FontKey(key, "Underline"), font.Underline ? "-1" : "0");
    Write(FontKey(key, "Strikethrough"), font.Strikethrough ? "-1" : "0");
    Write(FontKey(key, "Charset"), std::to_string(font.Charset));
}

void PropertyBag::RemoveFont(std::string_view key) {
    // These parts must match the ones WriteFont writes, or a removed font would leave entries
    // behind that ReadFont still picks up.
    for (const char* part : {"Name", "Size", "Weight", "Italic", "Underline", "Strikethrough", "Charset"})
        Remove(FontKey(key, part));
}

std::string QuotedText(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        quoted.push_back(c);
        if (c == '"')
            quoted.push_back('"');
    }
    return quoted + "\"";
}

const PropertyBag& StoredLayout::PropertiesOf(std::string_view controlName) const {
    // One shared empty bag lets the method return a reference even for an unknown control. A
    // reference to a found bag lasts only as long as its entry in controls.
    static const PropertyBag none;
    const auto it = controls.find(controlName);
    return it == controls.end() ? none : it->second;
}

StoredLayout ReadStoredLayout(std::string_view text) {
    StoredLayout layout;
    // Points at the bag of the open block, null outside one. It stays valid while further controls
    // are added, since a std::map does not move its elements.
    PropertyBag* current = nullptr;
    std::string currentName;
    // Inside "BeginProperty Font": the entries are read as "Font.<key>".
    std::string group;
    int number = 0;
    // Captures the line counter by reference, so each message carries the number of the line being
    // read at that moment.
    auto problem = [&layout, &number](const std::string& what) {
        layout.problems.push_back("line " + std::to_string(number) + ": " + what);
    };
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // The line is taken off before it is looked at, so every continue below still moves on. A
        // last line without '\n' uses up the rest.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '\'')
            continue;
        const std::size_t space = line.find_first_of(" \t");
        const std::string_view word = line.substr(0, space);
        if (SameText(word, "BeginProperty")) {
            // A line of one word leaves space at npos, and substr throws for a start past the end;
            // the min turns that into an empty rest.
            const std::string_view rest = Trimmed(line.substr(std::min(line.size(), space)));
            const std::string_view name = rest.substr(0, rest.find_first_of(" \t"));
            if (!current || !group.empty() || name.empty()) {
                problem("a property block that cannot be read: " + std::string(line));
                continue;
            }
            group = std::string(name) + ".";
            continue;
        }
        if (SameText(line, "EndProperty")) {
            if (group.empty())
                problem("EndProperty without BeginProperty");
            group.clear();
            continue;
        }
        if (SameText(word, "Begin")) {
            const std::string_view rest = Trimmed(line.substr(std::min(line.size(), space)));
            const std::size_t gap = rest.find_first_of(" \t");
            // The first word after Begin is the class name and is not kept; what remains must be a
            // single word, the control's name.
            const std::string_view name =
                gap == std::string_view::npos ? std::string_view() : Trimmed(rest.substr(gap));
            if (current || name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
                problem("a block that cannot be read: " + std::string(line));
                // A Begin inside an open block also gives up the outer one: entries up to the next
                // readable Begin are reported as skipped rather than stored under a control they
                // may not belong to.
                current = nullptr;
                continue;
            }
            if (layout.controls.count(name) != 0)
                problem("a second block for " + std::string(name) + " adds to the first");
            // For a name already present this gives the existing bag, so later values replace
            // earlier ones with the same key and the others stay.
            current = &layout.controls[std::string(name)];
            currentName = name;
            continue;
        }
        if (SameText(line, "End")) {
            if (!current)
                problem("End without Begin");
            // End closes an open property block too. The message drops the dot that group ends
            // with, so "Font." is reported as "Font".
            if (!group.empty())
                problem("the property block " + group.substr(0, group.size() - 1) + " has no EndProperty");
            current = nullptr;
            group.clear();
            continue;
        }
        // The first "=" splits the line, so a value may itself contain "=".
        const std::size_t equals = line.find('=');
        const std::string_view key = Trimmed(line.substr(0, equals));
        const auto value =
            equals == std::string_view::npos ? std::nullopt : ValueText(line.substr(equals + 1));
        if (!current || key.empty() || !value) {
            problem("skipped: " + std::string(line));
            continue;
        }
        // With group "Font." and key "Name" the entry becomes "Font.Name", the key FontKey builds
        // for ReadFont.
        current->Write(group + std::string(key), *value);
    }
    if (current)
        problem("the block of " + currentName + " has no End");
    return layout;
}

} // namespace quenvary::support
