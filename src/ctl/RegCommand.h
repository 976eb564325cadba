// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// quenvaryctl reg: the program's registry store as .reg text, and single values.
#include "ctl/CtlIo.h"
#include "platform/CorePlatform.h"

#include <string>
#include <vector>

namespace quenvary::ctl {

// args are the words after "reg": export KEY [FILE], import FILE, get KEY VALUE,
// set [--type KIND] KEY VALUE DATA..., each with --help. Returns the exit status.
int RunReg(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);
// reg's --help, or a verb's when the line names one; it needs no machine.
int WriteRegHelp(const std::vector<std::string>& args, CtlIo& io);

} // namespace quenvary::ctl
