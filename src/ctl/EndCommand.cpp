// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/EndCommand.h"

#include "ctl/CtlArgs.h"

#include "platform/CorePlatform.h"
#include "process/ProcessTermination.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <sstream>

namespace quenvary::ctl {

namespace {

constexpr const char* kUsage = "Usage: quenvaryctl end NAME [--yes]\n";
constexpr const char* kHelp =
    "Usage: quenvaryctl end NAME [--yes]\n"
    "\n"
    "Ends every process whose program is named NAME, with the checks the window makes: a\n"
    "process is taken hold of when it is listed and only that process is signalled, even if its\n"
    "number passes to another program meanwhile. It is asked to end, then forced after a grace\n"
    "period. Processes of another user are left alone.\n"
    "\n"
    "The processes are listed (PID, user, path) and you are asked to confirm.\n"
    "\n"
    "  --yes    end them without asking (needed when standard input is not a terminal)\n"
    "  --help   show this help\n"
    "\n"
    "Exit status: 0 all were ended, 1 some were not (or you answered no), 2 nothing matched.\n";

// Anything but an answer of yes keeps the processes running.
bool IsYes(std::string answer) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    answer.erase(answer.begin(), std::find_if_not(answer.begin(), answer.end(), blank));
    answer.erase(std::find_if_not(answer.rbegin(), answer.rend(), blank).base(), answer.end());
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

// The terminal's prompt: the list of what will be ended, the question unless --yes, and what
// could not be ended on standard error.
class TerminalPrompt final : public process::TerminationPrompt {
public:
    TerminalPrompt(platform::ProcessApi& processes, CtlIo& io, bool yes)
        : processes_(processes), io_(io), yes_(yes) {}

    bool Confirm(const std::string& name, const std::vector<process::HeldProcess>& held) override {
        List(name, held);
        if (yes_)
            return true;
        io_.err << "End " << (held.size() == 1 ? "it" : "them") << "? [y/N] " << std::flush;
        std::string answer;
        if (!std::getline(io_.in, answer))
            io_.err << '\n';
        return IsYes(answer);
    }

    void Report(const process::TerminationReport& report) override {
        const std::string message = report.Message();
        std::istringstream lines(message);
        for (std::string line; std::getline(lines, line);)
            Fail(io_, line);
    }

private:
    void List(const std::string& name, const std::vector<process::HeldProcess>& held) {
        std::vector<std::string> users;
        std::size_t userWidth = 4;
        for (const process::HeldProcess& p : held) {
            users.push_back(processes_.ProcessOwnerName(p.pid).value_or("?"));
            userWidth = std::max(userWidth, users.back().size());
        }
        io_.out << held.size() << (held.size() == 1 ? " process" : " processes") << " named " << name
                << ":\n";
        io_.out << std::setw(10) << "PID"
                << "  " << std::left << std::setw(static_cast<int>(userWidth)) << "USER"
                << "  PATH\n";
        for (std::size_t i = 0; i < held.size(); ++i) {
            io_.out << std::right << std::setw(10) << held[i].pid << "  " << std::left
                    << std::setw(static_cast<int>(userWidth)) << users[i] << "  "
                    << (held[i].path.empty() ? "-" : held[i].path) << '\n';
        }
        io_.out << std::right << std::flush;
    }

    platform::ProcessApi& processes_;
    CtlIo& io_;
    bool yes_;
};

} // namespace

int WriteEndHelp(const std::vector<std::string>&, CtlIo& io) {
    io.out << kHelp;
    return kExitOk;
}

int RunEnd(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    const CtlArgs parsed = ParseCtlArgs(args, {"--yes", "-y"});
    std::string wrong = parsed.error;
    if (wrong.empty() && parsed.operands.size() > 1)
        wrong = "one NAME only";
    if (wrong.empty() && (parsed.operands.empty() || parsed.operands.front().empty()))
        wrong = "which processes? Give the NAME of their program";
    if (!wrong.empty()) {
        io.err << kUsage;
        return Fail(io, "end: " + wrong, kExitUsage);
    }
    const std::string& name = parsed.operands.front();
    const bool yes = parsed.Has("--yes") || parsed.Has("-y");
    if (!yes && !io.inIsTerminal)
        return Fail(io,
                    "end: standard input is not a terminal to confirm on; give --yes to end without asking",
                    kExitUsage);

    TerminalPrompt prompt(platform.processes(), io, yes);
    process::ProcessTermination termination(platform, prompt);
    const std::optional<process::TerminationReport> report = termination.TerminateNamed(name);
    if (!report)
        return Fail(io, "nothing was ended", kExitFailed);
    if (report->processes == 0)
        return Fail(io, "no process named " + name + " is running", kExitUsage);
    if (!report->otherUsers.empty() || !report->refused.empty())
        return kExitFailed;
    const int ended = report->processes;
    io.out << "Ended " << ended << (ended == 1 ? " process" : " processes") << " named " << name << ".\n";
    return kExitOk;
}

} // namespace quenvary::ctl
