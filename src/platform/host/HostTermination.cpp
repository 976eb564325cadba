// SPDX-License-Identifier: GPL-3.0-or-later
// Ending host processes through handles: a pidfd pins the process, its /proc folder tells what
// it runs.
#include "platform/host/HostProcesses.h"

#include "platform/host/FdFiles.h"
#include "platform/host/ProcText.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

constexpr int kPollStepMs = 10;

int PidfdOpen(std::uint64_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

// 0 on success, else errno.
int PidfdSignal(int pidfd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0 ? 0 : errno;
}

bool Ended(int pidfd) {
    pollfd ended{pidfd, POLLIN, 0};
    return ::poll(&ended, 1, 0) > 0;
}

// "self/fdinfo/<fd>", relative to /proc.
struct FdInfoName {
    explicit FdInfoName(int fd) { std::snprintf(text, sizeof text, "self/fdinfo/%d", fd); }
    char text[32] = {};
};

} // namespace

std::optional<std::uint64_t> HostProcesses::PidfdNumberLocked(int pidfd) {
    const auto text = ReadFileInto(proc_.get(), FdInfoName(pidfd).text, kStatLimit, text_);
    return text ? NumberField(*text, "Pid") : std::nullopt;
}

int HostProcesses::PidfdLocked(OpenHandle& open) {
    if (open.pidfd >= 0)
        return open.pidfd;
    const auto text = ReadFileInto(open.folder, "status", kStatusLimit, text_);
    if (!text)
        return -1; // ended and reaped
    const StatusFigures status = ParseStatus(*text);
    if (EveryThreadEnded(status) || !status.tgid || *status.tgid == 0 || *status.tgid > INT_MAX)
        return -1;
    const std::uint64_t pid = *status.tgid;
    UniqueFd pidfd(PidfdOpen(pid));
    // The number named the process of this program's PID namespace, which /proc need not list.
    if (!pidfd.valid() || PidfdNumberLocked(pidfd.get()) != pid)
        return -1;
    // The number may have passed to another process before the pidfd was taken. The folder
    // reads only while its own process exists, and while it exists the number is its own.
    if (!ReadFileInto(open.folder, "status", kStatusLimit, text_))
        return -1;
    open.pidfd = pidfd.release();
    return open.pidfd;
}

std::uint32_t HostProcesses::GetCurrentProcessId() {
    std::lock_guard lock(mutex_);
    const auto self = ReadLinkInto(proc_.get(), "self", link_);
    std::uint32_t pid = 0;
    if (!self ||
        std::from_chars(self->data(), self->data() + self->size(), pid).ptr != self->data() + self->size())
        return 0;
    return pid;
}

HANDLE HostProcesses::OpenProcessToEnd(std::uint32_t processId) {
    if (processId == 0)
        return 0;
    std::lock_guard lock(mutex_);
    auto opened = OpenProcessFolderLocked(processId);
    if (!opened)
        return 0;
    OpenHandle open;
    // Whose process it is decides which Wine prefix may name its program.
    if (opened->status.realUid && *opened->status.realUid <= UINT32_MAX)
        open.uid = static_cast<uid_t>(*opened->status.realUid);
    open.folder = opened->fd.release();
    if (PidfdLocked(open) < 0) {
        ::close(open.folder);
        return 0;
    }
    open.nameToEnd = SnapshotNameLocked(open.folder);
    // The handle answers module and path queries by reading anew (readAt is long past).
    open.moduleServed = open.pathServed = open.workingSetServed = true;
    const HANDLE handle = next_;
    next_ += 4;
    handles_.emplace(handle, std::move(open));
    return handle;
}

ProcessName HostProcesses::ProcessNameOf(HANDLE process) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(process);
    if (it == handles_.end())
        return {};
    return SnapshotNameLocked(it->second.folder);
}

bool HostProcesses::MayEnd(HANDLE process) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(process);
    if (it == handles_.end())
        return false;
    const int pidfd = PidfdLocked(it->second);
    // One that has ended needs no right.
    return pidfd < 0 || PidfdSignal(pidfd, 0) != EPERM;
}

EndResult HostProcesses::TerminateProcess(HANDLE process, EndRequest how, std::uint32_t /*exitCode*/) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(process);
    if (it == handles_.end())
        return EndResult::AlreadyEnded;
    OpenHandle& open = it->second;
    const int pidfd = PidfdLocked(open);
    if (pidfd < 0 || Ended(pidfd))
        return EndResult::AlreadyEnded;
    // A process that has since replaced its program (exec) is no longer what was chosen.
    if (!open.nameToEnd.text.empty() && SnapshotNameLocked(open.folder) != open.nameToEnd)
        return Ended(pidfd) ? EndResult::AlreadyEnded : EndResult::NotTheSameProcess;
    switch (PidfdSignal(pidfd, how == EndRequest::Force ? SIGKILL : SIGTERM)) {
    case 0:
        return EndResult::Sent;
    case ESRCH:
        return EndResult::AlreadyEnded;
    default:
        return EndResult::Refused; // EPERM: another user's process
    }
}

std::vector<HANDLE> HostProcesses::WaitForProcessesToEnd(const std::vector<HANDLE>& processes,
                                                         std::chrono::milliseconds limit) {
    // Copies of the pidfds, so the window's events may close handles while this waits.
    std::vector<HANDLE> waiting;
    std::vector<UniqueFd> pidfds;
    {
        std::lock_guard lock(mutex_);
        for (const HANDLE process : processes) {
            const auto it = handles_.find(process);
            const int pidfd = it == handles_.end() ? -1 : PidfdLocked(it->second);
            if (pidfd < 0)
                continue;
            UniqueFd copy(::fcntl(pidfd, F_DUPFD_CLOEXEC, 0));
            if (!copy.valid())
                continue;
            waiting.push_back(process);
            pidfds.push_back(std::move(copy));
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<pollfd> polled;
    for (;;) {
        polled.clear();
        for (const UniqueFd& pidfd : pidfds)
            polled.push_back({pidfd.get(), POLLIN, 0});
        const int ready = ::poll(polled.data(), polled.size(), polled.empty() ? 0 : kPollStepMs);
        if (ready < 0 && errno != EINTR)
            break;
        for (std::size_t i = polled.size(); i-- > 0;) {
            if (polled[i].revents == 0)
                continue;
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
            pidfds.erase(pidfds.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (waiting.empty() || std::chrono::steady_clock::now() >= deadline)
            break;
        if (pump_)
            pump_();
    }
    return waiting;
}

} // namespace quenvary::platform::host
