#pragma once
#include "platform/ProcessApi.h"
#include "platform/host/FdFiles.h"

#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unordered_map>

namespace quenvary::platform::host {

// Processes of the Linux host, read from /proc. A process handle holds the process's own
// /proc folder open: once the process ends, every query through the handle fails, even when
// the kernel hands its number to a new process.
//
// One rebuild of the process list reads each process's files once: /proc stays open and every
// process folder is opened relative to it; OpenProcess reads status and the exe link once and
// answers the handle's first module, path and working-set queries from that read; the
// snapshot that follows takes the opened processes' thread counts, parents and names from the
// same read (see PassFacts). All of it is kept for at most kPassLifetime.
class HostProcesses final : public ProcessApi {
public:
    HostProcesses();
    ~HostProcesses() override;
    HostProcesses(const HostProcesses&) = delete;
    HostProcesses& operator=(const HostProcesses&) = delete;

    // The one module a host process reports: its executable.
    static constexpr HANDLE kExecutableModule = 0x400000;

    EnumProcessesResult EnumProcesses(std::uint32_t bufferBytes) override;
    HANDLE OpenProcess(std::uint32_t desiredAccess, bool inherit, std::uint32_t processId) override;
    std::optional<HANDLE> EnumProcessModules(HANDLE process) override;
    std::string GetModuleFileNameEx(HANDLE process, HANDLE module, std::uint32_t capacity) override;
    std::optional<std::uint64_t> GetProcessMemoryInfo(HANDLE process) override;
    void CloseHandle(HANDLE handle) override;
    // Asks the process to end (SIGTERM) and forces it (SIGKILL) when it still runs after
    // kTerminateGrace. Signals go through a pidfd checked against the handle's folder, so only
    // the process the handle was opened on is ever signalled. Waits in short steps and runs
    // the window's waiting events in between. Linux keeps no exit code for a signalled
    // process; exitCode is not used.
    bool TerminateProcess(HANDLE process, std::uint32_t exitCode) override;
    static constexpr int kTerminateGraceMs = 1500;
    static constexpr int kKillWaitMs = 2000;
    // Every process of /proc with its thread count and parent from stat; the name is the
    // executable's file name where the exe link is readable, else stat's name (which the
    // kernel cuts at 15 characters). A process OpenProcess read in this pass is taken from
    // that read while /proc/<pid> is still the folder it read through. Ends the pass.
    std::optional<std::vector<ProcessEntry32>> CreateToolhelp32Snapshot() override;
    // The owner of /proc/<pid> by the password database (HostProcessOwner.cpp); the user's
    // number as text where the database has no name for it.
    std::optional<std::string> ProcessOwnerName(std::uint32_t processId) override;

    // Every process number of /proc, ascending; nothing when /proc cannot be listed.
    static std::optional<std::vector<std::uint32_t>> ListProcessIds();

    // How long what one pass read serves later calls of the same pass.
    static constexpr std::chrono::milliseconds kPassLifetime{1000};

private:
    using Clock = std::chrono::steady_clock;

    // An open handle: the process's /proc folder and what OpenProcess read through it. Each
    // query is answered once from that read (the list asks each once, right after opening);
    // any later or late query reads again.
    struct OpenHandle {
        int folder = -1;
        std::string path; // the exe link's target
        std::optional<std::uint64_t> workingSet;
        Clock::time_point readAt;
        bool moduleServed = false;
        bool pathServed = false;
        bool workingSetServed = false;
    };
    // What OpenProcess read for the snapshot of the same pass. The folder's identity tells
    // whether /proc/<pid> is still the process that was read: a process that took over the
    // number has a folder of its own.
    struct PassFacts {
        dev_t device = 0;
        ino_t inode = 0;
        std::uint32_t threads = 0;
        std::uint32_t parent = 0;
        std::string name;
        Clock::time_point readAt;
    };

    bool Fresh(Clock::time_point readAt) const { return Clock::now() - readAt < kPassLifetime; }
    int FolderOf(HANDLE process) const; // -1 for an unknown handle
    // The following run with mutex_ held.
    bool ListIdsLocked(std::vector<std::uint32_t>& ids);
    UniqueFd OpenFolderLocked(std::uint32_t pid);
    std::optional<ProcessEntry32> ReadEntryLocked(std::uint32_t pid);

    mutable std::mutex mutex_;
    UniqueFd proc_; // /proc
    std::unordered_map<HANDLE, OpenHandle> handles_;
    HANDLE next_ = 0x100;
    std::unordered_map<std::uint32_t, PassFacts> passFacts_;
    // The listing of an EnumProcesses call whose buffer was too small, for the caller's next,
    // larger call.
    std::vector<std::uint32_t> listing_;
    bool listingCut_ = false;
    std::size_t listingServed_ = 0;
    Clock::time_point listedAt_;
    // Reused read buffers.
    std::string text_;
    std::string link_;
    std::vector<char> entries_;
};

} // namespace quenvary::platform::host
