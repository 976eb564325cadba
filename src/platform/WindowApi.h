// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class QWidget;

namespace quenvary::platform {

class WindowApi {
public:
    virtual ~WindowApi() = default;
    // SetWindowPos with HWND_NOTOPMOST, keeping place and size.
    virtual void SetWindowNotTopMost(QWidget& window) = 0;
    // Runs the window messages that are waiting, so timers and clicks get their turn.
    virtual void PumpMessages() = 0;
    // Ends the program at once: no further window events run. On the sim machine in a test
    // it is only recorded, so the caller must return right after it.
    virtual void ExitProcess(int exitCode) = 0;
    // Runs the handler, on the window's thread, when the system asks the program to end
    // (termination signals, the end of the session).
    virtual void OnTerminationRequest(std::function<void()> handler) = 0;
    // True once ExitProcess was called on a machine where it returns (the sim machine in tests).
    virtual bool HasExited() const { return false; }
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
    // Empties the clipboard. False when it cannot be reached; a stand-in without a clipboard
    // always says so.
    virtual bool EmptyClipboard() { return false; }
};

} // namespace quenvary::platform
