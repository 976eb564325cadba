// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "ctl/CtlIo.h"
#include "platform/ProcessApi.h"
#include "process/ProcessTermination.h"

#include <string>
#include <vector>

namespace quenvary::ctl {

// `end NAME [--yes] [--kernel-name]`: ends every process of the name with the window's identity
// checks, after listing them (PID, user, path) and asking on the terminal, unless --yes; with
// --kernel-name NAME is the kernel's name of processes whose program cannot be verified. Exit 0
// when every one was ended or had ended already, 1 when some were not or the answer was no, 2
// when nothing matched (or the command line was wrong, or there is no one to ask).
int RunEnd(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);
// What came of a run, as RunEnd tells it: the count ended and what was left out by design on
// standard output, each way processes were not ended on standard error. The exit status.
int TellEndReport(const process::TerminationReport& report, platform::NameSource kind, CtlIo& io);
// Its --help, which needs no machine.
int WriteEndHelp(const std::vector<std::string>& args, CtlIo& io);

} // namespace quenvary::ctl
