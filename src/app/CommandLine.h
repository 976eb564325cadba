// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace quenvary::app {

// What the command line asks of start-up. The whole line, trimmed of blanks and lower-cased,
// must equal a switch for it to count: "s" starts minimized, "g" opens the process page once
// more during start-up; anything else does nothing.
struct StartOptions {
    bool minimized = false;
    bool gSwitchSeen = false;
};

StartOptions ReadCommandLine(const std::string& commandLine);

// The command line as one text: the arguments after the program's name joined by blanks.
std::string JoinArguments(const std::vector<std::string>& arguments);

} // namespace quenvary::app
