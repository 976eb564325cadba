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

// The desktop's notification area: where a watcher on the session bus takes StatusNotifierItems,
// the program's own item, which hears where the panel asks for the menu and opens it there; the
// toolkit's tray icon (the X11 tray) otherwise. The shell's own rules come from NotifyArea; the
// item or the toolkit is handed a picture or a tip only when it differs from what it already
// shows, since the text icon repeats the same picture twenty times a second. Without a notification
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
        // Whether a StatusNotifierWatcher is on the session bus, asked when an icon is first
        // shown; the bus's answer when empty.
        std::function<bool()> watcher;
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

    // How often the item or the toolkit was handed a picture and a tip, for tests and benchmarks.
    int picturesHanded() const { return picturesHanded_; }
    int tipsHanded() const { return tipsHanded_; }
    // The toolkit's icon for hWnd and uID, while the toolkit shows it.
    const QSystemTrayIcon* ToolkitIcon(const NotifyArea::Key& key) const;

private:
    struct Shown;
    void Show(const NotifyArea::Key& key, const NotifyArea::Entry& entry);
    // The program's own item where the panel takes one, else the toolkit's icon.
    void MakeShower(const NotifyArea::Key& key, Shown& shown);
    void Clicked(const NotifyArea::Key& key, ToolkitClick click);
    // Opens the window's menu where the panel asked, kept on that place's screen.
    void OpenMenu(std::uint32_t hWnd, QPoint at);
    QMenu* MenuOf(std::uint32_t hWnd) const;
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
