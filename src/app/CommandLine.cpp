// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace quenvary::app {

// Turns the raw command line into start options by trimming blanks, lowering the case and
// comparing the whole text; JoinArguments builds such a line from separate arguments.
StartOptions ReadCommandLine(const std::string& commandLine) {
    const auto first = commandLine.find_first_not_of(' ');
    const auto last = commandLine.find_last_not_of(' ');
    // A line that is empty or all blanks has no first position and becomes empty; " S " has first
    // and last at 1, giving "S".
    std::string line = first == std::string::npos ? std::string() : commandLine.substr(first, last - first + 1);
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    StartOptions options;
    options.minimized = line == "s";
    options.gSwitchSeen = line == "g";
    return options;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += arguments[i];
    }
    return line;
}

} // namespace quenvary::app
