// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// quenvaryctl's command line: the table of subcommands, the program's own options (--help,
// --version) and the usage errors, which exit 2 before any work is done.
#include "ctl/CtlIo.h"
#include "platform/CorePlatform.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenvary::ctl {

// Every subcommand: its arguments after its name, the machine, and the streams.
using RunCommand = int (*)(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io);

struct Subcommand {
    std::string_view name;
    std::string_view synopsis; // the usage line after "quenvaryctl "
    std::string_view summary;  // one line for the program's help
    std::string_view help;     // the paragraphs of the subcommand's --help, after the usage line
    RunCommand run;
    // Where the command writes its own --help (one per verb, for reg); with no machine made.
    int (*writeHelp)(const std::vector<std::string>& args, CtlIo& io) = nullptr;
};

// In the order the program's help lists them.
const std::vector<Subcommand>& Subcommands();

// The machine is made only when a subcommand first asks for a part of it, which each does once
// it has read its own line: --help, --version and usage errors never touch it, and a usage error
// is told as one even where no machine could be made.
using PlatformMaker = std::function<std::unique_ptr<platform::CorePlatform>()>;

// The whole program, args without the program's name. Its exit status.
int RunQuenvaryctl(const std::vector<std::string>& args, const PlatformMaker& makePlatform, CtlIo& io);

} // namespace quenvary::ctl
