#pragma once
#include "platform/NotifyArea.h"
#include "platform/TrayApi.h"

#include <map>
#include <memory>

class QSystemTrayIcon;

namespace quenvary::platform::host {

// The desktop's notification area through the toolkit's tray icon (a StatusNotifierItem where
// the desktop offers one, the X11 tray otherwise). The shell's own rules come from NotifyArea;
// the toolkit is handed a picture or a tip only when it differs from what it already shows,
// since the text icon repeats the same picture twenty times a second. Without a notification
// area, or without a GUI application, nothing is shown and nothing is reported.
class HostTray final : public TrayApi {
public:
    HostTray();
    ~HostTray() override;

    std::uint32_t CreateNotifyWindow(std::function<void(std::uint32_t, std::uint32_t)> handler) override;
    void DestroyNotifyWindow(std::uint32_t hWnd) override;
    HANDLE CreateIcon(const QImage& picture) override;
    bool DestroyIcon(HANDLE icon) override;
    bool Shell_NotifyIcon(std::uint32_t message, const NotifyIconData& data) override;

    // How often the toolkit was handed a picture and a tip, for tests and benchmarks.
    int picturesHanded() const { return picturesHanded_; }
    int tipsHanded() const { return tipsHanded_; }

private:
    struct Shown;
    void Show(const NotifyArea::Key& key, const NotifyArea::Entry& entry);

    NotifyArea area_;
    std::map<NotifyArea::Key, std::unique_ptr<Shown>> shown_;
    int picturesHanded_ = 0;
    int tipsHanded_ = 0;
};

} // namespace quenvary::platform::host
