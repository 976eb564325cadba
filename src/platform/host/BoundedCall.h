// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File work that cannot hang its caller. A file on a mount whose server stopped answering (a
// stopped FUSE daemon, a dead network share) puts the thread that touches it to sleep in the
// kernel until the server answers, which may be never. Such work runs here on a thread of its
// own; the caller waits at most a limit and goes on without an answer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace quenvary::platform::host {

// The mount a path lies on, as the longest mount point of /proc/self/mountinfo that is a
// whole-name prefix of it ("/" when nothing longer matches). A relative path is taken from the
// working folder, and "." and ".." by their names. Paths the kernel gives (an exe link, a
// resolved path) carry no links, so the prefix names the mount the kernel will ask; a path
// given through a link to another mount is counted on the link's mount.
std::string MountPointOf(const std::string& path);
// The same from a mountinfo text: mount points are its fifth field, with blanks, tabs, line
// breaks and backslashes written as octal escapes (\040).
std::string MountPointIn(std::string_view mountinfo, const std::string& path);

namespace detail {
struct WorkerPool;
}

// Mounts with work still asleep on them. While one is, further work on the same mount fails at
// once instead of waiting its limit again; it answers again once that work has returned. It also
// keeps what the bounded file work shares: the mount table and the threads the work runs on.
class StuckMounts {
public:
    StuckMounts();
    ~StuckMounts();
    StuckMounts(const StuckMounts&) = delete;
    StuckMounts& operator=(const StuckMounts&) = delete;

    bool IsStuck(const std::string& mount) const;
    void Enter(const std::string& mount);
    void Leave(const std::string& mount);

    // MountPointOf, from the table as last read: mountinfo is read again only when the kernel
    // says the table changed since (POLLPRI on the open file), not written out for every call.
    std::string MountOf(const std::string& path);
    // Runs job on a thread whose last job has ended, or on a new one when none waits: a run of
    // file calls costs no thread each. A thread asleep in its job is busy and never holds up
    // another job.
    void Start(std::function<void()> job);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, int> asleep_;
    std::mutex tableMutex_;
    int tableFd_ = -1;
    std::string table_;
    // Shared with the threads, which may outlive this object by their job or their wait.
    std::shared_ptr<detail::WorkerPool> workers_;
};

// Runs work for the file at path on a thread of its own and returns its answer, or nothing
// when it has not answered within limit or the path's mount already has work asleep. Work
// must own everything it touches: it may outlive the call (capture by value, never `this`).
// The host platform owns one StuckMounts and shares it with every piece that reads files.
template <class T>
std::optional<T> RunBounded(const std::shared_ptr<StuckMounts>& mounts, const std::string& path,
                            std::chrono::milliseconds limit, std::function<T()> work);

// How long a single file call may take before its file counts as not answering.
inline constexpr std::chrono::milliseconds kFileAnswerLimit{3000};

// How long the caller and a thread that has just finished look for each other's next step
// before they sleep. File calls come one after another (a whole list, a whole command line of
// files) and most answer in microseconds: a look that finds it saves two wake-ups per call.
inline constexpr std::chrono::microseconds kHandOverLook{100};

namespace detail {
// Looks at ready, giving the processor away between looks, until it is set or kHandOverLook
// has passed.
inline void LookFor(const std::atomic<bool>& ready) {
    const auto until = std::chrono::steady_clock::now() + kHandOverLook;
    while (!ready.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}
} // namespace detail

namespace detail {
template <class T>
struct BoundedState {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> answer;
    bool finished = false;
    std::atomic<bool> ready{false}; // finished, for a look without the lock
};
} // namespace detail

template <class T>
std::optional<T> RunBounded(const std::shared_ptr<StuckMounts>& mounts, const std::string& path,
                            std::chrono::milliseconds limit, std::function<T()> work) {
    std::string mount = mounts->MountOf(path);
    if (mounts->IsStuck(mount))
        return std::nullopt;
    auto state = std::make_shared<detail::BoundedState<T>>();
    mounts->Start([state, work = std::move(work)] {
        T answer = work();
        std::lock_guard lock(state->mutex);
        state->answer = std::move(answer);
        state->finished = true;
        state->ready.store(true, std::memory_order_release);
        state->done.notify_all();
    });
    detail::LookFor(state->ready);
    std::unique_lock lock(state->mutex);
    if (state->done.wait_for(lock, limit, [&] { return state->finished; }))
        return std::move(state->answer);
    // The work sleeps in the kernel. Mark its mount until it comes back; a watcher thread
    // waits for that so the caller can go on now.
    lock.unlock();
    mounts->Enter(mount);
    std::thread([state, mount, mounts] {
        std::unique_lock wait(state->mutex);
        state->done.wait(wait, [&] { return state->finished; });
        wait.unlock();
        mounts->Leave(mount);
    }).detach();
    return std::nullopt;
}

} // namespace quenvary::platform::host
