// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quenvary::app {

// File work of the window done away from its thread: each piece of work runs on a thread of
// its own and hands its answers back as queued calls on the window's thread. On a machine
// whose files always answer at once (threaded false) the work runs inline and every answer
// is given before Start returns, so the window behaves as if it read the files itself.
// Answers do not check whether they are still wanted: tag each with what it is for.
class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // Hands one answer to the window's thread; callable from the work's thread. False once this
    // object is going: nothing is handed over any more, and the work may stop.
    using Answer = std::function<bool(std::function<void()>)>;

    BackgroundWork(bool threaded, QObject* parent = nullptr);
    // Waits for work still running: it may use objects that end with the caller. That work never
    // sleeps on a file system itself: every call on the host's files is bounded (RunBounded,
    // RunBoundedOn), leaves what sleeps on a mount behind, and fails at once on a mount known not
    // to answer, so the work returns within about one such limit.
    ~BackgroundWork() override;

    bool threaded() const { return threaded_; }
    // Runs work, which may hand back any number of answers.
    void Start(std::function<void(const Answer&)> work);
    // Runs work and gives its result to done on the window's thread.
    template <class T>
    void Run(std::function<T()> work, std::function<void(T)> done) {
        Start([work = std::move(work), done = std::move(done)](const Answer& answer) {
            auto result = std::make_shared<T>(work());
            answer([done, result] { done(std::move(*result)); });
        });
    }

    // Pieces of work that have not yet returned.
    int running() const;

private:
    struct Life {
        mutable std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        bool going = false; // the destructor has begun: answers are no longer handed over
    };
    const bool threaded_;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

} // namespace quenvary::app
