// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>

class QWidget;

namespace quenvary::platform {

class WindowApi {
public:
    virtual ~WindowApi() = default;
    // SetWindowPos with HWND_NOTOPMOST, keeping place and size.
    virtual void SetWindowNotTopMost(QWidget& window) = 0;
    // Ends the program at once: no further window events run. On the sim machine in a test
    // it is only recorded, so the caller must return right after it.
    virtual void ExitProcess(int exitCode) = 0;
    // Runs the handler, on the window's thread, when the system asks the program to end
    // (termination signals, the end of the session).
    virtual void OnTerminationRequest(std::function<void()> handler) = 0;
    // True once ExitProcess was called on a machine where it returns (the sim machine in tests).
    virtual bool HasExited() const { return false; }
    // Empties the clipboard. False when it cannot be reached; a stand-in without a clipboard
    // always says so.
    virtual bool EmptyClipboard() { return false; }
};

} // namespace quenvary::platform
