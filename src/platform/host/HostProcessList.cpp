// SPDX-License-Identifier: GPL-3.0-or-later
// The host's enumeration: the processes of /proc and what each tells of itself, read once a pass.
#include "platform/host/HostProcesses.h"

#include "platform/host/FdFiles.h"
#include "platform/host/ProcText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/capability.h>
#include <string>
#include <string_view>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

// True for one of the kernel's own threads: the kernel says so in status, or, where status
// has no such line, by the PF_KTHREAD flag of stat. Both are the kernel's mark, which no
// process can set or clear; a user process that lost its memory (a zombie) is still none.
bool IsKernelThread(int folder, const StatusFigures& status, std::string& buffer) {
    if (status.kthread)
        return *status.kthread != 0;
    const auto text = ReadOnePieceFileInto(folder, "stat", HostProcesses::kStatLimit, buffer);
    const auto facts = text ? ParseStat(*text) : std::nullopt;
    return !facts || (facts->flags & kKernelThreadFlag) != 0;
}

// True when this thread can never read the exe link of a process whose real user is root: the
// kernel shows another user's link only to a caller whose file-system user is that user, or
// who has CAP_SYS_PTRACE (over the process's user namespace, which for a root process only root
// itself could have made this caller's).
bool RootLinksHidden() {
    if (::setfsuid(static_cast<uid_t>(-1)) == 0) // an invalid user changes nothing and tells the current one
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[CAP_TO_INDEX(CAP_SYS_PTRACE)].effective & CAP_TO_MASK(CAP_SYS_PTRACE)) == 0;
}

std::uint32_t Clamp32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

} // namespace

EnumProcessesResult HostProcesses::EnumProcesses(std::uint32_t bufferBytes) {
    EnumProcessesResult result;
    const std::size_t fits = bufferBytes / 4;
    std::lock_guard lock(mutex_);
    // A caller whose buffer was too small calls again at once with a larger one; it gets the
    // same listing, so the growing calls read /proc once. Anything else lists anew.
    const bool again = listingCut_ && fits > listingServed_ && Fresh(listedAt_);
    if (!again) {
        listingCut_ = false;
        passFacts_.clear(); // a new pass
        if (!ListLocked(listing_))
            return result;
        listedAt_ = Clock::now();
        rootLinksHidden_ = RootLinksHidden();
    }
    const std::size_t served = std::min(fits, listing_.size());
    listingCut_ = served < listing_.size();
    listingServed_ = served;
    result.ok = true;
    result.ids.reserve(served);
    for (std::size_t i = 0; i < served; ++i)
        result.ids.push_back(listing_[i].pid);
    result.bytesReturned = static_cast<std::uint32_t>(served * 4);
    return result;
}

HANDLE HostProcesses::OpenProcess(std::uint32_t /*desiredAccess*/, bool /*inherit*/,
                                  std::uint32_t processId) {
    if (processId == 0)
        return 0;
    std::lock_guard lock(mutex_);
    auto opened = OpenProcessFolderLocked(processId);
    if (!opened || !opened->status.realUid || *opened->status.realUid > UINT32_MAX)
        return 0;
    UniqueFd& fd = opened->fd;
    const StatusFigures& status = opened->status;
    // The kernel's name, which names a process without a path.
    std::string kernelName = status.name ? UnescapeStatusName(*status.name) : std::string();
    const Clock::time_point readAt = Clock::now();
    if (IsKernelThread(fd.get(), status, link_)) {
        // Refused, but the snapshot that follows lists it too: it takes it from this read.
        RememberForSnapshotLocked(processId, fd.get(), status, std::move(kernelName), readAt);
        return 0;
    }

    OpenHandle open;
    open.uid = static_cast<uid_t>(*status.realUid);
    // Other users' processes hide their exe link from an ordinary user: they have no path. In a
    // pass that knows it cannot be read, a root process's link is not asked for.
    const bool hidden = open.uid == 0 && rootLinksHidden_ && Fresh(listedAt_);
    if (!hidden)
        open.path = VerifiedPathLocked(fd.get(), open.uid, open.facts);
    open.workingSet = WorkingSetLocked(fd.get(), status.vmRss);
    open.facts.owner = UserNameLocked(open.uid);
    open.readAt = readAt;
    RememberForSnapshotLocked(processId, fd.get(), status,
                              open.path.empty() ? std::move(kernelName) : ExecutableName(open.path), readAt);
    open.folder = fd.release();
    const HANDLE handle = next_;
    next_ += 4;
    handles_.emplace(handle, std::move(open));
    return handle;
}

void HostProcesses::RememberForSnapshotLocked(std::uint32_t pid, int folder, const StatusFigures& status,
                                              std::string name, Clock::time_point readAt) {
    // The folder's inode as the listing of this pass gave it, else as the open folder has it.
    ino_t inode = ListedInodeLocked(pid);
    struct stat opened {};
    if (inode == 0 && ::fstat(folder, &opened) == 0)
        inode = opened.st_ino;
    if (!status.threads || !status.ppid || name.empty() || inode == 0) {
        passFacts_.erase(pid);
        return;
    }
    PassFacts& facts = passFacts_[pid];
    facts.inode = inode;
    facts.threads = Clamp32(*status.threads);
    facts.parent = Clamp32(*status.ppid);
    facts.name = std::move(name);
    facts.readAt = readAt;
}

std::optional<HANDLE> HostProcesses::EnumProcessModules(HANDLE process) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(process);
    if (it == handles_.end())
        return std::nullopt;
    OpenHandle& open = it->second;
    if (!open.moduleServed && Fresh(open.readAt)) {
        open.moduleServed = true;
        return kExecutableModule; // the process was there when the handle was opened
    }
    // The one module is there while the process is, whether or not its path can be read.
    if (!ReadOnePieceFileInto(open.folder, "status", kStatusLimit, text_))
        return std::nullopt;
    return kExecutableModule;
}

std::string HostProcesses::GetModuleFileNameEx(HANDLE process, HANDLE module, std::uint32_t capacity) {
    if (module != kExecutableModule && module != 0)
        return {};
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(process);
    if (it == handles_.end())
        return {};
    OpenHandle& open = it->second;
    std::string path;
    if (!open.pathServed && Fresh(open.readAt)) {
        open.pathServed = true;
        path = std::move(open.path);
    } else {
        ProcessFacts facts;
        path = VerifiedPathLocked(open.folder, open.uid, facts);
    }
    // Linux paths run to PATH_MAX bytes; a 260-character buffer would cut real paths short.
    const std::size_t limit = std::max<std::size_t>(capacity, PATH_MAX) - 1;
    if (path.size() > limit)
        path.resize(limit);
    return path;
}

std::optional<std::uint64_t> HostProcesses::GetProcessMemoryInfo(HANDLE process) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(process);
    if (it == handles_.end())
        return std::nullopt;
    OpenHandle& open = it->second;
    if (!open.workingSetServed && Fresh(open.readAt)) {
        open.workingSetServed = true;
        return open.workingSet;
    }
    const auto text = ReadOnePieceFileInto(open.folder, "status", kStatusLimit, text_);
    if (!text)
        return std::nullopt;
    return WorkingSetLocked(open.folder, KilobyteField(*text, "VmRSS"));
}

ProcessFacts HostProcesses::GetProcessFacts(HANDLE process) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(process);
    if (it == handles_.end())
        return {};
    OpenHandle& open = it->second;
    if (!open.factsServed && Fresh(open.readAt)) {
        open.factsServed = true;
        return std::move(open.facts);
    }
    ProcessFacts facts;
    VerifiedPathLocked(open.folder, open.uid, facts);
    facts.owner = UserNameLocked(open.uid);
    return facts;
}

std::optional<ProcessTimes> HostProcesses::ProcessTimesOf(std::uint32_t processId) {
    if (processId == 0)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    return TimesLocked(processId);
}

std::string HostProcesses::VerifiedPathLocked(int folder, uid_t uid, ProcessFacts& facts) {
    const auto exe = ExeLinkLocked(folder);
    if (!exe)
        return {};
    std::string_view link = *exe;
    const std::string_view mark = kDeletedFileMark;
    // The kernel marks the link of a file that lost its last name; a file really named so
    // still has one.
    struct stat file {};
    if (link.size() > mark.size() && link.substr(link.size() - mark.size()) == mark &&
        ::fstatat(folder, "exe", &file, 0) == 0 && file.st_nlink == 0) {
        link.remove_suffix(mark.size());
        facts.fileDeleted = true;
    }
    const std::string loader(link);
    std::string path = ProgramPath(folder, loader, uid);
    facts.wineProgram = path != loader;
    return path;
}

std::optional<ProcessTimes> HostProcesses::TimesLocked(std::uint32_t pid) {
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // One open of the file by its way under /proc, not the folder's and then the file's: ps
    // asks this of every process.
    const std::string file = std::to_string(pid) + "/stat";
    const auto text = ReadOnePieceFileInto(proc_.get(), file.c_str(), kStatLimit, statText_);
    const auto stat = text ? ParseStat(*text) : std::nullopt;
    timespec now{};
    if (!stat || !stat->times || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    const auto hz = static_cast<std::uint64_t>(ticksPerSecond);
    const auto user = TicksIn100ns(stat->times->user, hz);
    const auto kernel = TicksIn100ns(stat->times->system, hz);
    const auto started = TicksIn100ns(stat->times->start, hz);
    if (!user || !kernel || !started)
        return std::nullopt;
    const std::uint64_t readAt =
        static_cast<std::uint64_t>(now.tv_sec) * 10'000'000u + static_cast<std::uint64_t>(now.tv_nsec) / 100u;
    return ProcessTimes{*started, *user, *kernel, readAt};
}

const std::string& HostProcesses::UserNameLocked(uid_t uid) {
    auto known = userNames_.find(uid);
    if (known == userNames_.end())
        known = userNames_.emplace(uid, UserName(uid)).first;
    return known->second;
}

std::optional<ProcessEntry32> HostProcesses::ReadEntryLocked(std::uint32_t pid) {
    const UniqueFd fd = OpenFolderLocked(pid);
    if (!fd.valid())
        return std::nullopt; // ended since the listing
    // stat is far cheaper for the kernel to write than status.
    const auto text = ReadOnePieceFileInto(fd.get(), "stat", kStatLimit, text_);
    if (!text)
        return std::nullopt;
    const auto facts = ParseStat(*text);
    if (!facts)
        return std::nullopt;
    ProcessEntry32 entry;
    entry.th32ProcessID = pid;
    entry.cntThreads = Clamp32(facts->threads);
    entry.th32ParentProcessID = Clamp32(facts->ppid);
    // The kernel's name, copied before the buffer it lies in is read into again.
    const std::string comm(facts->comm);
    entry.szExeFile = ProgramNameLocked(fd.get());
    if (entry.szExeFile.empty())
        entry.szExeFile = comm;
    return entry;
}

std::optional<std::vector<ProcessEntry32>> HostProcesses::CreateToolhelp32Snapshot() {
    std::lock_guard lock(mutex_);
    std::vector<ListedProcess> listed;
    if (!ListLocked(listed))
        return std::nullopt;
    std::vector<ProcessEntry32> entries;
    entries.reserve(listed.size());
    for (const auto [pid, inode] : listed) {
        // A process this pass opened is taken from that read while its folder is the same one:
        // the same inode (see PassFacts).
        const auto known = passFacts_.find(pid);
        if (known != passFacts_.end() && Fresh(known->second.readAt)) {
            PassFacts& facts = known->second;
            if (inode != 0 && inode == facts.inode) {
                ProcessEntry32 entry;
                entry.th32ProcessID = pid;
                entry.cntThreads = facts.threads;
                entry.th32ParentProcessID = facts.parent;
                entry.szExeFile = std::move(facts.name);
                entries.push_back(std::move(entry));
                continue;
            }
        }
        if (auto entry = ReadEntryLocked(pid))
            entries.push_back(std::move(*entry));
    }
    passFacts_.clear(); // the pass ends with its snapshot
    return entries;
}

} // namespace quenvary::platform::host
