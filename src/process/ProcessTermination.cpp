// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ProcessTermination.h"

#include <algorithm>
#include <cctype>

namespace quenvary::process {

namespace {

// Ends the processes of a name in rounds and turns the outcome into the text the user is told. The
// entry points build an Ending, which carries the name asked for, the ids already seen and the
// report through one run. HoldIfNamed opens an id and matches it through the handle, EndHeld asks
// and then forces what is held, and Run repeats this until a round finds no new match. A handle
// from HoldIfNamed must be closed once, by EndHeld after a confirmed run or by ConfirmThenRun when
// the prompt declines.
constexpr std::uint32_t kFirstBufferBytes = 256 * 4;
constexpr std::uint32_t kModulePathCapacity = 260;

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for a negative char, which a
    // byte above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string TextBeforeNul(const std::string& text) {
    // Without a NUL, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\0'));
}

std::string IdList(const std::vector<std::uint32_t>& ids) {
    std::string text;
    for (const std::uint32_t id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

// "Process 12" or "Processes 12, 14".
std::string Processes(const std::vector<std::uint32_t>& ids) {
    return (ids.size() == 1 ? "Process " : "Processes ") + IdList(ids);
}

// A Windows program's name, which Windows compares without regard to case wherever it runs.
bool IsWindowsProgramName(const std::string& name) {
    // The length test keeps the substr start from going below zero, and it makes a bare ".exe" no
    // program name, while "a.exe" is one.
    return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".exe";
}

// The name without the deleted file's mark; empty when it has none.
std::string WithoutDeletedMark(const std::string& name) {
    const std::string_view mark = platform::kDeletedFileMark;
    // A name that is nothing but the mark counts as having none, so an empty result has a single
    // meaning for NamedAsDeleted: no match.
    if (name.size() <= mark.size() || name.compare(name.size() - mark.size(), mark.size(), mark) != 0)
        return {};
    return name.substr(0, name.size() - mark.size());
}

// The name as the kernel keeps it for a process: cut to its first bytes.
std::string KernelForm(const std::string& name) {
    // The cut counts bytes, not characters. With 15 bytes kept, "long-program-name" becomes
    // "long-program-na".
    return name.substr(0, platform::kKernelNameBytes);
}

} // namespace

// kernelNameOnly and caller do not count here, since those processes were never held. A report of
// no processes at all gives true.
bool TerminationReport::AllEnded() const {
    return otherUsers.empty() && refused.empty() && notSameProgram.empty() && stillRunning.empty();
}

std::vector<std::string> TerminationReport::Failures() const {
    std::vector<std::string> lines;
    if (!otherUsers.empty()) {
        const bool one = otherUsers.size() == 1;
        // The noun follows the total and the verb follows the other users' count: 1 of 3 reads "1
        // of 3 processes named x belongs to another user", and 2 of 5 reads "belong".
        lines.push_back(std::to_string(otherUsers.size()) + " of " + std::to_string(processes) +
                        (processes == 1 ? " process" : " processes") + " named " + name +
                        (one ? " belongs to another user and was not ended."
                             : " belong to another user and were not ended."));
    }
    if (!refused.empty())
        lines.push_back("Permission was refused to end " + name +
                        (refused.size() == 1 ? " (process " : " (processes ") + IdList(refused) + ").");
    if (!notSameProgram.empty())
        lines.push_back(Processes(notSameProgram) +
                        (notSameProgram.size() == 1
                             ? " was not ended: it could no longer be confirmed to run "
                             : " were not ended: they could no longer be confirmed to run ") +
                        name + ".");
    if (!stillRunning.empty())
        lines.push_back(Processes(stillRunning) + " of " + name +
                        (stillRunning.size() == 1 ? " still runs after it was forced to end."
                                                  : " still run after they were forced to end."));
    return lines;
}

std::string TerminationReport::KernelNameOnlyLine() const {
    if (kernelNameOnly.empty())
        return {};
    const bool one = kernelNameOnly.size() == 1;
    return Processes(kernelNameOnly) + (one ? " only calls itself " : " only call themselves ") + name +
           (one ? ": its program could not be verified, so it was left alone."
                : ": their program could not be verified, so they were left alone.");
}

std::string TerminationReport::AlreadyGoneLine() const {
    if (alreadyGone.empty())
        return {};
    return Processes(alreadyGone) + " had ended already.";
}

// Processes that had ended already are not mentioned here. A caller that wants to tell them uses
// AlreadyGoneLine itself.
std::string TerminationReport::Message() const {
    std::string text;
    std::vector<std::string> lines = Failures();
    // Without this test the empty string of KernelNameOnlyLine would be added as a line and leave
    // a stray line break in the text.
    if (!kernelNameOnly.empty())
        lines.push_back(KernelNameOnlyLine());
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

MessageBoxTerminationPrompt::MessageBoxTerminationPrompt(platform::DialogApi& dialogs,
                                                         platform::ClockApi& clock,
                                                         std::function<void()> showProcessPage,
                                                         std::function<void()> endProgram)
    : dialogs_(dialogs), clock_(clock), showProcessPage_(std::move(showProcessPage)),
      endProgram_(std::move(endProgram)) {}

// The held processes are ignored: the box shows the name alone. Any result other than Yes counts
// as declining.
bool MessageBoxTerminationPrompt::Confirm(const std::string& name, const std::vector<HeldProcess>&) {
    return dialogs_.MessageBox("Are you sure to terminate this process\r" + name, "terminate Process",
                               platform::MessageBoxButtons::YesNo,
                               platform::MessageBoxIcon::Critical) == platform::MessageBoxResult::Yes;
}

void MessageBoxTerminationPrompt::Report(const TerminationReport& report) {
    clock_.PumpMessages();
    clock_.PumpMessages();
    // Both callbacks may be empty, and calling an empty std::function throws, so each is tested
    // first. The page is rebuilt before the message box opens, so the user reads the message over
    // the new list.
    if (showProcessPage_)
        showProcessPage_();
    const std::string message = report.Message();
    if (!message.empty())
        dialogs_.MessageBox(message, "terminate Process", platform::MessageBoxButtons::Ok,
                            platform::MessageBoxIcon::Exclamation);
    // Asked to end every process of the name, the window ends its own too, once the others are.
    if (report.caller != 0 && endProgram_)
        endProgram_();
}

// prompt_ is bound to the object ownPrompt_ holds, so ownPrompt_ must stay declared before prompt_
// in the class: members are initialized in declaration order, not in the order written here.
ProcessTermination::ProcessTermination(platform::CorePlatform& platform, platform::DialogApi& dialogs,
                                       std::function<void()> showProcessPage,
                                       std::function<void()> endProgram)
    : platform_(platform), ownPrompt_(std::make_unique<MessageBoxTerminationPrompt>(
                               dialogs, platform.clock(), std::move(showProcessPage), std::move(endProgram))),
      prompt_(*ownPrompt_) {}

ProcessTermination::ProcessTermination(platform::CorePlatform& platform, TerminationPrompt& prompt)
    : platform_(platform), prompt_(prompt) {}

ProcessTermination::~ProcessTermination() = default;

bool ProcessTermination::SameName(const std::string& a, const std::string& b) const {
    // The path separator tells the two kinds of system apart. Where it is '/', both names must end
    // in ".exe" for case to be ignored: "PING.EXE" equals "ping.exe", but "Host" differs from
    // "host".
    if (platform_.system().PathSeparator() == '/' && !(IsWindowsProgramName(a) && IsWindowsProgramName(b)))
        return a == b;
    return Lower(a) == Lower(b);
}

std::string ProcessTermination::ExecutablePath(platform::HANDLE process) {
    platform::ProcessApi& processes = platform_.processes();
    const auto module = processes.EnumProcessModules(process);
    if (!module)
        return {};
    return TextBeforeNul(processes.GetModuleFileNameEx(process, *module, kModulePathCapacity));
}

// Without a separator the whole path is the name. An unreadable path gives an empty name, which
// matches nothing because HoldIfNamed turns away an empty name before it gets here.
std::string ProcessTermination::ExecutableName(platform::HANDLE process) {
    const std::string path = ExecutablePath(process);
    const std::size_t cut = path.rfind(platform_.system().PathSeparator());
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool ProcessTermination::NamedAsDeleted(platform::HANDLE handle, const std::string& name,
                                        const std::string& asked) {
    // The mark is taken off the name asked for, not off the process's own name. The process facts
    // are read last, only once the names agree, so a running program whose file still exists is
    // not matched by the marked spelling.
    const std::string program = WithoutDeletedMark(asked);
    return !program.empty() && SameName(name, program) &&
           platform_.processes().GetProcessFacts(handle).fileDeleted;
}

// Works through the cases by where the process's own name comes from. A program name can match
// only a request for a program, by the reported name, the executable's file name or the deleted
// spelling. A kernel name matches a kernel request directly. Against a program request it is
// compared with the cut name, and MayEnd then decides: one we may end is KernelNameOnly, while
// another user's is Named, so that it is held and EndHeld can list it under otherUsers.
ProcessTermination::Match ProcessTermination::MatchOf(platform::HANDLE handle, const Ending& ending) {
    platform::ProcessApi& processes = platform_.processes();
    const platform::ProcessName own = processes.ProcessNameOf(handle);
    const std::string name = TextBeforeNul(own.text);
    const bool program = ending.kind == platform::NameSource::Program;
    if (own.from == platform::NameSource::Program)
        return program && (SameName(name, ending.name) || SameName(ExecutableName(handle), ending.name) ||
                           NamedAsDeleted(handle, name, ending.name))
                   ? Match::Named
                   : Match::None;
    if (!program)
        return SameName(name, ending.name) ? Match::Named : Match::None;
    // A program's name against the name a process gave itself: another user's program of the
    // name, as far as can be seen (it is only told), or one of ours posing as it.
    if (!SameName(name, KernelForm(ending.name)))
        return Match::None;
    return processes.MayEnd(handle) ? Match::KernelNameOnly : Match::Named;
}

// Id 0 stands for no process. On a non-zero result the caller owns the handle; on every other path
// it is closed here.
platform::HANDLE ProcessTermination::HoldIfNamed(std::uint32_t id, Ending& ending) {
    if (id == 0 || ending.name.empty() || ending.seen.count(id))
        return 0;
    platform::ProcessApi& processes = platform_.processes();
    const platform::HANDLE handle = processes.OpenProcessToEnd(id);
    if (handle == 0)
        return 0;
    // Read through the handle: a number that changed hands since it was listed ends nothing.
    const Match match = MatchOf(handle, ending);
    // Only matches are remembered. An id that did not match is looked at again in the next round,
    // while one that matched is never held or reported twice, even if it survived being forced.
    if (match != Match::None)
        ending.seen.insert(id);
    if (match == Match::Named && id != processes.GetCurrentProcessId())
        return handle;
    if (match == Match::Named)
        ending.report.caller = id;
    if (match == Match::KernelNameOnly)
        ending.report.kernelNameOnly.push_back(id);
    processes.CloseHandle(handle);
    return 0;
}

// Gives candidates only: nothing is ended on the strength of this list, as HoldIfNamed checks each
// id again through its handle. If the snapshot or the enumeration fails, the other still supplies
// ids.
std::vector<std::uint32_t> ProcessTermination::CandidateIds(const std::string& name) {
    platform::ProcessApi& processes = platform_.processes();
    std::vector<std::uint32_t> ids;
    // The snapshot's processes of the name first, in its order; then every other process,
    // whose executable may have the name where the snapshot gives another.
    if (const auto snapshot = processes.CreateToolhelp32Snapshot())
        for (const platform::ProcessEntry32& entry : *snapshot)
            if (SameName(TextBeforeNul(entry.szExeFile), name))
                ids.push_back(entry.th32ProcessID);
    // Every process is searched: a buffer that came back full is doubled and asked again.
    platform::EnumProcessesResult listed;
    // The first 1024 bytes have room for 256 ids of four bytes. If all 1024 come back used there
    // may be more, so 2048 is tried next. The test against UINT32_MAX / 2 stops before doubling
    // could overflow to 0.
    for (std::uint32_t bytes = kFirstBufferBytes; bytes != 0; bytes *= 2) {
        listed = processes.EnumProcesses(bytes);
        if (!listed.ok || listed.bytesReturned < bytes || bytes > UINT32_MAX / 2)
            break;
    }
    if (listed.ok)
        for (const std::uint32_t id : listed.ids)
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
    return ids;
}

// Besides the handles returned, this fills the report: HoldIfNamed notes our own process and the
// kernelNameOnly ones while it goes through the candidates.
std::vector<ProcessTermination::Held> ProcessTermination::HoldMatches(Ending& ending) {
    std::vector<Held> held;
    for (const std::uint32_t id : CandidateIds(ending.name))
        if (const platform::HANDLE handle = HoldIfNamed(id, ending))
            held.push_back({handle, id});
    return held;
}

std::uint32_t ProcessTermination::PidOf(const std::vector<Held>& held, platform::HANDLE handle) {
    const auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.handle == handle; });
    return it == held.end() ? 0 : it->pid;
}

// Only the handles the request reached are returned, so refused, ended and unconfirmed processes
// drop out of the later wait and force. The caller picks gone because its meaning changes: a
// process found ended at the first request goes to alreadyGone, one found ended at the forced
// request goes to ended.
std::vector<platform::HANDLE> ProcessTermination::Send(const std::vector<Held>& held,
                                                       const std::vector<platform::HANDLE>& handles,
                                                       platform::EndRequest how,
                                                       std::vector<std::uint32_t>& gone,
                                                       TerminationReport& report) {
    std::vector<platform::HANDLE> reached;
    for (const platform::HANDLE handle : handles) {
        const std::uint32_t pid = PidOf(held, handle);
        switch (platform_.processes().TerminateProcess(handle, how, 0)) {
        case platform::EndResult::Sent:
            reached.push_back(handle);
            break;
        case platform::EndResult::AlreadyEnded:
            gone.push_back(pid);
            break;
        case platform::EndResult::Refused:
            report.refused.push_back(pid);
            break;
        case platform::EndResult::NotTheSameProcess:
            report.notSameProgram.push_back(pid);
            break;
        }
    }
    return reached;
}

std::vector<platform::HANDLE> ProcessTermination::WaitForEnd(const std::vector<Held>& held,
                                                             const std::vector<platform::HANDLE>& sent,
                                                             std::chrono::milliseconds limit,
                                                             TerminationReport& report) {
    // The platform returns those still running, so whatever is in sent but not in running has
    // ended.
    const std::vector<platform::HANDLE> running = platform_.processes().WaitForProcessesToEnd(sent, limit);
    for (const platform::HANDLE handle : sent)
        if (std::find(running.begin(), running.end(), handle) == running.end())
            report.ended.push_back(PidOf(held, handle));
    return running;
}

// Takes over the handles and puts every held process into one outcome list. For example, of 5
// held, 1 belongs to another user and 4 are asked; 1 of those had already ended, 2 end within
// kGrace, and only the last is forced.
void ProcessTermination::EndHeld(std::vector<Held> held, TerminationReport& report) {
    platform::ProcessApi& processes = platform_.processes();
    std::vector<platform::HANDLE> ours;
    for (const Held& h : held) {
        if (processes.MayEnd(h.handle))
            ours.push_back(h.handle);
        else
            report.otherUsers.push_back(h.pid);
    }
    // Asked first; a process that ends between the wait and its forced end was still ended.
    const auto survivors = WaitForEnd(
        held, Send(held, ours, platform::EndRequest::Ask, report.alreadyGone, report), kGrace, report);
    const auto forced = Send(held, survivors, platform::EndRequest::Force, report.ended, report);
    for (const platform::HANDLE handle : WaitForEnd(held, forced, kForcedWait, report))
        report.stillRunning.push_back(PidOf(held, handle));
    // Closing comes last because the requests, the waits and PidOf all go by handle.
    for (const Held& h : held)
        processes.CloseHandle(h.handle);
}

TerminationReport ProcessTermination::Run(Ending ending, std::vector<Held> first) {
    TerminationReport& report = ending.report;
    report.name = ending.name;
    std::vector<Held> held = std::move(first);
    for (int round = 0; round < kMaxRounds && !ending.name.empty(); ++round) {
        // The processes passed in as first are already in seen, so the search adds only others and
        // the first round ends both together.
        for (const Held& h : HoldMatches(ending))
            held.push_back(h);
        if (held.empty())
            break;
        // The count runs over all rounds: 3 held in the first and 1 new copy in the second give 4.
        report.processes += static_cast<int>(held.size());
        EndHeld(std::move(held), report);
        held.clear();
    }
    for (const Held& h : held)
        platform_.processes().CloseHandle(h.handle);
    // report is a reference into ending, so without the move the return would copy it.
    return std::move(report);
}

TerminationReport ProcessTermination::EndProcessesNamed(const std::string& name, std::uint32_t rowId,
                                                        platform::NameSource kind) {
    Ending ending{name, kind, {}, {}};
    std::vector<Held> first;
    // The row's process is held before any search, and only if it still matches the name. Run
    // takes over the handle. The prompt is neither asked nor told on this path.
    if (const platform::HANDLE own = HoldIfNamed(rowId, ending))
        first.push_back({own, rowId});
    return Run(std::move(ending), std::move(first));
}

// The handles stay open while the user decides, so the answer applies to the very processes that
// were shown. Declining closes them all and skips Report.
std::optional<TerminationReport> ProcessTermination::ConfirmThenRun(Ending ending, std::vector<Held> held) {
    std::vector<HeldProcess> shown;
    for (const Held& h : held)
        shown.push_back({h.pid, ExecutablePath(h.handle)});
    if (!prompt_.Confirm(ending.name, shown)) {
        for (const Held& h : held)
            platform_.processes().CloseHandle(h.handle);
        return std::nullopt;
    }
    TerminationReport report = Run(std::move(ending), std::move(held));
    prompt_.Report(report);
    return report;
}

std::optional<TerminationReport> ProcessTermination::TerminateNamed(const std::string& name,
                                                                    platform::NameSource kind) {
    Ending ending{name, kind, {}, {}};
    // Run sets the name too, but the early return below does not reach Run.
    ending.report.name = name;
    std::vector<Held> held = HoldMatches(ending);
    if (held.empty())
        return std::move(ending.report);
    return ConfirmThenRun(std::move(ending), std::move(held));
}

void ProcessTermination::TerminateSelectedProcess(const ProcessRecords& shown, int selectedRow) {
    if (selectedRow < 1 || static_cast<std::size_t>(selectedRow) > shown.size()) {
        // With the message box prompt an empty report still pumps messages and rebuilds the page.
        // It has no message and no caller, so no box opens and the window stays.
        prompt_.Report(TerminationReport{});
        return;
    }
    const ProcessRecord& record = shown[static_cast<std::size_t>(selectedRow) - 1];
    Ending ending{record.name, record.NameKind(), {}, {}};
    std::vector<Held> own;
    // A process the snapshot did not list shows no identifier: only its name is ended.
    const std::uint32_t id = record.threads ? record.id : 0;
    if (const platform::HANDLE handle = HoldIfNamed(id, ending))
        own.push_back({handle, id});
    // The question is asked even when nothing could be held, unlike in TerminateNamed. After a
    // yes, Run searches for the name itself.
    ConfirmThenRun(std::move(ending), std::move(own));
}

} // namespace quenvary::process
