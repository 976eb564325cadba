#pragma once

class QWidget;

namespace quenvary::platform {

class WindowApi {
public:
    virtual ~WindowApi() = default;
    // SetWindowPos with HWND_NOTOPMOST, keeping place and size.
    virtual void SetWindowNotTopMost(QWidget& window) = 0;
    // Runs the window messages that are waiting, so timers and clicks get their turn.
    virtual void PumpMessages() = 0;
};

} // namespace quenvary::platform
