// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/DpkgText.h"

#include <algorithm>

namespace quenvary::platform::host {

namespace {

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

// The next line of text from at (without its line end); at moves past it.
std::string_view NextLine(std::string_view text, std::size_t& at) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end < text.size() ? end + 1 : text.size();
    return line;
}

// Cut to at most limit bytes, never inside a UTF-8 character.
std::string CutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

} // namespace

void ParseDpkgStatus(std::string_view text, const std::function<void(DpkgStanza&&)>& found) {
    DpkgStanza stanza;
    bool any = false;
    const auto finish = [&] {
        if (any && !stanza.package.empty())
            found(std::move(stanza));
        stanza = DpkgStanza{};
        any = false;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view line = NextLine(text, at);
        if (Trim(line).empty()) {
            finish();
            continue;
        }
        any = true;
        // Continuation lines (Description's long text and the like) are not needed.
        if (line.front() == ' ' || line.front() == '\t')
            continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        const std::string value(Trim(line.substr(colon + 1)));
        if (key == "Package")
            stanza.package = value;
        else if (key == "Architecture")
            stanza.architecture = value;
        else if (key == "Version")
            stanza.version = value;
        else if (key == "Maintainer")
            stanza.maintainer = value;
        else if (key == "Description")
            stanza.summary = value;
        else if (key == "Status")
            stanza.installed = value.size() >= 9 && value.compare(value.size() - 9, 9, "installed") == 0 &&
                               value.find("not-installed") == std::string::npos;
    }
    finish();
}

std::string MaintainerName(std::string_view maintainer) {
    const std::size_t open = maintainer.find('<');
    const std::string_view name = Trim(maintainer.substr(0, open));
    if (!name.empty() || open == std::string_view::npos)
        return std::string(name);
    const std::string_view rest = maintainer.substr(open + 1);
    return std::string(Trim(rest.substr(0, rest.find('>'))));
}

namespace {

// The length of a copyright sign at the start of text: "(C)", "(c)" or "©"; 0 for none.
std::size_t SignLength(std::string_view text) {
    if (StartsWithNoCase(text, "(c)"))
        return 3;
    if (text.substr(0, 2) == "\xC2\xA9")
        return 2;
    return 0;
}

bool StartsWithDigit(std::string_view text) {
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// A statement after the word "Copyright" (and a field's ":"): a sign, or a year.
bool IsStatement(std::string_view rest) {
    return SignLength(rest) > 0 || StartsWithDigit(rest);
}

} // namespace

std::string FirstCopyrightLine(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::string_view line = Trim(NextLine(text, at));
        // List marks in front of a statement: "* Copyright (C) ...".
        while (!line.empty() && (line.front() == '*' || line.front() == '-' || line.front() == '#'))
            line = Trim(line.substr(1));
        if (StartsWithNoCase(line, "copyright:")) {
            // A machine-readable field: its statement follows the field name, or stands on the
            // next line.
            std::string_view value = Trim(line.substr(10));
            if (value.empty()) {
                std::size_t next = at;
                value = Trim(NextLine(text, next));
            }
            if (StartsWithNoCase(value, "copyright"))
                return CutUtf8(value, kCopyrightLineBytes);
            if (!value.empty())
                return CutUtf8("Copyright " + std::string(value), kCopyrightLineBytes);
            continue;
        }
        if (StartsWithNoCase(line, "copyright") && IsStatement(Trim(line.substr(9))))
            return CutUtf8(line, kCopyrightLineBytes);
        if (const std::size_t sign = SignLength(line); sign > 0 && !Trim(line.substr(sign)).empty())
            return CutUtf8(line, kCopyrightLineBytes);
    }
    return {};
}

} // namespace quenvary::platform::host
