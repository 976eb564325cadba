// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostProcesses.h"

#include "platform/host/FdFiles.h"
#include "platform/host/ProcText.h"
#include "platform/host/WineProgram.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <string_view>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

constexpr std::size_t kStatusLimit = 64 * 1024;
constexpr std::size_t kStatLimit = 4096;

// A /proc entry that names a process: decimal digits only, no leading zero, fits in 32 bits.
std::optional<std::uint32_t> ProcessNumber(std::string_view name) {
    if (name.empty() || name[0] < '1' || name[0] > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The processes of the /proc folder open as dir, in ascending order, through buffer. False when
// it cannot be read.
bool ListIn(int dir, std::vector<char>& buffer, std::vector<ListedProcess>& listed) {
    listed.clear();
    if (dir < 0 || ::lseek(dir, 0, SEEK_SET) != 0)
        return false;
    buffer.resize(32 * 1024);
    // A record of getdents64: inode (8 bytes), offset (8), record length (2), type (1), name.
    constexpr std::size_t kLengthAt = 16;
    constexpr std::size_t kTypeAt = 18;
    constexpr std::size_t kNameAt = 19;
    for (;;) {
        const ssize_t got = ::getdents64(dir, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        const auto end = static_cast<std::size_t>(got);
        for (std::size_t at = 0; at + kNameAt < end;) {
            std::uint16_t length = 0;
            std::memcpy(&length, buffer.data() + at + kLengthAt, sizeof length);
            if (length <= kNameAt || length > end - at)
                return false;
            const char* name = buffer.data() + at + kNameAt;
            if (const auto pid = ProcessNumber(std::string_view(name, ::strnlen(name, length - kNameAt)))) {
                std::uint64_t inode = 0;
                std::memcpy(&inode, buffer.data() + at, sizeof inode);
                // Where the kernel could not make the folder it lists the name with no type.
                const bool folder = static_cast<unsigned char>(buffer[at + kTypeAt]) == DT_DIR;
                listed.push_back({*pid, folder ? static_cast<ino_t>(inode) : ino_t{0}});
            }
            at += length;
        }
    }
    std::sort(listed.begin(), listed.end(),
              [](const ListedProcess& a, const ListedProcess& b) { return a.pid < b.pid; });
    return true;
}

// The digits of pid, for opening its folder relative to /proc.
struct PidName {
    explicit PidName(std::uint32_t pid) { *std::to_chars(text, text + sizeof text - 1, pid).ptr = '\0'; }
    char text[16] = {};
};

// The snapshot name of an executable path: its file name, less the " (deleted)" mark of a
// replaced or deleted executable.
std::string ExecutableName(std::string_view path) {
    std::string_view name = path.substr(path.rfind('/') + 1);
    constexpr std::string_view deleted = " (deleted)";
    if (name.size() > deleted.size() && name.substr(name.size() - deleted.size()) == deleted)
        name.remove_suffix(deleted.size());
    return std::string(name);
}

// True for one of the kernel's own threads: the kernel says so in status, or, where status
// has no such line, by the PF_KTHREAD flag of stat. Both are the kernel's mark, which no
// process can set or clear; a user process that lost its memory (a zombie) is still none.
bool IsKernelThread(int folder, const StatusFigures& status, std::string& buffer) {
    if (status.kthread)
        return *status.kthread != 0;
    const auto text = ReadOnePieceFileInto(folder, "stat", kStatLimit, buffer);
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

HostProcesses::HostProcesses(std::shared_ptr<StuckMounts> mounts)
    : mounts_(std::move(mounts)), proc_(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

std::string HostProcesses::ProgramPath(int folder, std::string_view exe, uid_t uid) const {
    if (IsWineLoader(exe))
        if (auto program = WineProgramOf(folder, std::string(exe), uid, mounts_, kWineLookupLimit))
            return std::move(*program);
    return std::string(exe);
}

HostProcesses::~HostProcesses() {
    for (const auto& [handle, open] : handles_) {
        ::close(open.folder);
        if (open.pidfd >= 0)
            ::close(open.pidfd);
    }
}

std::optional<std::vector<std::uint32_t>> HostProcesses::ListProcessIds() {
    const UniqueFd dir(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<char> buffer;
    std::vector<ListedProcess> listed;
    if (!ListIn(dir.get(), buffer, listed))
        return std::nullopt;
    std::vector<std::uint32_t> ids;
    ids.reserve(listed.size());
    for (const ListedProcess& process : listed)
        ids.push_back(process.pid);
    return ids;
}

bool HostProcesses::ListLocked(std::vector<ListedProcess>& listed) {
    return ListIn(proc_.get(), entries_, listed);
}

ino_t HostProcesses::ListedInodeLocked(std::uint32_t pid) const {
    if (!Fresh(listedAt_))
        return 0;
    const auto at = std::lower_bound(listing_.begin(), listing_.end(), pid,
                                     [](const ListedProcess& listed, std::uint32_t p) { return listed.pid < p; });
    return at != listing_.end() && at->pid == pid ? at->inode : 0;
}

UniqueFd HostProcesses::OpenFolderLocked(std::uint32_t pid) {
    return UniqueFd(::openat(proc_.get(), PidName(pid).text, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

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

std::optional<HostProcesses::ProcessFolder> HostProcesses::OpenProcessFolderLocked(std::uint32_t pid) {
    UniqueFd fd = OpenFolderLocked(pid);
    if (!fd.valid())
        return std::nullopt;
    const auto text = ReadOnePieceFileInto(fd.get(), "status", kStatusLimit, text_);
    if (!text)
        return std::nullopt;
    StatusFigures status = ParseStatus(*text);
    if (status.tgid != std::optional<std::uint64_t>(pid))
        return std::nullopt;
    return ProcessFolder{std::move(fd), status};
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
    if (const auto exe = hidden ? std::nullopt : ExeLinkLocked(fd.get()))
        open.path = ProgramPath(fd.get(), *exe, open.uid);
    open.workingSet = WorkingSetLocked(fd.get(), status.vmRss);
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
        const auto exe = ExeLinkLocked(open.folder);
        if (!exe)
            return {};
        path = ProgramPath(open.folder, *exe, open.uid);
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

std::string HostProcesses::ProgramNameLocked(int folder) {
    const auto exe = ExeLinkLocked(folder);
    if (!exe)
        return {};
    if (!IsWineLoader(*exe))
        return ExecutableName(*exe);
    // Whose process it is decides which prefix may name its program.
    const std::string loader(*exe);
    const auto status = ReadOnePieceFileInto(folder, "status", kStatusLimit, text_);
    const auto uid = status ? ParseStatus(*status).realUid : std::nullopt;
    return ExecutableName(uid && *uid <= UINT32_MAX ? ProgramPath(folder, loader, static_cast<uid_t>(*uid)) : loader);
}

std::optional<std::string_view> HostProcesses::ExeLinkLocked(int folder) {
    if (const auto exe = ReadLinkInto(folder, "exe", link_))
        return exe;
    // Another user's link is refused (EACCES); a leader thread that has ended has none.
    if (errno != ENOENT)
        return std::nullopt;
    const UniqueFd thread = RunningThreadLocked(folder);
    return thread.valid() ? ReadLinkInto(thread.get(), "exe", link_) : std::nullopt;
}

std::optional<std::uint64_t> HostProcesses::WorkingSetLocked(int folder, std::optional<std::uint64_t> vmRss) {
    if (vmRss)
        return vmRss;
    const UniqueFd thread = RunningThreadLocked(folder);
    const auto text = thread.valid() ? ReadOnePieceFileInto(thread.get(), "status", kStatusLimit, threadText_)
                                     : std::nullopt;
    return text ? KilobyteField(*text, "VmRSS") : std::nullopt;
}

UniqueFd HostProcesses::RunningThreadLocked(int folder) {
    const auto text = ReadOnePieceFileInto(folder, "stat", kStatLimit, threadText_);
    const auto facts = text ? ParseStat(*text) : std::nullopt;
    if (!facts || !LeaderThreadEnded(facts->state, facts->threads))
        return {};
    const UniqueFd tasks(::openat(folder, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<ListedProcess> threads;
    if (!ListIn(tasks.get(), entries_, threads))
        return {};
    for (const ListedProcess& listed : threads) {
        UniqueFd thread(::openat(tasks.get(), PidName(listed.pid).text, O_PATH | O_DIRECTORY | O_CLOEXEC));
        const auto stat = thread.valid() ? ReadOnePieceFileInto(thread.get(), "stat", kStatLimit, threadText_)
                                         : std::nullopt;
        const auto own = stat ? ParseStat(*stat) : std::nullopt;
        if (own && !StateEnded(own->state))
            return thread;
    }
    return {};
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

void HostProcesses::CloseHandle(HANDLE handle) {
    int fd = -1;
    int pidfd = -1;
    {
        std::lock_guard lock(mutex_);
        const auto it = handles_.find(handle);
        if (it == handles_.end())
            return;
        fd = it->second.folder;
        pidfd = it->second.pidfd;
        handles_.erase(it);
    }
    ::close(fd);
    if (pidfd >= 0)
        ::close(pidfd);
}

} // namespace quenvary::platform::host
