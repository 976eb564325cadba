// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CorePlatform.h"
#include "platform/DialogApi.h"
#include "process/ProcessRow.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenvary::process {

// What ending the processes of a name came to, for the message after the run.
struct TerminationReport {
    std::string name;
    int processes = 0;                     // every process of the name that was held
    std::vector<std::uint32_t> otherUsers; // not ours to end: left alone, not signalled
    std::vector<std::uint32_t> refused;    // the system refused to end them

    // What the user is told: empty when every process that could be ended was ended.
    std::string Message() const;
};

// A process of the name, held until it is ended: what the one who confirms is shown.
struct HeldProcess {
    std::uint32_t pid = 0;
    std::string path; // the executable's full path; empty when it cannot be read
};

// Who is asked before processes are ended, and told what came of it: the window's message
// boxes, or a terminal.
class TerminationPrompt {
public:
    virtual ~TerminationPrompt() = default;
    // The processes of the name held so far (the run also ends copies that start meanwhile);
    // true to end them.
    virtual bool Confirm(const std::string& name, const std::vector<HeldProcess>& held) = 0;
    // Once the run is over.
    virtual void Report(const TerminationReport& report) = 0;
};

// The window's prompt: asks "terminate Process" in a message box; once the run is over pumps
// twice, rebuilds the process page and then tells in a message box what could not be ended.
class MessageBoxTerminationPrompt final : public TerminationPrompt {
public:
    MessageBoxTerminationPrompt(platform::DialogApi& dialogs, platform::ClockApi& clock,
                                std::function<void()> showProcessPage);
    bool Confirm(const std::string& name, const std::vector<HeldProcess>& held) override;
    void Report(const TerminationReport& report) override;

private:
    platform::DialogApi& dialogs_;
    platform::ClockApi& clock_;
    std::function<void()> showProcessPage_;
};

// Ending every running process of a name, after the one who asked confirms it.
//
// Names compare without regard to case on a Windows machine and exactly on the Linux host,
// where "Host" and "host" are two programs. A name matches only as a whole file name: ending
// "host.exe" never touches "svchost.exe". A process is of the name when its snapshot name or
// its executable's file name is that name.
//
// Every process of the name is taken hold of through a handle when the matches are listed, and
// only ever signalled through that handle; all are asked to end at once, then the survivors
// forced at once, so the run waits twice whatever the number of processes.
class ProcessTermination {
public:
    // The window's: asks and tells with message boxes; showProcessPage rebuilds the process
    // page once the processes are ended.
    ProcessTermination(platform::CorePlatform& platform, platform::DialogApi& dialogs,
                       std::function<void()> showProcessPage);
    // Asks and tells through prompt, which must outlive this.
    ProcessTermination(platform::CorePlatform& platform, TerminationPrompt& prompt);
    ~ProcessTermination();

    // Asks; once confirmed ends the processes of the row's name and reports (the window's
    // prompt: "terminate Process", then the rebuilt page and what could not be ended).
    // selectedRow is the position (from 1) the list reports as selected, 0 for none: nothing is
    // asked then, and the report is empty. The row's own process is taken hold of before the
    // question, and only while it is still a process of the row's name, so an identifier that
    // has passed to another program by then ends nothing.
    void TerminateSelectedProcess(const ProcessRows& rows, int selectedRow);

    // Takes hold of every process of the name, shows them to the prompt, and once it confirms
    // ends them (and copies that start meanwhile) and reports. Nothing is asked or reported when
    // no process of the name is running: the report then counts 0 processes. Nothing when the
    // prompt declined; every process is let go then.
    std::optional<TerminationReport> TerminateNamed(const std::string& name);

    // Ends every process of this name, and process rowId while it is one of them. Copies that
    // start meanwhile are ended by further rounds, at most kMaxRounds.
    TerminationReport EndProcessesNamed(const std::string& name, std::uint32_t rowId = 0);

    // How long the processes asked to end get before they are forced, and how long the forced
    // ones are then waited for.
    static constexpr std::chrono::milliseconds kGrace{1500};
    static constexpr std::chrono::milliseconds kForcedWait{2000};
    // Against a program that keeps starting new copies of itself.
    static constexpr int kMaxRounds = 8;

private:
    struct Held {
        platform::HANDLE handle = 0;
        std::uint32_t pid = 0;
    };

    bool SameName(const std::string& a, const std::string& b) const;
    std::string ExecutablePath(platform::HANDLE process);
    std::string ExecutableName(platform::HANDLE process);
    // A handle on process id while it is a process of this name, else 0.
    platform::HANDLE HoldIfNamed(std::uint32_t id, const std::string& name);
    // Every process of the name not yet in done, each taken hold of.
    std::vector<Held> HoldMatches(const std::string& name, const std::set<std::uint32_t>& done);
    std::vector<std::uint32_t> CandidateIds(const std::string& name);
    void EndHeld(std::vector<Held> held, TerminationReport& report);
    TerminationReport Run(const std::string& name, std::vector<Held> first);
    // The prompt's question over what is held; on yes the run and its report.
    std::optional<TerminationReport> ConfirmThenRun(const std::string& name, std::vector<Held> held);

    platform::CorePlatform& platform_;
    std::unique_ptr<TerminationPrompt> ownPrompt_;
    TerminationPrompt& prompt_;
};

} // namespace quenvary::process
