// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ctl/CtlIo.h"

#include <string>
#include <vector>

namespace quenvary::platform {
class CorePlatform;
}

namespace quenvary::ctl {

// `history [--json]`: the receipts of the past optimizations and held-back automatic runs that
// the store keeps, newest first: a line each (when, who asked, the receipt as the memory page
// words it), or one JSON document with the figures in bytes.
int RunHistory(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);
// Its --help, which needs no machine.
int WriteHistoryHelp(const std::vector<std::string>& args, CtlIo& io);

} // namespace quenvary::ctl
