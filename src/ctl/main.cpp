// SPDX-License-Identifier: GPL-3.0-or-later
// quenvaryctl: the program's core on the command line, with no window.
#include "ctl/Commands.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

int main(int argc, char* argv[]) {
    using namespace quenvary;
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    ctl::CtlIo io{std::cout, std::cerr, std::cin};
    io.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    io.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
    // Colour only for a person at a terminal who has not asked for none.
    io.colour = io.outIsTerminal && std::getenv("NO_COLOR") == nullptr;
    const int status = ctl::RunQuenvaryctl(args, [] { return platform::CreateCorePlatformFromEnvironment(); }, io);
    std::cout.flush();
    return std::cout.good() ? status : ctl::kExitFailed;
}
