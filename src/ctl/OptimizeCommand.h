// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ctl/CtlIo.h"

#include <string>
#include <vector>

namespace quenvary::platform {
class CorePlatform;
}

namespace quenvary::ctl {

// `optimize [--limit MB] [--follow]`: one run of the window's optimizer, with the system's
// reserve and, with --limit, a cap of its own; a progress bar on a terminal; the run's receipt
// at the end, as the memory page words it; the run kept in the history as a command-line run.
// With --follow it waits the minute after the run in which the receipt measures what came back.
int RunOptimize(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);
// Its --help, which needs no machine.
int WriteOptimizeHelp(const std::vector<std::string>& args, CtlIo& io);

} // namespace quenvary::ctl
