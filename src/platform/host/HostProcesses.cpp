#include "platform/host/HostProcesses.h"

#include "platform/host/FdFiles.h"
#include "platform/host/ProcText.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

// A /proc entry that names a process: decimal digits only, no leading zero, fits in 32 bits.
std::optional<std::uint32_t> ProcessNumber(const char* name) {
    if (name[0] < '1' || name[0] > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The facts of /proc/<pid>/stat the snapshot needs: "pid (comm) state ppid ..." with the
// thread count as field 20. The name may hold blanks and ")", so it ends at the last ")".
struct StatFacts {
    std::string comm;
    std::uint64_t ppid = 0;
    std::uint64_t threads = 0;
};
std::optional<StatFacts> ParseStat(std::string_view stat) {
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    StatFacts facts;
    facts.comm = std::string(stat.substr(open + 1, close - open - 1));
    // Fields after the name, from field 3 (state) on.
    std::string_view rest = stat.substr(close + 1);
    int field = 2;
    while (!rest.empty() && field < 20) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);
        ++field;
        if (field != 4 && field != 20)
            continue;
        std::uint64_t value = 0;
        for (const char c : word) {
            if (c < '0' || c > '9' || value > UINT32_MAX)
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        (field == 4 ? facts.ppid : facts.threads) = value;
    }
    if (field < 20)
        return std::nullopt;
    return facts;
}

} // namespace

HostProcesses::~HostProcesses() {
    for (const auto& [handle, fd] : handles_)
        ::close(fd);
}

std::optional<std::vector<std::uint32_t>> HostProcesses::ListProcessIds() {
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return std::nullopt;
    std::vector<std::uint32_t> ids;
    while (const dirent* entry = ::readdir(dir)) {
        if (const auto pid = ProcessNumber(entry->d_name))
            ids.push_back(*pid);
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

EnumProcessesResult HostProcesses::EnumProcesses(std::uint32_t bufferBytes) {
    EnumProcessesResult result;
    auto ids = ListProcessIds();
    if (!ids)
        return result;
    const std::size_t fits = bufferBytes / 4;
    if (ids->size() > fits)
        ids->resize(fits);
    result.ok = true;
    result.bytesReturned = static_cast<std::uint32_t>(ids->size() * 4);
    result.ids = std::move(*ids);
    return result;
}

HANDLE HostProcesses::OpenProcess(std::uint32_t /*desiredAccess*/, bool /*inherit*/, std::uint32_t processId) {
    if (processId == 0)
        return 0;
    const std::string folder = "/proc/" + std::to_string(processId);
    UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return 0;
    // /proc also answers for thread numbers that it does not list; only a process's main
    // thread (its thread-group leader) counts as the process.
    const auto status = ReadFileAt(fd.get(), "status", 64 * 1024);
    if (!status || NumberField(*status, "Tgid") != std::optional<std::uint64_t>(processId))
        return 0;
    // Kernel threads have no executable, and other users' processes hide it without rights:
    // neither can be opened.
    if (!ReadLinkAt(fd.get(), "exe"))
        return 0;
    std::lock_guard lock(mutex_);
    const HANDLE handle = next_;
    next_ += 4;
    handles_.emplace(handle, fd.release());
    return handle;
}

int HostProcesses::FolderOf(HANDLE process) const {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(process);
    return it == handles_.end() ? -1 : it->second;
}

std::optional<HANDLE> HostProcesses::EnumProcessModules(HANDLE process) {
    const int fd = FolderOf(process);
    if (fd < 0 || !ReadLinkAt(fd, "exe"))
        return std::nullopt;
    return kExecutableModule;
}

std::string HostProcesses::GetModuleFileNameEx(HANDLE process, HANDLE module, std::uint32_t capacity) {
    if (module != kExecutableModule && module != 0)
        return {};
    const int fd = FolderOf(process);
    if (fd < 0)
        return {};
    auto path = ReadLinkAt(fd, "exe");
    if (!path)
        return {};
    // Linux paths run to PATH_MAX bytes; a 260-character buffer would cut real paths short.
    const std::size_t limit = std::max<std::size_t>(capacity, PATH_MAX) - 1;
    if (path->size() > limit)
        path->resize(limit);
    return *path;
}

std::optional<std::uint64_t> HostProcesses::GetProcessMemoryInfo(HANDLE process) {
    const int fd = FolderOf(process);
    if (fd < 0)
        return std::nullopt;
    const auto status = ReadFileAt(fd, "status", 64 * 1024);
    if (!status)
        return std::nullopt;
    return KilobyteField(*status, "VmRSS");
}

std::optional<std::vector<ProcessEntry32>> HostProcesses::CreateToolhelp32Snapshot() {
    const auto ids = ListProcessIds();
    if (!ids)
        return std::nullopt;
    std::vector<ProcessEntry32> entries;
    entries.reserve(ids->size());
    for (const std::uint32_t pid : *ids) {
        const std::string folder = "/proc/" + std::to_string(pid);
        UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid())
            continue; // ended since the listing
        // stat is far cheaper for the kernel to write than status.
        const auto stat = ReadFileAt(fd.get(), "stat", 4096);
        const auto facts = stat ? ParseStat(*stat) : std::nullopt;
        if (!facts)
            continue;
        ProcessEntry32 entry;
        entry.th32ProcessID = pid;
        entry.cntThreads = static_cast<std::uint32_t>(std::min<std::uint64_t>(facts->threads, UINT32_MAX));
        entry.th32ParentProcessID = static_cast<std::uint32_t>(std::min<std::uint64_t>(facts->ppid, UINT32_MAX));
        if (const auto exe = ReadLinkAt(fd.get(), "exe")) {
            std::string name = exe->substr(exe->rfind('/') + 1);
            // A replaced or deleted executable reads "name (deleted)".
            constexpr std::string_view deleted = " (deleted)";
            if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
                name.resize(name.size() - deleted.size());
            entry.szExeFile = std::move(name);
        }
        if (entry.szExeFile.empty())
            entry.szExeFile = facts->comm;
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

int PidfdOpen(std::uint64_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

bool PidfdSignal(int pidfd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// True once the process behind pidfd has ended, within limitMs. Waits in steps of 10 ms and
// lets the window's waiting events run in between, so the window never freezes.
bool WaitForEnd(int pidfd, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        pollfd ended{pidfd, POLLIN, 0};
        const int ready = ::poll(&ended, 1, 10);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

} // namespace

bool HostProcesses::TerminateProcess(HANDLE process, std::uint32_t /*exitCode*/) {
    const int folder = FolderOf(process);
    if (folder < 0)
        return false;
    const auto status = ReadFileAt(folder, "status", 64 * 1024);
    if (!status)
        return false; // ended and reaped
    const auto pid = NumberField(*status, "Tgid");
    if (!pid || *pid == 0 || *pid > INT_MAX)
        return false;
    UniqueFd pidfd(PidfdOpen(*pid));
    if (!pidfd.valid())
        return false;
    // The number may have passed to another program before the pidfd was taken. The handle's
    // folder reads only while its own process exists, and while it exists the number is its own.
    if (!ReadFileAt(folder, "status", 64 * 1024))
        return false;
    if (!PidfdSignal(pidfd.get(), SIGTERM))
        return errno == ESRCH; // EPERM: another user's process
    if (WaitForEnd(pidfd.get(), kTerminateGraceMs))
        return true;
    if (!PidfdSignal(pidfd.get(), SIGKILL))
        return errno == ESRCH;
    return WaitForEnd(pidfd.get(), kKillWaitMs);
}

void HostProcesses::CloseHandle(HANDLE handle) {
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        const auto it = handles_.find(handle);
        if (it == handles_.end())
            return;
        fd = it->second;
        handles_.erase(it);
    }
    ::close(fd);
}

} // namespace quenvary::platform::host
