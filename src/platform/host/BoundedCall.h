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
#include <unordered_set>
#include <vector>

namespace quenvary::platform::host {

// The mount a path lies on, as the longest mount point of /proc/self/mountinfo that is a
// whole-name prefix of it ("/" when nothing longer matches). A relative path is taken from the
// working folder, and "." and ".." by their names. Links are not followed: this is the mount the
// path names, which is the one the kernel asks only when the path carries no link.
std::string MountPointOf(const std::string& path);
// The same from a mountinfo text: mount points are its fifth field, with blanks, tabs, line
// breaks and backslashes written as octal escapes (\040).
std::string MountPointIn(std::string_view mountinfo, const std::string& path);
// The file system of that mount, as mountinfo's third field names its device ("0:52"); empty
// when the text has no line for it.
std::string MountDeviceIn(std::string_view mountinfo, const std::string& path);

// The device of the file system an open handle lies on, in mountinfo's form ("major:minor").
// It is asked of the kernel alone, never of the file system, so a handle on a mount that stopped
// answering tells it at once. Empty when it cannot be told.
std::string DeviceOfHandle(int fd);

namespace detail {
struct WorkerPool;
}

// What file work waits on, each named by a key: a file system by its device ("0:52"), or
// something else that one piece of work at a time may use and a stopped mount may hold (the
// package index). Work asks one of them at a time, in steps; a step waits while another step
// asks the same one. A step whose caller stopped waiting for it leaves its key stuck until it
// returns: every further step on that key fails at once, so no second thread goes to sleep there.
// It also keeps what the bounded file work shares: the mount table and the threads the work runs on.
class StuckMounts {
public:
    using Clock = std::chrono::steady_clock;

    StuckMounts();
    ~StuckMounts();
    StuckMounts(const StuckMounts&) = delete;
    StuckMounts& operator=(const StuckMounts&) = delete;

    bool IsStuck(const std::string& key) const;
    // False when work on the file at path would be refused at once, by the device its names lead
    // to as far as the kernel knows them without asking a file system, else by the device of the
    // mount the path names.
    bool Answers(const std::string& path);

    // MountPointOf and its device, from the table as last read: mountinfo is read again only when
    // the kernel says the table changed since (POLLPRI on the open file), not at every call.
    std::string MountOf(const std::string& path);
    std::string DeviceOf(const std::string& path);

    // A step on key: waits while another step asks it, at most until deadline. False, and no
    // step, when key is stuck or the wait ran out.
    bool BeginStep(const std::string& key, Clock::time_point deadline);
    // Ends a step; abandoned when its caller counted key as stuck meanwhile (Enter).
    void EndStep(const std::string& key, bool abandoned);
    // Counts key as stuck until the step asleep on it ends (EndStep with abandoned).
    void Enter(const std::string& key);

    // Runs job on a thread whose last job has ended, or on a new one when none waits: a run of
    // file calls costs no thread each. A thread asleep in its job is busy and never holds up
    // another job.
    void Start(std::function<void()> job);

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::unordered_map<std::string, int> asleep_;
    std::unordered_set<std::string> asked_;
    std::mutex tableMutex_;
    int tableFd_ = -1;
    std::string table_;
    // Shared with the threads, which may outlive this object by their job or their wait.
    std::shared_ptr<detail::WorkerPool> workers_;

    const std::string& Table();
};

// Runs work for the file at path on a thread of its own and returns its answer, or nothing
// when it has not answered within limit or the file system it asks does not answer. The thread
// first looks up the path's names one at a time, each as a step on the file system it asks, and
// runs work as a step on the file system the file lies on; a limit that runs out counts the file
// system the thread is asleep on as stuck, wherever the path's links led. Work must own
// everything it touches: it may outlive the call (capture by value, never `this`).
// The host platform owns one StuckMounts and shares it with every piece that reads files.
template <class T>
std::optional<T> RunBounded(const std::shared_ptr<StuckMounts>& mounts, const std::string& path,
                            std::chrono::milliseconds limit, std::function<T()> work);
// The same for work on something other than a file's mount, named by key (see StuckMounts).
template <class T>
std::optional<T> RunBoundedOn(const std::shared_ptr<StuckMounts>& mounts, const std::string& key,
                              std::chrono::milliseconds limit, std::function<T()> work);

// How an item of RunBoundedEach asks: runs ask as a step on key, and says whether it ran (not
// when key is stuck, or asked by another step until the item's limit ran out).
using BoundedStep = std::function<bool(const std::string& key, const std::function<void()>& ask)>;
// Runs item(0), item(1) ... item(count - 1) one after another on one thread, so a run of many
// small reads costs one hand-over instead of one each. Each item has a limit of its own from its
// start; an item that runs out of it leaves only the key of the step it sleeps in stuck, gets no
// answer, and the items after it go on, on another thread. Item must own everything it touches.
template <class T>
std::vector<std::optional<T>> RunBoundedEach(const std::shared_ptr<StuckMounts>& mounts, std::size_t count,
                                             std::chrono::milliseconds limit,
                                             std::function<T(std::size_t, const BoundedStep&)> item);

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

// One bounded call, shared by its caller and the thread doing its work.
class BoundedCall {
public:
    BoundedCall(std::shared_ptr<StuckMounts> mounts, StuckMounts::Clock::time_point deadline)
        : mounts_(std::move(mounts)), deadline_(deadline) {}

    // The work's side. Runs ask as a step on key; false when it did not run (key stuck, or
    // asked by another step until the deadline, or the caller gone) or the caller left meanwhile.
    bool Step(const std::string& key, const std::function<void()>& ask);
    // Looks up path's names one at a time as the kernel would, each as a step on the file system
    // it asks (nothing needs asking when the kernel knows them all already): the device of the
    // file, or of the last folder reached when the path leads nowhere. Nothing when a step was
    // refused.
    std::optional<std::string> Approach(const std::string& path);

    // The work's side: the deadline is limit from now, for the work's next steps and its caller.
    void Renew(std::chrono::milliseconds limit);

    // The caller's side: true once the work has finished, false when the deadline came first.
    // Then the caller is gone, and the key of the step the work is in counts as stuck until the
    // step returns.
    bool WaitFinished();

protected:
    // Under mutex_.
    void MarkFinished();
    bool Gone() const { return gone_; }
    std::mutex mutex_;

private:
    std::shared_ptr<StuckMounts> mounts_;
    // Written by the work's thread alone, under mutex_; its caller reads it under mutex_.
    StuckMounts::Clock::time_point deadline_;
    std::condition_variable done_;
    bool finished_ = false;
    std::atomic<bool> ready_{false}; // finished, for a look without the lock
    bool gone_ = false;              // the caller stopped waiting
    std::string asking_;             // the key of the step running now
    bool marked_ = false;            // the caller counted asking_ as stuck
};

template <class T> class BoundedAnswer : public BoundedCall {
public:
    using BoundedCall::BoundedCall;
    void Finish(std::optional<T> answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        MarkFinished();
    }
    std::optional<T> Wait() { return WaitFinished() ? std::move(answer_) : std::nullopt; }

private:
    std::optional<T> answer_;
};

// The items of RunBoundedEach from one on, run by one thread.
template <class T> class BoundedBatch : public BoundedCall {
public:
    using Item = std::function<T(std::size_t, const BoundedStep&)>;
    BoundedBatch(std::shared_ptr<StuckMounts> mounts, std::chrono::milliseconds limit, std::size_t from,
                 std::size_t count)
        : BoundedCall(std::move(mounts), StuckMounts::Clock::now() + limit), limit_(limit), from_(from),
          next_(from), answers_(count) {}

    // The work's side: the items from the first one not done until all are done or the caller
    // is gone.
    void RunItems(const Item& item) {
        const BoundedStep step = [this](const std::string& key, const std::function<void()>& ask) {
            return Step(key, ask);
        };
        for (std::size_t at = from_; at < answers_.size(); ++at) {
            Renew(limit_);
            T answer = item(at, step);
            std::lock_guard lock(mutex_);
            if (Gone())
                return; // the caller took what there was and counted this item unanswered
            answers_[at] = std::move(answer);
            next_ = at + 1;
        }
        std::lock_guard lock(mutex_);
        MarkFinished();
    }

    // The caller's side: puts the answers into out and says where the items still to run start.
    std::size_t Collect(std::vector<std::optional<T>>& out) {
        const bool finished = WaitFinished();
        std::lock_guard lock(mutex_);
        for (std::size_t at = from_; at < next_; ++at)
            out[at] = std::move(answers_[at]);
        return finished ? answers_.size() : next_ + 1; // the item at next_ ran out of time
    }

private:
    const std::chrono::milliseconds limit_;
    const std::size_t from_;
    std::size_t next_; // the first item without an answer; under mutex_
    std::vector<std::optional<T>> answers_;
};

template <class T>
std::optional<T> Run(const std::shared_ptr<StuckMounts>& mounts, std::chrono::milliseconds limit,
                     std::function<std::optional<T>(BoundedCall&)> job) {
    auto call = std::make_shared<BoundedAnswer<T>>(mounts, StuckMounts::Clock::now() + limit);
    mounts->Start([call, job = std::move(job)] { call->Finish(job(*call)); });
    return call->Wait();
}
} // namespace detail

template <class T>
std::optional<T> RunBounded(const std::shared_ptr<StuckMounts>& mounts, const std::string& path,
                            std::chrono::milliseconds limit, std::function<T()> work) {
    if (mounts->IsStuck(mounts->DeviceOf(path)))
        return std::nullopt;
    return detail::Run<T>(mounts, limit, [path, work = std::move(work)](detail::BoundedCall& call) {
        std::optional<T> answer;
        if (const auto device = call.Approach(path))
            call.Step(*device, [&] { answer = work(); });
        return answer;
    });
}

template <class T>
std::optional<T> RunBoundedOn(const std::shared_ptr<StuckMounts>& mounts, const std::string& key,
                              std::chrono::milliseconds limit, std::function<T()> work) {
    if (mounts->IsStuck(key))
        return std::nullopt;
    return detail::Run<T>(mounts, limit, [key, work = std::move(work)](detail::BoundedCall& call) {
        std::optional<T> answer;
        call.Step(key, [&] { answer = work(); });
        return answer;
    });
}

template <class T>
std::vector<std::optional<T>> RunBoundedEach(const std::shared_ptr<StuckMounts>& mounts, std::size_t count,
                                             std::chrono::milliseconds limit,
                                             std::function<T(std::size_t, const BoundedStep&)> item) {
    std::vector<std::optional<T>> answers(count);
    for (std::size_t from = 0; from < count;) {
        auto batch = std::make_shared<detail::BoundedBatch<T>>(mounts, limit, from, count);
        mounts->Start([batch, item] { batch->RunItems(item); });
        from = batch->Collect(answers);
    }
    return answers;
}

} // namespace quenvary::platform::host
