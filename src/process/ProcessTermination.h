// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CorePlatform.h"
#include "platform/DialogApi.h"
#include "process/ProcessRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenvary::process {

// What ending the processes of a name came to, for the message after the run: each process
// held is in one of ended, alreadyGone, otherUsers, refused, notSameProgram or stillRunning.
struct TerminationReport {
    std::string name;
    int processes = 0;                         // every process of the name that was held
    std::vector<std::uint32_t> ended;          // asked or forced to end, and gone
    std::vector<std::uint32_t> alreadyGone;    // had ended by the time they were asked
    std::vector<std::uint32_t> otherUsers;     // not ours to end: left alone, not signalled
    std::vector<std::uint32_t> refused;        // the system refused to end them
    std::vector<std::uint32_t> notSameProgram; // could no longer be confirmed to run it: not signalled
    std::vector<std::uint32_t> stillRunning;   // forced to end, and still running after the wait
    // Processes of this user that only call themselves by the name (the kernel's name, which a
    // process sets itself) while the name was given as a program's: left alone, not held.
    std::vector<std::uint32_t> kernelNameOnly;
    // This program's own process, when it is of the name: left out, never signalled; 0 for none.
    std::uint32_t caller = 0;

    // True when every process held ended or had ended already.
    bool AllEnded() const;
    // One line for each way processes were not ended; none when AllEnded.
    std::vector<std::string> Failures() const;
    // The lines about kernelNameOnly and alreadyGone; empty when there are none.
    std::string KernelNameOnlyLine() const;
    std::string AlreadyGoneLine() const;
    // What the user is told: the failures, then kernelNameOnly; empty when every process that
    // could be ended was ended.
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
// When the window's own process was of the name, it is ended last, by endProgram (the window's
// "End"), after every other one.
class MessageBoxTerminationPrompt final : public TerminationPrompt {
public:
    MessageBoxTerminationPrompt(platform::DialogApi& dialogs, platform::ClockApi& clock,
                                std::function<void()> showProcessPage, std::function<void()> endProgram = {});
    bool Confirm(const std::string& name, const std::vector<HeldProcess>& held) override;
    void Report(const TerminationReport& report) override;

private:
    platform::DialogApi& dialogs_;
    platform::ClockApi& clock_;
    std::function<void()> showProcessPage_;
    std::function<void()> endProgram_;
};

// Ending every running process of a name, after the one who asked confirms it.
//
// Names compare without regard to case on a Windows machine and exactly on the Linux host,
// where "Host" and "host" are two programs, except Windows programs (".exe"), which Wine runs as
// Windows would: "PING.EXE" is "ping.exe". A program whose file was deleted since it started is
// found by its name also with the mark other tools show after it ("x (deleted)"). A name matches only as a
// whole file name: ending "host.exe" never touches "svchost.exe". A process is of the name when its snapshot
// name or its executable's file name is that name.
//
// A name is a program's or the kernel's (NameSource). The kernel's name of a process whose
// program cannot be verified is one the process chose itself, so it never stands for a
// program's: a program's name matches such a process only where it belongs to another user
// (told, never signalled), by the name as the kernel cuts it; one of this user's is left alone
// and told (kernelNameOnly). A kernel's name matches only such processes.
//
// The process running this never ends itself: it is left out and named in the report.
//
// Every process of the name is taken hold of through a handle when the matches are listed, and
// only ever signalled through that handle; all are asked to end at once, then the survivors
// forced at once, so the run waits twice whatever the number of processes.
class ProcessTermination {
public:
    // The window's: asks and tells with message boxes; showProcessPage rebuilds the process
    // page once the processes are ended; endProgram ends the window's own process when it was
    // of the name.
    ProcessTermination(platform::CorePlatform& platform, platform::DialogApi& dialogs,
                       std::function<void()> showProcessPage, std::function<void()> endProgram = {});
    // Asks and tells through prompt, which must outlive this.
    ProcessTermination(platform::CorePlatform& platform, TerminationPrompt& prompt);
    ~ProcessTermination();

    // Asks; once confirmed ends the processes of the row's name and reports (the window's
    // prompt: "terminate Process", then the rebuilt page and what could not be ended).
    // shown are the list's records in its order; selectedRow is the position (from 1) the list
    // reports as selected, 0 for none: nothing is asked then, and the report is empty. The row's own process
    // is taken hold of before the question, and only while it is still a process of the row's name, so an
    // identifier that has passed to another program by then ends nothing. A row named by the kernel ends by
    // the kernel's name.
    void TerminateSelectedProcess(const ProcessRecords& shown, int selectedRow);

    // Takes hold of every process of the name, shows them to the prompt, and once it confirms
    // ends them (and copies that start meanwhile) and reports. Nothing is asked or reported when
    // no process of the name is running: the report then counts 0 processes (and names what was
    // left out). Nothing when the prompt declined; every process is let go then.
    std::optional<TerminationReport>
    TerminateNamed(const std::string& name, platform::NameSource kind = platform::NameSource::Program);

    // Ends every process of this name, and process rowId while it is one of them. Copies that
    // start meanwhile are ended by further rounds, at most kMaxRounds.
    TerminationReport EndProcessesNamed(const std::string& name, std::uint32_t rowId = 0,
                                        platform::NameSource kind = platform::NameSource::Program);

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
    // One run over a name: what it asks for, what it found and what came of it.
    struct Ending {
        std::string name;
        platform::NameSource kind = platform::NameSource::Program;
        TerminationReport report;
        std::set<std::uint32_t> seen; // every process found of the name, held or left out
    };
    enum class Match { None, Named, KernelNameOnly };

    bool SameName(const std::string& a, const std::string& b) const;
    std::string ExecutablePath(platform::HANDLE process);
    std::string ExecutableName(platform::HANDLE process);
    // True when asked is name with the mark of a deleted file, and the handle's program file was
    // deleted: the spelling other tools show it by.
    bool NamedAsDeleted(platform::HANDLE handle, const std::string& name, const std::string& asked);
    // Whether the handle's process is of the name asked for (see the class).
    Match MatchOf(platform::HANDLE handle, const Ending& ending);
    // A handle on process id while it is a process of the name, else 0; a process of the name
    // that is left out goes to the report. Either way it is seen.
    platform::HANDLE HoldIfNamed(std::uint32_t id, Ending& ending);
    // Every process of the name not yet seen, each taken hold of.
    std::vector<Held> HoldMatches(Ending& ending);
    std::vector<std::uint32_t> CandidateIds(const std::string& name);
    static std::uint32_t PidOf(const std::vector<Held>& held, platform::HANDLE handle);
    // Sends the request through each handle; the handles it reached. Those that had ended go to
    // gone.
    std::vector<platform::HANDLE> Send(const std::vector<Held>& held,
                                       const std::vector<platform::HANDLE>& handles, platform::EndRequest how,
                                       std::vector<std::uint32_t>& gone, TerminationReport& report);
    // Waits at most limit for the processes sent a request; counts those that ended; the handles
    // of those still running.
    std::vector<platform::HANDLE> WaitForEnd(const std::vector<Held>& held,
                                             const std::vector<platform::HANDLE>& sent,
                                             std::chrono::milliseconds limit, TerminationReport& report);
    void EndHeld(std::vector<Held> held, TerminationReport& report);
    TerminationReport Run(Ending ending, std::vector<Held> first);
    // The prompt's question over what is held; on yes the run and its report.
    std::optional<TerminationReport> ConfirmThenRun(Ending ending, std::vector<Held> held);

    platform::CorePlatform& platform_;
    std::unique_ptr<TerminationPrompt> ownPrompt_;
    TerminationPrompt& prompt_;
};

} // namespace quenvary::process
