#pragma once
#include "platform/Platform.h"
#include "process/ProcessRow.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace quenvary::process {

// Ending every running process of the selected row's name, after the user confirms it.
//
// Names compare without regard to case on a Windows machine and exactly on the Linux host,
// where "Host" and "host" are two programs. A name matches only as a whole file name: ending
// "host.exe" never touches "svchost.exe".
class ProcessTermination {
public:
    // showProcessPage rebuilds the process page once the processes are ended.
    ProcessTermination(platform::Platform& platform, std::function<void()> showProcessPage);

    // Asks "terminate Process"; on Yes ends the processes of the row's name by the snapshot,
    // by repeated search and by the row's own identifier, pumps twice and rebuilds the page.
    // selectedRow is the position (from 1) the list reports as selected, 0 for none. The row's
    // own process is taken hold of before the question, and only while its identifier still
    // belongs to a process of the row's name, so an identifier that has passed to another
    // program by then ends nothing.
    void TerminateSelectedProcess(const ProcessRows& rows, int selectedRow);

    // Ends every process of the snapshot with this name; true when at least one matched.
    bool TerminateBySnapshotName(const std::string& name);
    // Finds and ends processes of this name until none is left that has not been tried once,
    // so a process that cannot be ended stops the search instead of holding it forever.
    // Always true.
    bool TerminateAllNamed(const std::string& name);
    // The first process whose executable has this file name, 0 when none.
    std::uint32_t FindProcessIdByName(const std::string& name);
    // Ends process id while it is still a process of this name; true when it was ended.
    bool TerminateById(std::uint32_t id, const std::string& name);

    // The most processes TerminateAllNamed tries, against a program that keeps respawning.
    static constexpr int kMaxPasses = 4096;

private:
    bool SameName(const std::string& a, const std::string& b) const;
    std::string ExecutableName(platform::HANDLE process, std::uint32_t capacity);
    std::uint32_t FindUntried(const std::string& name, const std::set<std::uint32_t>& tried);
    // A handle on process id while it is a process of this name, else 0.
    platform::HANDLE OpenIfNamed(std::uint32_t id, const std::string& name);

    platform::Platform& platform_;
    std::function<void()> showProcessPage_;
};

} // namespace quenvary::process
