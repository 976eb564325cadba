// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CorePlatform.h"
#include "platform/DialogApi.h"
#include "process/ProcessRow.h"

#include <chrono>
#include <cstdint>
#include <functional>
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

// Ending every running process of the selected row's name, after the user confirms it.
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
    // dialogs asks the question and tells what could not be ended (the window's message boxes);
    // showProcessPage rebuilds the process page once the processes are ended.
    ProcessTermination(platform::CorePlatform& platform, platform::DialogApi& dialogs,
                       std::function<void()> showProcessPage);

    // Asks "terminate Process"; on Yes ends the processes of the row's name, pumps twice,
    // rebuilds the page and then tells what could not be ended. selectedRow is the position
    // (from 1) the list reports as selected, 0 for none. The row's own process is taken hold
    // of before the question, and only while it is still a process of the row's name, so an
    // identifier that has passed to another program by then ends nothing.
    void TerminateSelectedProcess(const ProcessRows& rows, int selectedRow);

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
    std::string ExecutableName(platform::HANDLE process);
    // A handle on process id while it is a process of this name, else 0.
    platform::HANDLE HoldIfNamed(std::uint32_t id, const std::string& name);
    // Every process of the name not yet in done, each taken hold of.
    std::vector<Held> HoldMatches(const std::string& name, const std::set<std::uint32_t>& done);
    std::vector<std::uint32_t> CandidateIds(const std::string& name);
    void EndHeld(std::vector<Held> held, TerminationReport& report);
    TerminationReport Run(const std::string& name, std::vector<Held> first);

    platform::CorePlatform& platform_;
    platform::DialogApi& dialogs_;
    std::function<void()> showProcessPage_;
};

} // namespace quenvary::process
