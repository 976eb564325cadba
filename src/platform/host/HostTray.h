// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/NotifyArea.h"
#include "platform/TrayApi.h"
#include "platform/host/TrayClicks.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMenu;
class QTimer;

namespace quenvary::platform::host {

// The desktop's notification area through the toolkit's tray icon (a StatusNotifierItem where
// the desktop offers one, the X11 tray otherwise). The shell's own rules come from NotifyArea;
// the toolkit is handed a picture or a tip only when it differs from what it already shows,
// since the text icon repeats the same picture twenty times a second. Without a notification
// area, or without a GUI application, nothing is shown and nothing is reported; the toolkit is
// asked whether an area exists at most once per recheck, and a slow timer shows the waiting
// icons once one appears.
class HostTray final : public TrayApi {
public:
    struct AreaCheck {
        // Whether the desktop has a notification area; the toolkit's answer when empty.
        std::function<bool()> available;
        std::chrono::milliseconds recheck{5000};
        // Whether the toolkit shows this program's icons as StatusNotifierItems; asked on an
        // icon's first click, when the toolkit has long registered it. The session bus's
        // watcher's answer when empty.
        std::function<bool()> statusNotifier;
    };

    HostTray();
    explicit HostTray(AreaCheck check);
    ~HostTray() override;

    std::uint32_t CreateNotifyWindow(std::function<void(std::uint32_t, std::uint32_t)> handler) override;
    void DestroyNotifyWindow(std::uint32_t hWnd) override;
    using TrayApi::CreateIcon;
    HANDLE CreateIcon(const std::vector<QImage>& pictures) override;
    bool DestroyIcon(HANDLE icon) override;
    bool Shell_NotifyIcon(std::uint32_t message, const NotifyIconData& data) override;
    void SetContextMenu(std::uint32_t hWnd, QMenu* menu) override;

    // How often the toolkit was handed a picture and a tip, for tests and benchmarks.
    int picturesHanded() const { return picturesHanded_; }
    int tipsHanded() const { return tipsHanded_; }
    // The toolkit's icon for hWnd and uID, while one is shown.
    const QSystemTrayIcon* ToolkitIcon(const NotifyArea::Key& key) const;

private:
    struct Shown;
    void Show(const NotifyArea::Key& key, const NotifyArea::Entry& entry);
    void Clicked(const NotifyArea::Key& key, QSystemTrayIcon::ActivationReason reason);
    bool AreaAvailable();
    // The slow timer's round: shows the icons that waited for a notification area.
    void ShowWaiting();

    AreaCheck check_;
    std::optional<bool> available_;
    std::chrono::steady_clock::time_point asked_;
    std::unique_ptr<QTimer> recheck_;
    std::map<std::uint32_t, QPointer<QMenu>> menus_;
    NotifyArea area_;
    std::map<NotifyArea::Key, std::unique_ptr<Shown>> shown_;
    int picturesHanded_ = 0;
    int tipsHanded_ = 0;
};

} // namespace quenvary::platform::host
