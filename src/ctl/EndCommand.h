// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ctl/CtlIo.h"

#include <string>
#include <vector>

namespace quenvary::platform {
class CorePlatform;
}

namespace quenvary::ctl {

// `end NAME [--yes]`: ends every process of the name with the window's identity checks, after
// listing them (PID, user, path) and asking on the terminal, unless --yes. Exit 0 when all were
// ended, 1 when some were refused or the answer was no, 2 when nothing matched (or the command
// line was wrong, or there is no one to ask).
int RunEnd(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);
// Its --help, which needs no machine.
int WriteEndHelp(const std::vector<std::string>& args, CtlIo& io);

} // namespace quenvary::ctl
