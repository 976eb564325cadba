// SPDX-License-Identifier: GPL-3.0-or-later
// The host's process object: its /proc, the folders of processes and their threads, and the
// handles on them. What is read through them is in HostProcessList.cpp (the enumeration),
// HostProgramNames.cpp (what a process is named by) and HostTermination.cpp (ending).
#include "platform/host/HostProcesses.h"

#include "platform/host/FdFiles.h"
#include "platform/host/ProcText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

// A /proc entry that names a process: decimal digits only, no leading zero, fits in 32 bits.
std::optional<std::uint32_t> ProcessNumber(std::string_view name) {
    if (name.empty() || name[0] < '1' || name[0] > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so value is at most 4294967295 before the next one and the
        // 64-bit product cannot overflow, however long the name; 4294967296 is refused at its
        // tenth digit.
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The digits of pid, for opening its folder relative to /proc.
struct PidName {
    // A 32-bit number has at most ten digits, so to_chars has room within the 15 characters
    // offered and the terminator lands right behind the last digit.
    explicit PidName(std::uint32_t pid) { *std::to_chars(text, text + sizeof text - 1, pid).ptr = '\0'; }
    char text[16] = {};
};

// The processes of the /proc folder open as dir, in ascending order, through buffer. False when
// it cannot be read.
bool ListProcessFolders(int dir, std::vector<char>& buffer, std::vector<ListedProcess>& listed) {
    listed.clear();
    // A descriptor kept open stays at the end of the folder after a listing; without going back to
    // the start, the next listing through it would come out empty.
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
            // A record must be longer than its fixed 19 bytes and end within what was read. A
            // length of 0 would otherwise keep the loop at the same place forever.
            if (length <= kNameAt || length > end - at)
                return false;
            const char* name = buffer.data() + at + kNameAt;
            // The kernel pads names with zero bytes, so the name ends at the first of them, or at
            // the record's end. Entries such as "self" or "meminfo" give no number and are passed
            // over.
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
    // ListedInodeLocked finds a pid by binary search, which needs this order.
    std::sort(listed.begin(), listed.end(),
              [](const ListedProcess& a, const ListedProcess& b) { return a.pid < b.pid; });
    return true;
}

} // namespace

HostProcesses::HostProcesses(std::shared_ptr<StuckMounts> mounts)
    : mounts_(std::move(mounts)), proc_(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

HostProcesses::~HostProcesses() {
    for (const auto& [handle, open] : handles_) {
        ::close(open.folder);
        if (open.pidfd >= 0)
            ::close(open.pidfd);
    }
}

std::optional<std::vector<std::uint32_t>> HostProcesses::ListProcessIds() {
    // A static method has no proc_ to use, so it opens a descriptor of its own; its reading
    // position is then separate from any object's, and no lock is needed.
    const UniqueFd dir(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<char> buffer;
    std::vector<ListedProcess> listed;
    if (!ListProcessFolders(dir.get(), buffer, listed))
        return std::nullopt;
    std::vector<std::uint32_t> ids;
    ids.reserve(listed.size());
    for (const ListedProcess& process : listed)
        ids.push_back(process.pid);
    return ids;
}

bool HostProcesses::ListLocked(std::vector<ListedProcess>& listed) {
    return ListProcessFolders(proc_.get(), entries_, listed);
}

ino_t HostProcesses::ListedInodeLocked(std::uint32_t pid) const {
    // A result of 0 covers three cases alike: the listing has outlived kPassLifetime, pid is not
    // in it, or it recorded no inode for pid.
    if (!Fresh(listedAt_))
        return 0;
    const auto at =
        std::lower_bound(listing_.begin(), listing_.end(), pid,
                         [](const ListedProcess& listed, std::uint32_t p) { return listed.pid < p; });
    // The search stops at the first number not below pid: looking for 50 among 12, 40 and 90 it
    // stops at 90, so the number itself must still be compared.
    return at != listing_.end() && at->pid == pid ? at->inode : 0;
}

UniqueFd HostProcesses::OpenFolderLocked(std::uint32_t pid) {
    return UniqueFd(::openat(proc_.get(), PidName(pid).text, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::optional<HostProcesses::ProcessFolder> HostProcesses::OpenProcessFolderLocked(std::uint32_t pid) {
    UniqueFd fd = OpenFolderLocked(pid);
    if (!fd.valid())
        return std::nullopt;
    const auto text = ReadOnePieceFileInto(fd.get(), "status", kStatusLimit, text_);
    if (!text)
        return std::nullopt;
    StatusFigures status = ParseStatus(*text);
    // If process 120 has a thread 123, /proc/123 opens too, but its status gives thread group 120,
    // so 123 is refused. A status without that field is refused as well.
    if (status.tgid != std::optional<std::uint64_t>(pid))
        return std::nullopt;
    return ProcessFolder{std::move(fd), status};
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
    // Threads of a process share one address space, so any running thread's figure stands for the
    // whole process. RunningThreadLocked has finished with threadText_ by now, so it can be reused
    // here.
    const auto text = thread.valid() ? ReadOnePieceFileInto(thread.get(), "status", kStatusLimit, threadText_)
                                     : std::nullopt;
    return text ? KilobyteField(*text, "VmRSS") : std::nullopt;
}

UniqueFd HostProcesses::RunningThreadLocked(int folder) {
    const auto text = ReadOnePieceFileInto(folder, "stat", kStatLimit, threadText_);
    const auto facts = text ? ParseStat(*text) : std::nullopt;
    // The leader's stat is judged before the loop below, which reads each thread's stat into the
    // same threadText_.
    if (!facts || !LeaderThreadEnded(facts->state, facts->threads))
        return {};
    // Listing needs a readable descriptor; O_PATH, which is enough for the process and thread
    // folders, would make getdents64 fail.
    const UniqueFd tasks(::openat(folder, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<ListedProcess> threads;
    if (!ListProcessFolders(tasks.get(), entries_, threads))
        return {};
    for (const ListedProcess& listed : threads) {
        UniqueFd thread(::openat(tasks.get(), PidName(listed.pid).text, O_PATH | O_DIRECTORY | O_CLOEXEC));
        const auto stat = thread.valid() ? ReadOnePieceFileInto(thread.get(), "stat", kStatLimit, threadText_)
                                         : std::nullopt;
        const auto own = stat ? ParseStat(*stat) : std::nullopt;
        // A thread may end between the listing and this read; it is then skipped and the next
        // higher number tried.
        if (own && !StateEnded(own->state))
            return thread;
    }
    return {};
}

void HostProcesses::CloseHandle(HANDLE handle) {
    int fd = -1;
    int pidfd = -1;
    {
        std::lock_guard lock(mutex_);
        const auto it = handles_.find(handle);
        // An unknown handle, or one closed before, is ignored, so its descriptors are not closed
        // twice.
        if (it == handles_.end())
            return;
        fd = it->second.folder;
        pidfd = it->second.pidfd;
        // Both descriptors are copied out first, because erasing destroys the entry. Once it is
        // gone, no later lookup under the lock can find them, so they can be closed after the lock
        // is released.
        handles_.erase(it);
    }
    ::close(fd);
    if (pidfd >= 0)
        ::close(pidfd);
}

} // namespace quenvary::platform::host
