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

// Ends the processes of one name once they have been listed and the user has agreed. RunEnd checks
// the command line and gives a TerminalPrompt to ProcessTermination, which does the ending and
// puts the list and the question to the user through it. The report that comes back goes to
// TellEndReport, which writes results to standard output and failures to standard error and picks
// the exit status.
constexpr const char* kUsage = "Usage: quenvaryctl end NAME [--yes] [--kernel-name]\n";
constexpr const char* kHelp =
    "Usage: quenvaryctl end NAME [--yes] [--kernel-name]\n"
    "\n"
    "Ends every process whose program is named NAME, with the checks the window makes: a\n"
    "process is taken hold of when it is listed and only that process is signalled, even if its\n"
    "number passes to another program meanwhile. It is asked to end, then forced after a grace\n"
    "period. Processes of another user are left alone. This quenvaryctl never ends itself.\n"
    "\n"
    "A process whose program cannot be verified (another user's, or one that hides it) is known\n"
    "only by the kernel's name for it, at most 15 bytes, which the process sets itself. NAME does\n"
    "not end such a process of yours: it is left alone and named. Another user's is named as\n"
    "not yours to end when its kernel name is NAME cut to 15 bytes.\n"
    "\n"
    "The processes are listed (PID, user, path) and you are asked to confirm. Afterwards each\n"
    "one is told as ended, had ended already, another user's, refused, no longer confirmed to\n"
    "run the program (not signalled), or still running after it was forced to end.\n"
    "\n"
    "  --yes          end them without asking (needed when standard input is not a terminal)\n"
    "  --kernel-name  NAME is the kernel's name: end the processes of yours known only by it\n"
    "  --help         show this help\n"
    "\n"
    "Exit status: 0 every process was ended (or had ended already), 1 some were not (or you\n"
    "answered no), 2 nothing matched.\n";

// Anything but an answer of yes keeps the processes running.
bool IsYes(std::string answer) {
    // The parameter is unsigned because isspace is undefined for a negative char, which a byte
    // above 0x7F can be.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    answer.erase(answer.begin(), std::find_if_not(answer.begin(), answer.end(), blank));
    // Searching backwards, base() gives the position just after the last character that is not
    // blank. An answer of blanks alone is already empty by now, and this erases nothing. " Yes "
    // ends up as "yes".
    answer.erase(std::find_if_not(answer.rbegin(), answer.rend(), blank).base(), answer.end());
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

// The terminal's prompt: the list of what will be ended and the question unless --yes. What came
// of the run is told once it is over (TellEndReport).
class TerminalPrompt final : public process::TerminationPrompt {
public:
    TerminalPrompt(platform::ProcessApi& processes, CtlIo& io, bool yes, platform::NameSource kind)
        : processes_(processes), io_(io), yes_(yes), kind_(kind) {}

    bool Confirm(const std::string& name, const std::vector<process::HeldProcess>& held) override {
        // The list is written even with --yes, so the output still shows what was picked.
        List(name, held);
        if (yes_)
            return true;
        io_.err << "End " << (held.size() == 1 ? "it" : "them") << "? [y/N] " << std::flush;
        std::string answer;
        // At end of input nobody pressed Enter, so the line break is written here; the answer
        // stays empty and counts as no. A last "y" without a line break is still read and counts
        // as yes.
        if (!std::getline(io_.in, answer))
            io_.err << '\n';
        return IsYes(answer);
    }

    void Report(const process::TerminationReport&) override {}

private:
    void List(const std::string& name, const std::vector<process::HeldProcess>& held) {
        std::vector<std::string> users;
        // The width of the heading "USER", so the column is never narrower than its title.
        std::size_t userWidth = 4;
        for (const process::HeldProcess& p : held) {
            // Owners are looked up before anything is written, since the widest one sets the
            // column for every row. users runs parallel to held: users[i] belongs to held[i].
            users.push_back(processes_.ProcessOwnerName(p.pid).value_or("?"));
            userWidth = std::max(userWidth, users.back().size());
        }
        io_.out << held.size() << (held.size() == 1 ? " process" : " processes")
                << (kind_ == platform::NameSource::Kernel ? " with the kernel name " : " named ") << name
                << ":\n";
        io_.out << std::setw(10) << "PID"
                << "  " << std::left << std::setw(static_cast<int>(userWidth)) << "USER"
                << "  PATH\n";
        for (std::size_t i = 0; i < held.size(); ++i) {
            io_.out << std::right << std::setw(10) << held[i].pid << "  " << std::left
                    << std::setw(static_cast<int>(userWidth)) << users[i] << "  "
                    << (held[i].path.empty() ? "-" : held[i].path) << '\n';
        }
        // setw is spent on one item but std::left stays on the stream, so the alignment is set
        // back for whoever writes next. The flush puts the list out before the question, which
        // goes to another stream.
        io_.out << std::right << std::flush;
    }

    // Both references are only borrowed, so the process interface and the streams must outlive the
    // prompt.
    platform::ProcessApi& processes_;
    CtlIo& io_;
    bool yes_;
    platform::NameSource kind_;
};

// This user's processes that only call themselves by the name, and how to end them.
void TellLeftAlone(const process::TerminationReport& report, CtlIo& io) {
    if (!report.kernelNameOnly.empty())
        io.out << report.KernelNameOnlyLine() << " Give --kernel-name to end "
               << (report.kernelNameOnly.size() == 1 ? "it" : "them") << " by that name.\n";
}

// "Ended 3 processes named x." when every process held was ended, else "Ended 1 of 3 ...".
std::string EndedLine(const process::TerminationReport& report, const std::string& described) {
    const std::string held = std::to_string(report.processes);
    const std::string ended = std::to_string(report.ended.size());
    // The noun follows the number held, not the number ended: one held and none ended gives "Ended
    // 0 of 1 process".
    return "Ended " + (ended == held ? held : ended + " of " + held) +
           (report.processes == 1 ? " process " : " processes ") + described + ".";
}

} // namespace

int WriteEndHelp(const std::vector<std::string>&, CtlIo& io) {
    io.out << kHelp;
    return kExitOk;
}

int TellEndReport(const process::TerminationReport& report, platform::NameSource kind, CtlIo& io) {
    const std::string described =
        (kind == platform::NameSource::Kernel ? "with the kernel name " : "named ") + report.name;
    // Nothing was held, so there is no count to tell, and the status is the one for a wrong
    // command line.
    if (report.processes == 0) {
        TellLeftAlone(report, io);
        // If processes known only by their kernel name were just listed as left alone, "no
        // process" would contradict that line, so the message says "no program".
        const std::string what = report.kernelNameOnly.empty() ? "no process " : "no program ";
        return Fail(io, what + described + " is running" + (report.caller ? " but this quenvaryctl" : ""),
                    kExitUsage);
    }
    io.out << EndedLine(report, described) << '\n';
    if (!report.alreadyGone.empty())
        io.out << report.AlreadyGoneLine() << '\n';
    TellLeftAlone(report, io);
    if (report.caller != 0)
        io.out << "This quenvaryctl (process " << report.caller << ") was left out: it does the ending.\n";
    // Standard output is flushed first so that, on a shared terminal, the failures come after the
    // summary.
    io.out << std::flush;
    for (const std::string& line : report.Failures())
        Fail(io, line);
    return report.AllEnded() ? kExitOk : kExitFailed;
}

int RunEnd(const std::vector<std::string>& args, platform::CorePlatform& platform, CtlIo& io) {
    const CtlArgs parsed = ParseCtlArgs(args, {"--yes", "-y", "--kernel-name"});
    std::string wrong = parsed.error;
    // Each check runs only while wrong is empty, so the first mistake found is the one reported.
    // It also makes the later front() calls valid, because a missing NAME has already set wrong by
    // then.
    if (wrong.empty() && parsed.operands.size() > 1)
        wrong = "one NAME only";
    if (wrong.empty() && (parsed.operands.empty() || parsed.operands.front().empty()))
        wrong = "which processes? Give the NAME of their program";
    const auto kind =
        parsed.Has("--kernel-name") ? platform::NameSource::Kernel : platform::NameSource::Program;
    // No kernel name is longer than this, so such a NAME could never match; it is refused here
    // instead of being reported as not running.
    if (wrong.empty() && kind == platform::NameSource::Kernel &&
        parsed.operands.front().size() > platform::kKernelNameBytes)
        wrong = "a kernel name has at most " + std::to_string(platform::kKernelNameBytes) + " bytes";
    if (!wrong.empty()) {
        io.err << kUsage;
        return Fail(io, "end: " + wrong, kExitUsage);
    }
    const std::string& name = parsed.operands.front();
    const bool yes = parsed.Has("--yes") || parsed.Has("-y");
    // Without a terminal there is nobody to answer, so the command stops before it looks for any
    // process.
    if (!yes && !io.inIsTerminal)
        return Fail(io,
                    "end: standard input is not a terminal to confirm on; give --yes to end without asking",
                    kExitUsage);

    // Declared before the termination that uses it, so it is destroyed after it.
    TerminalPrompt prompt(platform.processes(), io, yes, kind);
    process::ProcessTermination termination(platform, prompt);
    const std::optional<process::TerminationReport> report = termination.TerminateNamed(name, kind);
    // No report means that the run stopped without ending anything, as after an answer of no.
    if (!report)
        return Fail(io, "nothing was ended", kExitFailed);
    return TellEndReport(*report, kind, io);
}

} // namespace quenvary::ctl
