// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/DesktopEntry.h"

namespace quenvary::platform::host {

namespace {

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps its count to the text's end, so a text shorter than the prefix compares
    // unequal without a size check.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// Takes one word per round and returns at the first that can be the program: for env LANG=C
// "/opt/My App/run" %U it passes over env and LANG=C, then gives "run".
std::string ExecProgram(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        std::string_view word;
        if (at < line.size() && line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            // A quote that never closes takes the rest of the line as its word.
            word = line.substr(at + 1,
                               close == std::string_view::npos ? std::string_view::npos : close - at - 1);
            at = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            const std::size_t end = line.find(' ', at);
            word = line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            at = end == std::string_view::npos ? line.size() : end;
        }
        // Trailing spaces or an empty pair of quotes give an empty word; at has already moved past
        // it, so the loop still ends.
        if (word.empty())
            continue;
        if (word == "env" || word.find('=') != std::string_view::npos)
            continue;
        return std::string(BaseName(word));
    }
    return {};
}

DesktopEntry ParseDesktopEntry(std::string_view text) {
    DesktopEntry entry;
    bool mainGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and the last line would be read forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            // Any other group header turns this off, so an action group's Exec cannot replace the
            // main one.
            mainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!mainGroup)
            continue;
        // The "=" in the prefix keeps out translated keys such as "Icon[de]="; of repeated keys
        // the last wins.
        if (StartsWith(line, "Icon="))
            entry.icon = std::string(line.substr(5));
        else if (StartsWith(line, "Exec="))
            entry.exec = ExecProgram(line.substr(5));
        else if (StartsWith(line, "TryExec="))
            entry.tryExec = ExecProgram(line.substr(8));
    }
    return entry;
}

} // namespace quenvary::platform::host
