// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ClockApi.h"
#include "platform/ProcessApi.h"
#include "platform/host/BoundedCall.h"
#include "platform/host/FdFiles.h"
#include "platform/host/ProcText.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>

namespace quenvary::platform::host {

// A process of a /proc listing: its number, and the inode its folder had then (0 where the
// listing gave none).
struct ListedProcess {
    std::uint32_t pid = 0;
    ino_t inode = 0;
};

// Processes of the Linux host, read from /proc. A process handle holds the process's own
// /proc folder open: once the process ends, every query through the handle fails, even when
// the kernel hands its number to a new process.
//
// Every process whose status an ordinary user can read opens, as every process's can: the
// user sees the whole machine, as ps shows it. Only kernel threads stay out. The path is given
// only where it can be verified: the exe link (readable for one's own processes, or to root),
// or the Windows program of a Wine process (WineProgram.h). Where it cannot, the path is empty
// and the snapshot names the process by the kernel's name for it, never by its command line,
// which the process writes itself.
//
// One rebuild of the process list reads each process's files once: /proc stays open and every
// process folder is opened relative to it; OpenProcess reads status and the exe link once and
// answers the handle's first module, path and working-set queries from that read; the
// snapshot that follows takes the thread counts, parents and names of the processes opened,
// and of the kernel threads refused, from the same read (see PassFacts). All of it is kept for
// at most kPassLifetime.
class HostProcesses final : public ProcessApi {
public:
    // mounts: the mounts with file work asleep on them, shared with the platform's other file
    // readers; a process list of its own has its own.
    explicit HostProcesses(std::shared_ptr<StuckMounts> mounts = std::make_shared<StuckMounts>());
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
    // The real user's name, whether the path is a Wine program's, and whether the exe link is
    // marked deleted and its file has no name left; for a handle OpenProcess opened, read with
    // the rest.
    ProcessFacts GetProcessFacts(HANDLE process) override;
    // stat of /proc/<pid> alone: ticks since the machine's boot, against CLOCK_BOOTTIME at the
    // read.
    std::optional<ProcessTimes> ProcessTimesOf(std::uint32_t processId) override;
    void CloseHandle(HANDLE handle) override;
    // Ending processes (HostTermination.cpp). A handle to end a process also holds a pidfd,
    // taken while the handle's folder showed the number was still its own, so no signal ever
    // reaches a process that took the number later. Its name is read through the folder when
    // it is opened and again before each signal.
    //
    // pidfd_open resolves a number in this program's own PID namespace, which need not be the one
    // /proc lists (a program run in a namespace of its own over the host's /proc): the pidfd's
    // number as /proc numbers it (its fdinfo's Pid, read through /proc) must be the folder's,
    // else no handle. A process whose leader thread has ended while others run is ended as any
    // other; one whose every thread has ended is not opened.
    HANDLE OpenProcessToEnd(std::uint32_t processId) override;
    // The program's name where its exe link can be read, else the kernel's name (comm).
    ProcessName ProcessNameOf(HANDLE process) override;
    // What /proc/self names: this process as the /proc it lists numbers it.
    std::uint32_t GetCurrentProcessId() override;
    // The kernel's own test, a signal 0 through the pidfd: the same user, or the right to end
    // anyone's processes (root, CAP_KILL).
    bool MayEnd(HANDLE process) override;
    // SIGTERM when asked, SIGKILL when forced; Linux keeps no exit code for a signalled
    // process, so exitCode is not used.
    EndResult TerminateProcess(HANDLE process, EndRequest how, std::uint32_t exitCode) override;
    // Polls the pidfds in short steps and runs the window's waiting events in between, through
    // the pump the window hands over (none without a window).
    std::vector<HANDLE> WaitForProcessesToEnd(const std::vector<HANDLE>& processes,
                                              std::chrono::milliseconds limit) override;
    void SetEventPump(EventPump pump) { pump_ = std::move(pump); }
    // Every process of /proc with its thread count and parent from stat; the name is the
    // file name of the path GetModuleFileNameEx gives where there is one, else stat's name
    // (which the kernel cuts at 15 characters). A process OpenProcess read in this pass, opened
    // or refused as a kernel thread, is taken from that read while /proc/<pid> is still the
    // folder it read through. Ends the pass.
    std::optional<std::vector<ProcessEntry32>> CreateToolhelp32Snapshot() override;
    // The owner of /proc/<pid> by the password database (HostProcessOwner.cpp); the user's
    // number as text where the database has no name for it.
    std::optional<std::string> ProcessOwnerName(std::uint32_t processId) override;
    // The user's name by the password database; the number as text where it has none.
    static std::string UserName(uid_t uid);
    // The file name of an executable path, less the mark of a replaced or deleted executable.
    static std::string ExecutableName(std::string_view path);

    // Every process number of /proc, ascending; nothing when /proc cannot be listed.
    static std::optional<std::vector<std::uint32_t>> ListProcessIds();

    // The most read of a process's status and stat.
    static constexpr std::size_t kStatusLimit = 64 * 1024;
    static constexpr std::size_t kStatLimit = 4096;

    // How long what one pass read serves later calls of the same pass.
    static constexpr std::chrono::milliseconds kPassLifetime{1000};
    // How long finding one Wine process's program may take: the list is built on the window's
    // thread. A prefix whose mount stopped answering costs this once; later lookups on that mount
    // fail at once. 300 ms proved too short on a busy machine, where a real program then showed
    // as its loader.
    static constexpr std::chrono::milliseconds kWineLookupLimit{1000};

private:
    using Clock = std::chrono::steady_clock;

    EventPump pump_;

    // An open handle: the process's /proc folder and what OpenProcess read through it. Each
    // query is answered once from that read (the list asks each once, right after opening);
    // any later or late query reads again.
    struct OpenHandle {
        int folder = -1;
        int pidfd = -1;        // taken when the process is first to be ended
        ProcessName nameToEnd; // the snapshot name it had when opened to be ended
        std::string path;      // the verified path; empty where there is none
        uid_t uid = 0;         // the process's real user
        std::optional<std::uint64_t> workingSet;
        ProcessFacts facts;
        Clock::time_point readAt;
        bool moduleServed = false;
        bool pathServed = false;
        bool workingSetServed = false;
        bool factsServed = false;
    };
    // What OpenProcess read for the snapshot of the same pass. The folder's inode tells whether
    // /proc/<pid> is still the process that was read: the kernel makes a folder's inode for one
    // process and never gives it to another (a process that took over the number, or the same
    // process's folder made anew, has another inode), and drops it from /proc's entries when its
    // process is reaped. So a listing that shows the same inode before and after the folder was
    // opened shows the folder that was read, and the snapshot's own listing, which gives every
    // inode, tells without a call per process whether that folder is still there.
    struct PassFacts {
        ino_t inode = 0;
        std::uint32_t threads = 0;
        std::uint32_t parent = 0;
        std::string name;
        Clock::time_point readAt;
    };

    bool Fresh(Clock::time_point readAt) const { return Clock::now() - readAt < kPassLifetime; }
    // The program of the process open as folder: its Windows program under Wine, else exe.
    std::string ProgramPath(int folder, std::string_view exe, uid_t uid) const;
    // The following run with mutex_ held.
    // The verified path of the process open as folder (ProgramPath of its exe link, less the mark
    // of a deleted file); empty where the link cannot be read. Tells facts whether it is a Wine
    // program's and whether the file was deleted.
    std::string VerifiedPathLocked(int folder, uid_t uid, ProcessFacts& facts);
    // The times of pid's stat, read now; nothing where it cannot be read.
    std::optional<ProcessTimes> TimesLocked(std::uint32_t pid);
    // UserName, remembered per user.
    const std::string& UserNameLocked(uid_t uid);
    // The following run with mutex_ held.
    bool ListLocked(std::vector<ListedProcess>& listed);
    // The inode of pid's folder in the listing of this pass; 0 when it has none.
    ino_t ListedInodeLocked(std::uint32_t pid) const;
    // Keeps what OpenProcess read of pid, open as folder, for the snapshot of this pass (or
    // forgets pid when the read lacks any of it).
    void RememberForSnapshotLocked(std::uint32_t pid, int folder, const StatusFigures& status,
                                   std::string name, Clock::time_point readAt);
    UniqueFd OpenFolderLocked(std::uint32_t pid);
    // The folder of process pid and what its status says, while pid names a process: /proc also
    // answers for thread numbers it does not list, and only a thread-group leader is the process.
    // The status's texts point into text_ until its next use.
    struct ProcessFolder {
        UniqueFd fd;
        StatusFigures status;
    };
    std::optional<ProcessFolder> OpenProcessFolderLocked(std::uint32_t pid);
    std::optional<ProcessEntry32> ReadEntryLocked(std::uint32_t pid);
    // The file name of the program the process in folder runs (see ProgramPath); empty when
    // its exe link cannot be read.
    std::string ProgramNameLocked(int folder);
    // The snapshot's name: ProgramNameLocked, else the kernel's name from stat.
    ProcessName SnapshotNameLocked(int folder);
    // The exe link of the process in folder; where its leader thread has ended, a running
    // thread's. The result points into link_.
    std::optional<std::string_view> ExeLinkLocked(int folder);
    // VmRSS as the process's status gave it, else, where its leader thread has ended, as a
    // running thread's status gives it.
    std::optional<std::uint64_t> WorkingSetLocked(int folder, std::optional<std::uint64_t> vmRss);
    // The folder of a running thread of the process in folder, when its leader thread has ended
    // while others run; invalid otherwise.
    UniqueFd RunningThreadLocked(int folder);
    // The handle's pidfd, taken now if it has none; -1 once its process has ended, or when no
    // pidfd can be shown to hold the handle's process.
    int PidfdLocked(OpenHandle& open);
    // The number /proc gives the process the pidfd holds: its fdinfo's Pid, read through /proc
    // (0 where /proc does not show it); nothing once it has ended or when it cannot be read.
    std::optional<std::uint64_t> PidfdNumberLocked(int pidfd);

    mutable std::mutex mutex_;
    std::shared_ptr<StuckMounts> mounts_;
    UniqueFd proc_; // /proc
    std::unordered_map<HANDLE, OpenHandle> handles_;
    HANDLE next_ = 0x100;
    std::unordered_map<std::uint32_t, PassFacts> passFacts_;
    // The listing of an EnumProcesses call whose buffer was too small, for the caller's next,
    // larger call.
    std::vector<ListedProcess> listing_;
    bool listingCut_ = false;
    std::size_t listingServed_ = 0;
    Clock::time_point listedAt_;
    // True when, as the listing found, this thread can never read a root process's exe link.
    bool rootLinksHidden_ = false;
    // Reused read buffers.
    std::string text_;
    std::string link_;
    std::string threadText_; // of a running thread's files
    std::string statText_;
    std::unordered_map<uid_t, std::string> userNames_;
    std::vector<char> entries_;
};

} // namespace quenvary::platform::host
