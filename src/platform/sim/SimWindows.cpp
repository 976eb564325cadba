// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimWindows.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace quenvary::platform::sim {

void SimWindows::ExitProcess(int code) {
    exitCode = code;
    if (!interactive)
        return;
    // A person runs the program: end it now, without running another window event.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

bool SimWindows::EmptyClipboard() {
    if (machine_.clipboardLocked)
        return false;
    machine_.clipboardText.clear();
    return true;
}

} // namespace quenvary::platform::sim
