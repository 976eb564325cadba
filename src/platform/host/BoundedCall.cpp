// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/BoundedCall.h"

#include "platform/host/FdFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quenvary::platform::host {

namespace {

// A mountinfo line's device (third field, "major:minor") and mount point (fifth field, with
// blanks and backslashes written as octal escapes, \040). Nothing for a line without five fields.
struct MountLine {
    std::string_view device;
    std::string point;
};
std::optional<MountLine> ParseMountLine(std::string_view line) {
    std::string_view fields[5];
    for (std::string_view& field : fields) {
        const std::size_t blank = line.find(' ');
        field = line.substr(0, blank);
        if (blank == std::string_view::npos && &field != &fields[4])
            return std::nullopt;
        line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    }
    MountLine parsed{fields[2], {}};
    const std::string_view escaped = fields[4];
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto octal = [&](std::size_t at) { return escaped[at] >= '0' && escaped[at] <= '7'; };
        if (escaped[i] == '\\' && i + 3 < escaped.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            parsed.point += static_cast<char>(((escaped[i + 1] - '0') << 6) | ((escaped[i + 2] - '0') << 3) |
                                              (escaped[i + 3] - '0'));
            i += 3;
        } else {
            parsed.point += escaped[i];
        }
    }
    if (parsed.point.empty() || parsed.point[0] != '/')
        return std::nullopt;
    return parsed;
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

namespace {

// The line of the mount path lies on: the longest mount point that is a whole-name prefix of it.
// For a path that names no mount, or a table without one for "/", the point "/" and no device.
MountLine MountLineOf(std::string_view mountinfo, const std::string& givenPath) {
    MountLine best{{}, "/"};
    if (givenPath.empty() || givenPath.front() != '/')
        return best;
    const std::string path = Lexical(givenPath);
    bool found = false;
    std::string_view rest(mountinfo);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        auto parsed = ParseMountLine(line);
        // A later line of the same point lies over the earlier one.
        if (parsed && (parsed->point.size() > best.point.size() || (parsed->point == best.point)) &&
            UnderMount(path, parsed->point)) {
            best = std::move(*parsed);
            found = true;
        }
    }
    if (!found)
        best.device = {};
    return best;
}

} // namespace

std::string MountPointIn(std::string_view mountinfo, const std::string& path) {
    return MountLineOf(mountinfo, path).point;
}

std::string MountDeviceIn(std::string_view mountinfo, const std::string& path) {
    return std::string(MountLineOf(mountinfo, path).device);
}

std::string DeviceOfHandle(int fd) {
    // No attribute asked for, none refreshed: only the device, which the kernel keeps itself.
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &st) != 0)
        return {};
    return std::to_string(st.stx_dev_major) + ":" + std::to_string(st.stx_dev_minor);
}

namespace {

// The device of the file path leads to, when the kernel knows every name on the way already:
// openat2 with RESOLVE_CACHED refuses rather than ask a file system. Empty otherwise.
std::string KnownDevice(const std::string& path) {
    static std::atomic<bool> supported{true};
    if (path.empty() || !supported.load(std::memory_order_relaxed))
        return {};
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_CACHED;
    const UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)));
    if (!fd.valid()) {
        if (errno == ENOSYS || errno == EINVAL)
            supported.store(false, std::memory_order_relaxed); // a kernel older than 5.12
        return {};
    }
    return DeviceOfHandle(fd.get());
}

} // namespace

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

// Under tableMutex_.
const std::string& StuckMounts::Table() {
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
    return table_;
}

std::string StuckMounts::MountOf(const std::string& path) {
    std::lock_guard lock(tableMutex_);
    return MountPointIn(Table(), FromRoot(path));
}

std::string StuckMounts::DeviceOf(const std::string& path) {
    std::lock_guard lock(tableMutex_);
    return MountDeviceIn(Table(), FromRoot(path));
}

bool StuckMounts::Answers(const std::string& path) {
    const std::string known = KnownDevice(path);
    return !IsStuck(known.empty() ? DeviceOf(path) : known);
}

bool StuckMounts::IsStuck(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return asleep_.count(key) != 0;
}

bool StuckMounts::BeginStep(const std::string& key, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    const auto settled = [&] { return asleep_.count(key) != 0 || asked_.count(key) == 0; };
    if (!freed_.wait_until(lock, deadline, settled) || asleep_.count(key) != 0)
        return false;
    asked_.insert(key);
    return true;
}

void StuckMounts::EndStep(const std::string& key, bool abandoned) {
    std::lock_guard lock(mutex_);
    asked_.erase(key);
    const auto it = asleep_.find(key);
    if (abandoned && it != asleep_.end() && --it->second <= 0)
        asleep_.erase(it);
    freed_.notify_all();
}

void StuckMounts::Enter(const std::string& key) {
    std::lock_guard lock(mutex_);
    ++asleep_[key];
    freed_.notify_all(); // steps waiting for this key fail now
}

namespace detail {

bool BoundedCall::Step(const std::string& key, const std::function<void()>& ask) {
    if (!mounts_->BeginStep(key, deadline_))
        return false;
    {
        std::lock_guard lock(mutex_);
        if (gone_) {
            mounts_->EndStep(key, false);
            return false;
        }
        asking_ = key;
    }
    ask();
    bool marked;
    bool gone;
    {
        std::lock_guard lock(mutex_);
        asking_.clear();
        marked = std::exchange(marked_, false);
        gone = gone_;
    }
    mounts_->EndStep(key, marked);
    return !gone;
}

void BoundedCall::Renew(std::chrono::milliseconds limit) {
    // The caller is not woken: it finds the later deadline when the one it waits for comes.
    std::lock_guard lock(mutex_);
    deadline_ = StuckMounts::Clock::now() + limit;
}

bool BoundedCall::WaitFinished() {
    LookFor(ready_);
    std::unique_lock lock(mutex_);
    for (auto until = deadline_;; until = deadline_) {
        if (done_.wait_until(lock, until, [&] { return finished_; }))
            return true;
        if (deadline_ == until)
            break; // no step began since
    }
    gone_ = true;
    if (!asking_.empty()) {
        // The work sleeps in the kernel on this key; until it returns, work there fails at once.
        mounts_->Enter(asking_);
        marked_ = true;
    }
    return false;
}

void BoundedCall::MarkFinished() {
    finished_ = true;
    ready_.store(true, std::memory_order_release);
    done_.notify_all();
}

namespace {

constexpr int kMaxLinks = 40; // as the kernel's own walk
constexpr std::size_t kMaxNames = 4096;

// What a handle is, told by the kernel alone (see DeviceOfHandle).
struct Handle {
    UniqueFd fd;
    std::string device;
    bool link = false;
};
std::optional<Handle> Look(UniqueFd fd) {
    struct statx st {};
    if (!fd.valid() || ::statx(fd.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &st) != 0)
        return std::nullopt;
    Handle handle{std::move(fd), std::to_string(st.stx_dev_major) + ":" + std::to_string(st.stx_dev_minor),
                  (st.stx_mask & STATX_TYPE) != 0 && S_ISLNK(st.stx_mode)};
    return handle;
}

// path's names, the last first, so the walk takes them from the back and puts a link's in front.
void PushNames(std::string_view path, std::vector<std::string>& names) {
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > start)
            names.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        end = slash;
    }
}

UniqueFd OpenStart(std::string_view path) {
    return UniqueFd(
        ::open(!path.empty() && path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::optional<std::string> BoundedCall::Approach(const std::string& path) {
    std::string known = KnownDevice(path);
    if (!known.empty())
        return known;
    std::vector<std::string> names;
    PushNames(path, names);
    auto here = Look(OpenStart(path));
    if (!here)
        return mounts_->DeviceOf(path);
    int links = 0;
    std::size_t taken = 0;
    while (!names.empty() && ++taken <= kMaxNames) {
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name == ".")
            continue;
        // Looking a name up asks the file system of the folder it is in.
        std::optional<Handle> next;
        if (!Step(here->device, [&] {
                next =
                    Look(UniqueFd(::openat(here->fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)));
            }))
            return std::nullopt;
        if (!next)
            break; // the work will find the name missing or refused where this walk did
        if (!next->link) {
            here = std::move(next);
            continue;
        }
        std::optional<std::string> target;
        if (++links > kMaxLinks || !Step(next->device, [&] { target = ReadLinkAt(next->fd.get(), ""); }))
            return links > kMaxLinks ? std::optional(here->device) : std::nullopt;
        if (!target || target->empty())
            break;
        PushNames(*target, names);
        if (target->front() == '/') {
            auto root = Look(OpenStart("/"));
            if (!root)
                break;
            here = std::move(root);
        }
    }
    return here->device;
}

} // namespace detail

} // namespace quenvary::platform::host
