// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/Commands.h"

#include "ctl/DescribeCommand.h"
#include "ctl/EndCommand.h"
#include "ctl/HistoryCommand.h"
#include "ctl/OptimizeCommand.h"
#include "ctl/PsCommand.h"
#include "ctl/RegCommand.h"
#include "support/Version.h"

#include <algorithm>
#include <exception>

namespace quenvary::ctl {

namespace {

// Runs the quenvaryctl command line: it answers the program's own --help and --version and hands
// the remaining arguments to the subcommand named first. RunQuenvaryctl finds that name in
// Subcommands(), the same table the help is printed from, so a new row makes a command both
// runnable and listed. The command receives the platform through MachineOnFirstUse, which puts off
// making it. Standard exceptions that leave a command become a message and the failure status.
constexpr std::string_view kProgramHelp =
    "Quenvary's process list, file details, memory optimizer and settings without the window.\n"
    "Errors go to standard error; the exit status is 0 on success, 1 when some of the work\n"
    "failed and 2 for a wrong command line.\n";

void WriteProgramHelp(CtlIo& io) {
    io.out << "Usage: quenvaryctl COMMAND [OPTION]...\n"
              "       quenvaryctl --help | --version\n\n"
           << kProgramHelp << "\nCommands:\n";
    // The longest name sets the column. With describe and optimize at 8 letters, ps is followed by
    // 8 - 2 + 3 = 9 blanks.
    std::size_t width = 0;
    for (const Subcommand& command : Subcommands())
        width = std::max(width, command.name.size());
    for (const Subcommand& command : Subcommands())
        io.out << "  " << command.name << std::string(width - command.name.size() + 3, ' ') << command.summary
               << '\n';
    io.out << "\nRun \"quenvaryctl COMMAND --help\" for a command's options.\n";
}

void WriteCommandHelp(const Subcommand& command, CtlIo& io) {
    // The full stop is added here, so the summaries in the table are written without one.
    io.out << "Usage: quenvaryctl " << command.synopsis << "\n\n" << command.summary << ".\n";
    if (!command.help.empty())
        io.out << '\n' << command.help;
}

// The machine a command runs on, made at the command's first call for a part of it.
class MachineOnFirstUse final : public platform::CorePlatform {
public:
    explicit MachineOnFirstUse(const PlatformMaker& make) : make_(make) {}
    platform::MemoryApi& memory() override { return Machine().memory(); }
    platform::ProcessApi& processes() override { return Machine().processes(); }
    platform::ProcessFiguresApi& processFigures() override { return Machine().processFigures(); }
    platform::SystemApi& system() override { return Machine().system(); }
    platform::RegistryApi& registry() override { return Machine().registry(); }
    platform::FileApi& files() override { return Machine().files(); }
    platform::RunHistoryApi& runHistory() override { return Machine().runHistory(); }
    platform::ClockApi& clock() override { return Machine().clock(); }

private:
    // Each accessor above comes through here, so the first one used makes the machine and later
    // ones share it. If the maker throws, machine_ stays empty and the exception passes into the
    // command. The maker has to return a machine or throw, as null is not tested for.
    platform::CorePlatform& Machine() {
        if (!machine_)
            machine_ = make_();
        return *machine_;
    }

    // Held by reference, so the maker must outlive this object; in RunQuenvaryctl it lasts until
    // the command has returned.
    const PlatformMaker& make_;
    std::unique_ptr<platform::CorePlatform> machine_;
};

// --help anywhere before "--" asks for help, whatever else the line holds.
bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // Words after "--" are operands: in "end -- --help" the last word is a name and not a
        // request.
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

} // namespace

// Built at the first call and kept until the program ends, so references into it stay valid. The
// rows fill Subcommand by position: ps and describe carry help text and leave writeHelp null,
// while the others leave the text empty and give a writer.
const std::vector<Subcommand>& Subcommands() {
    static const std::vector<Subcommand> commands = {
        {"ps", kPsSynopsis, kPsSummary, kPsHelp, &RunPs},
        {"describe", kDescribeSynopsis, kDescribeSummary, kDescribeHelp, &RunDescribe},
        {"optimize", "optimize [--limit MB] [--follow]",
         "free physical memory as the window's optimizer does", "", &RunOptimize, &WriteOptimizeHelp},
        {"end", "end NAME [--yes] [--kernel-name]",
         "end every process of a program, with the window's checks", "", &RunEnd, &WriteEndHelp},
        {"history", "history [--json]", "the receipts of past memory releases", "", &RunHistory,
         &WriteHistoryHelp},
        {"reg", "reg export [--version5] KEY [FILE]",
         "export, import, read and write the program's registry store", "", &RunReg, &WriteRegHelp},
    };
    return commands;
}

int RunQuenvaryctl(const std::vector<std::string>& args, const PlatformMaker& makePlatform, CtlIo& io) {
    if (args.empty()) {
        Fail(io, "no command given", kExitUsage);
        io.err << "Try \"quenvaryctl --help\".\n";
        return kExitUsage;
    }
    const std::string& first = args.front();
    if (first == "--help" || first == "-h") {
        WriteProgramHelp(io);
        return kExitOk;
    }
    if (first == "--version") {
        io.out << "quenvaryctl " << kVersionText << '\n';
        return kExitOk;
    }
    // Tested before the lookup, so a mistyped option is not reported as an unknown command. An
    // argument may be an empty string, on which front() must not be called; it goes on to fail the
    // lookup.
    if (!first.empty() && first.front() == '-')
        return Fail(io, "unknown option " + first + "; try \"quenvaryctl --help\"", kExitUsage);

    const auto& commands = Subcommands();
    const auto command =
        std::find_if(commands.begin(), commands.end(), [&](const Subcommand& c) { return c.name == first; });
    if (command == commands.end())
        return Fail(io, "unknown command \"" + first + "\"; try \"quenvaryctl --help\"", kExitUsage);

    // Options after the name belong to the command: "ps --version" gives RunPs the list
    // {"--version"} and prints no program version.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (AsksForHelp(rest)) {
        // The writer receives the remaining arguments, from which it can choose its text, and its
        // status becomes the program's.
        if (command->writeHelp)
            return command->writeHelp(rest, io);
        WriteCommandHelp(*command, io);
        return kExitOk;
    }
    try {
        // The maker runs inside command->run, so the call has to stand within the try for its
        // errors to be reported below.
        MachineOnFirstUse machine(makePlatform);
        return command->run(rest, machine, io);
    } catch (const std::exception& e) {
        // The machine could not be made (an unknown QUENVARY_PLATFORM, an unreadable fixture) or
        // the work met something it could not go on with.
        return Fail(io, e.what(), kExitFailed);
    }
}

} // namespace quenvary::ctl
