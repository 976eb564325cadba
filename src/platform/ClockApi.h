// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace quenvary::platform {

// Runs the window toolkit's waiting events. The headless core has no toolkit: the window's
// platform hands its pump to the core's clock and to its waits for ending processes.
using EventPump = std::function<void()>;

// The time the program's waits are measured in, and the turn it gives other work while it waits.
// A headless program has it too: the optimizer paces itself with it with or without a window.
class ClockApi {
public:
    virtual ~ClockApi() = default;
    // Runs the events that are waiting, so timers (and, with a window, clicks) get their turn.
    virtual void PumpMessages() = 0;
    // Milliseconds since an arbitrary start, in 32 bits: it wraps after 49.7 days, so callers
    // measure elapsed time as the unsigned difference of two readings.
    virtual std::uint32_t GetTickCount() {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    // Waits about this long without using the processor; the wait is measured by GetTickCount.
    virtual void Sleep(std::uint32_t milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

} // namespace quenvary::platform
