// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>

#include <functional>

namespace quenvary::app {

// Starts the window's long work (an optimization, a rebuild of the process list, a termination,
// a modal dialog) outside the window's timer ticks. Qt does not deliver a timer's next tick while
// its handler runs, so work begun inside a tick (directly, or by a click or hot key that the
// tick's message pump lets through) would stop the window's clocks for as long as it ran.
class LongWork : public QObject {
    Q_OBJECT
public:
    explicit LongWork(QObject* parent) : QObject(parent) {}

    // Marks the run of a timer's handler for as long as it lives.
    class Tick {
    public:
        explicit Tick(LongWork& work) : work_(work) { ++work_.ticks_; }
        ~Tick() { --work_.ticks_; }
        Tick(const Tick&) = delete;
        Tick& operator=(const Tick&) = delete;

    private:
        LongWork& work_;
    };

    // Runs the work now, or, inside a tick, from a queued call once every tick has returned.
    void Start(std::function<void()> work);
    // An action that starts this work through Start.
    std::function<void()> Later(std::function<void()> work);

    bool insideTick() const { return ticks_ > 0; }

private:
    void RunQueued(std::function<void()> work);

    int ticks_ = 0;
};

} // namespace quenvary::app
