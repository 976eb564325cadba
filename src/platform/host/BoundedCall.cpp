// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/BoundedCall.h"

#include "platform/host/FdFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <vector>
#include <climits>

namespace quenvary::platform::host {

namespace {

// A mount point of mountinfo is its fifth field, with blanks and backslashes written as octal
// escapes (\040). Nothing for a line that does not have five fields.
std::optional<std::string> MountPointField(std::string_view line) {
    for (int field = 0; field < 4; ++field) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return std::nullopt;
        line.remove_prefix(blank + 1);
    }
    line = line.substr(0, line.find(' '));
    std::string point;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto octal = [&](std::size_t at) { return line[at] >= '0' && line[at] <= '7'; };
        if (line[i] == '\\' && i + 3 < line.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            point += static_cast<char>(((line[i + 1] - '0') << 6) | ((line[i + 2] - '0') << 3) | (line[i + 3] - '0'));
            i += 3;
        } else {
            point += line[i];
        }
    }
    if (point.empty() || point[0] != '/')
        return std::nullopt;
    return point;
}

bool UnderMount(const std::string& path, const std::string& point) {
    if (point == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, point.size(), point) == 0 && (path.size() == point.size() || path[point.size()] == '/');
}

} // namespace

namespace {

// A path as given on a command line may be relative: it lies under the working folder, whose
// path the kernel keeps without asking any file system.
std::string FromRoot(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder))
        return path;
    return std::string(folder) + "/" + path;
}

// "." and ".." taken by their names and repeated slashes dropped, so that the mount points
// compare with the names the kernel walks. A link to a folder elsewhere is not followed: that
// would ask the file system the mount of which is in question.
std::string Lexical(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    std::string whole;
    for (const std::string_view name : names)
        whole.append("/").append(name);
    return whole.empty() ? "/" : whole;
}

} // namespace

std::string MountPointOf(const std::string& path) {
    // mountinfo is written by the kernel from its own tables; reading it asks no file system.
    const auto table = ReadFile("/proc/self/mountinfo", 4 << 20);
    return MountPointIn(table ? std::string_view(*table) : std::string_view(), FromRoot(path));
}

std::string MountPointIn(std::string_view mountinfo, const std::string& givenPath) {
    if (givenPath.empty() || givenPath.front() != '/')
        return "/";
    const std::string path = Lexical(givenPath);
    std::string best = "/";
    std::string_view rest(mountinfo);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto point = MountPointField(line);
        if (point && point->size() > best.size() && UnderMount(path, *point))
            best = *point;
    }
    return best;
}

namespace detail {

// Threads waiting for a job, each on a condition of its own, so a job goes to one thread that is
// known to be free and never queues behind another job.
struct WorkerPool {
    struct Waiting {
        std::condition_variable wake;
        std::function<void()> job;
        std::atomic<bool> handed{false}; // a job was handed over, for a look without the lock
    };
    std::mutex mutex;
    std::vector<Waiting*> idle;
};

} // namespace detail

namespace {

// More waiting threads than callers that wait at once would only sit there; a quiet program keeps
// none for long.
constexpr std::size_t kMaxIdleWorkers = 4;
constexpr std::chrono::seconds kWorkerIdleTime{10};

void WorkerLoop(std::shared_ptr<detail::WorkerPool> pool, std::function<void()> job) {
    detail::WorkerPool::Waiting self;
    for (;;) {
        job();
        job = nullptr;
        std::unique_lock lock(pool->mutex);
        if (pool->idle.size() >= kMaxIdleWorkers)
            return;
        pool->idle.push_back(&self);
        lock.unlock();
        detail::LookFor(self.handed);
        lock.lock();
        if (!self.wake.wait_for(lock, kWorkerIdleTime, [&] { return static_cast<bool>(self.job); })) {
            // No job was handed over: once off the list, none can be.
            pool->idle.erase(std::find(pool->idle.begin(), pool->idle.end(), &self));
            return;
        }
        job = std::move(self.job);
        self.job = nullptr;
        self.handed.store(false, std::memory_order_relaxed);
    }
}

} // namespace

StuckMounts::StuckMounts() : workers_(std::make_shared<detail::WorkerPool>()) {}

StuckMounts::~StuckMounts() {
    if (tableFd_ >= 0)
        ::close(tableFd_);
}

void StuckMounts::Start(std::function<void()> job) {
    {
        std::lock_guard lock(workers_->mutex);
        if (!workers_->idle.empty()) {
            detail::WorkerPool::Waiting* worker = workers_->idle.back();
            workers_->idle.pop_back();
            worker->job = std::move(job);
            worker->handed.store(true, std::memory_order_release);
            worker->wake.notify_one();
            return;
        }
    }
    std::thread(WorkerLoop, workers_, std::move(job)).detach();
}

std::string StuckMounts::MountOf(const std::string& path) {
    std::lock_guard lock(tableMutex_);
    bool changed = tableFd_ < 0;
    if (tableFd_ < 0)
        tableFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (tableFd_ >= 0 && !changed) {
        pollfd watch{tableFd_, POLLPRI, 0};
        changed = ::poll(&watch, 1, 0) != 0 && (watch.revents & (POLLPRI | POLLERR)) != 0;
    }
    if (changed) {
        const auto text = tableFd_ >= 0 && ::lseek(tableFd_, 0, SEEK_SET) == 0 ? ReadUpTo(tableFd_, 4 << 20)
                                                                                 : std::nullopt;
        table_ = text.value_or(std::string());
    }
    return MountPointIn(table_, FromRoot(path));
}

bool StuckMounts::IsStuck(const std::string& mount) const {
    std::lock_guard lock(mutex_);
    const auto it = asleep_.find(mount);
    return it != asleep_.end() && it->second > 0;
}

void StuckMounts::Enter(const std::string& mount) {
    std::lock_guard lock(mutex_);
    ++asleep_[mount];
}

void StuckMounts::Leave(const std::string& mount) {
    std::lock_guard lock(mutex_);
    const auto it = asleep_.find(mount);
    if (it != asleep_.end() && --it->second <= 0)
        asleep_.erase(it);
}

} // namespace quenvary::platform::host
