// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"
#include "platform/WindowApi.h"

#include <memory>

namespace quenvary::platform::host {

class HostWindows final : public WindowApi {
public:
    // Clears the stay-on-top hint; place, size, state and visibility stay as they were.
    void SetWindowNotTopMost(QWidget& window) override;
    // Flushes standard output and error, then ends the process at once: no exit handlers,
    // no destructors, no further window events.
    [[noreturn]] void ExitProcess(int exitCode) override;
    // SIGTERM, SIGINT and SIGHUP, and the end of the desktop session.
    void OnTerminationRequest(std::function<void()> handler) override;
    // The desktop clipboard, through the toolkit; false without a GUI application.
    bool EmptyClipboard() override;

    HostWindows();
    ~HostWindows() override;

private:
    struct Termination;
    std::unique_ptr<Termination> termination_;
};

// The primary screen's rectangle, for the system's desktop size; empty without a window system.
Rect PrimaryScreenRect();

} // namespace quenvary::platform::host
