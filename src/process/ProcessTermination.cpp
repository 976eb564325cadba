// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ProcessTermination.h"

#include "support/Numbers.h"

#include <algorithm>
#include <cctype>

namespace quenvary::process {

namespace {

constexpr std::uint32_t kFirstBufferBytes = 256 * 4;
constexpr std::uint32_t kModulePathCapacity = 260;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string TextBeforeNul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

// The "ID" cell as the identifier it names; 0 for none or a figure no process can have.
std::uint32_t IdOfCell(const std::string& cell) {
    const std::int64_t id = support::RoundHalfEven(support::LeadingNumber(cell));
    return id > 0 && id <= static_cast<std::int64_t>(UINT32_MAX) ? static_cast<std::uint32_t>(id) : 0;
}

std::string IdList(const std::vector<std::uint32_t>& ids) {
    std::string text;
    for (const std::uint32_t id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

} // namespace

std::string TerminationReport::Message() const {
    std::string text;
    if (!otherUsers.empty()) {
        const bool one = otherUsers.size() == 1;
        text += std::to_string(otherUsers.size()) + " of " + std::to_string(processes) +
                (processes == 1 ? " process" : " processes") + " named " + name +
                (one ? " belongs to another user and was not ended."
                     : " belong to another user and were not ended.");
    }
    if (!refused.empty()) {
        if (!text.empty())
            text += '\n';
        text += "Permission was refused to end " + name +
                (refused.size() == 1 ? " (process " : " (processes ") + IdList(refused) + ").";
    }
    return text;
}

MessageBoxTerminationPrompt::MessageBoxTerminationPrompt(platform::DialogApi& dialogs, platform::ClockApi& clock,
                                                         std::function<void()> showProcessPage)
    : dialogs_(dialogs), clock_(clock), showProcessPage_(std::move(showProcessPage)) {}

bool MessageBoxTerminationPrompt::Confirm(const std::string& name, const std::vector<HeldProcess>&) {
    return dialogs_.MessageBox("Are you sure to terminate this process\r" + name, "terminate Process",
                                          platform::MessageBoxButtons::YesNo, platform::MessageBoxIcon::Critical) ==
           platform::MessageBoxResult::Yes;
}

void MessageBoxTerminationPrompt::Report(const TerminationReport& report) {
    clock_.PumpMessages();
    clock_.PumpMessages();
    if (showProcessPage_)
        showProcessPage_();
    const std::string message = report.Message();
    if (!message.empty())
        dialogs_.MessageBox(message, "terminate Process", platform::MessageBoxButtons::Ok,
                                       platform::MessageBoxIcon::Exclamation);
}

ProcessTermination::ProcessTermination(platform::CorePlatform& platform, platform::DialogApi& dialogs,
                                       std::function<void()> showProcessPage)
    : platform_(platform),
      ownPrompt_(std::make_unique<MessageBoxTerminationPrompt>(dialogs, platform.clock(), std::move(showProcessPage))),
      prompt_(*ownPrompt_) {}

ProcessTermination::ProcessTermination(platform::CorePlatform& platform, TerminationPrompt& prompt)
    : platform_(platform), prompt_(prompt) {}

ProcessTermination::~ProcessTermination() = default;

bool ProcessTermination::SameName(const std::string& a, const std::string& b) const {
    if (platform_.system().PathSeparator() == '/')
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

std::string ProcessTermination::ExecutableName(platform::HANDLE process) {
    const std::string path = ExecutablePath(process);
    const std::size_t cut = path.rfind(platform_.system().PathSeparator());
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

platform::HANDLE ProcessTermination::HoldIfNamed(std::uint32_t id, const std::string& name) {
    if (id == 0 || name.empty())
        return 0;
    platform::ProcessApi& processes = platform_.processes();
    const platform::HANDLE handle = processes.OpenProcessToEnd(id);
    if (handle == 0)
        return 0;
    // Read through the handle: a number that changed hands since it was listed ends nothing.
    if (SameName(TextBeforeNul(processes.ProcessNameOf(handle).text), name) ||
        SameName(ExecutableName(handle), name))
        return handle;
    processes.CloseHandle(handle);
    return 0;
}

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

std::vector<ProcessTermination::Held> ProcessTermination::HoldMatches(const std::string& name,
                                                                      const std::set<std::uint32_t>& done) {
    std::vector<Held> held;
    for (const std::uint32_t id : CandidateIds(name)) {
        if (done.count(id))
            continue;
        if (const platform::HANDLE handle = HoldIfNamed(id, name))
            held.push_back({handle, id});
    }
    return held;
}

void ProcessTermination::EndHeld(std::vector<Held> held, TerminationReport& report) {
    platform::ProcessApi& processes = platform_.processes();
    const auto pidOf = [&](platform::HANDLE handle) {
        return std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.handle == handle; })->pid;
    };
    // Sends the request to each; the handles it reached.
    const auto send = [&](const std::vector<platform::HANDLE>& handles, platform::EndRequest how) {
        std::vector<platform::HANDLE> reached;
        for (const platform::HANDLE handle : handles) {
            switch (processes.TerminateProcess(handle, how, 0)) {
            case platform::EndResult::Sent:
                reached.push_back(handle);
                break;
            case platform::EndResult::Refused:
                report.refused.push_back(pidOf(handle));
                break;
            case platform::EndResult::AlreadyEnded:
            case platform::EndResult::NotTheSameProcess:
                break;
            }
        }
        return reached;
    };

    std::vector<platform::HANDLE> ours;
    for (const Held& h : held) {
        if (processes.MayEnd(h.handle))
            ours.push_back(h.handle);
        else
            report.otherUsers.push_back(h.pid);
    }
    const auto asked = send(ours, platform::EndRequest::Ask);
    const auto survivors = processes.WaitForProcessesToEnd(asked, kGrace);
    const auto forced = send(survivors, platform::EndRequest::Force);
    processes.WaitForProcessesToEnd(forced, kForcedWait);
    for (const Held& h : held)
        processes.CloseHandle(h.handle);
}

TerminationReport ProcessTermination::Run(const std::string& name, std::vector<Held> first) {
    TerminationReport report;
    report.name = name;
    std::set<std::uint32_t> done;
    for (const Held& h : first)
        done.insert(h.pid);
    std::vector<Held> held = std::move(first);
    for (int round = 0; round < kMaxRounds && !name.empty(); ++round) {
        for (Held& h : HoldMatches(name, done)) {
            done.insert(h.pid);
            held.push_back(h);
        }
        if (held.empty())
            break;
        report.processes += static_cast<int>(held.size());
        EndHeld(std::move(held), report);
        held.clear();
    }
    for (const Held& h : held)
        platform_.processes().CloseHandle(h.handle);
    return report;
}

TerminationReport ProcessTermination::EndProcessesNamed(const std::string& name, std::uint32_t rowId) {
    std::vector<Held> first;
    if (const platform::HANDLE own = HoldIfNamed(rowId, name))
        first.push_back({own, rowId});
    return Run(name, std::move(first));
}

std::optional<TerminationReport> ProcessTermination::ConfirmThenRun(const std::string& name,
                                                                   std::vector<Held> held) {
    std::vector<HeldProcess> shown;
    for (const Held& h : held)
        shown.push_back({h.pid, ExecutablePath(h.handle)});
    if (!prompt_.Confirm(name, shown)) {
        for (const Held& h : held)
            platform_.processes().CloseHandle(h.handle);
        return std::nullopt;
    }
    TerminationReport report = Run(name, std::move(held));
    prompt_.Report(report);
    return report;
}

std::optional<TerminationReport> ProcessTermination::TerminateNamed(const std::string& name) {
    std::vector<Held> held = HoldMatches(name, {});
    if (held.empty()) {
        TerminationReport none;
        none.name = name;
        return none;
    }
    return ConfirmThenRun(name, std::move(held));
}

void ProcessTermination::TerminateSelectedProcess(const ProcessRows& rows, int selectedRow) {
    if (selectedRow < 1 || static_cast<std::size_t>(selectedRow) > rows.size()) {
        prompt_.Report(TerminationReport{});
        return;
    }
    const ProcessRow& row = rows[static_cast<std::size_t>(selectedRow) - 1];
    std::vector<Held> own;
    const std::uint32_t id = IdOfCell(row.id);
    if (const platform::HANDLE handle = HoldIfNamed(id, row.name))
        own.push_back({handle, id});
    ConfirmThenRun(row.name, std::move(own));
}

} // namespace quenvary::process
