// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/NotifyArea.h"
#include "platform/TrayApi.h"
#include "platform/sim/SimPlatform.h"

#include <map>
#include <vector>

namespace quenvary::platform::sim {

// The machine's notification area: every Shell_NotifyIcon call is recorded with the record as it
// was passed and the picture its icon handle stood for.
class SimTray final : public TrayApi {
public:
    std::uint32_t CreateNotifyWindow(std::function<void(std::uint32_t, std::uint32_t)> handler) override {
        return area.CreateNotifyWindow(std::move(handler));
    }
    void DestroyNotifyWindow(std::uint32_t hWnd) override { area.DestroyNotifyWindow(hWnd); }
    using TrayApi::CreateIcon;
    HANDLE CreateIcon(const std::vector<QImage>& pictures) override { return area.CreateIcon(pictures); }
    bool DestroyIcon(HANDLE icon) override { return area.DestroyIcon(icon); }
    bool Shell_NotifyIcon(std::uint32_t message, const NotifyIconData& data) override;
    // The machine's shell pops no menu of its own: the menu is only noted, and no call recorded.
    void SetContextMenu(std::uint32_t hWnd, QMenu* menu) override { contextMenus[hWnd] = menu; }

    NotifyArea area;
    std::map<std::uint32_t, QMenu*> contextMenus;
    std::vector<RecordedNotifyCall> calls;
};

} // namespace quenvary::platform::sim
