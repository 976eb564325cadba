// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a click on a tray icon means, by the way the toolkit shows the icon.
#include "platform/TrayApi.h"

#include <cstdint>
#include <vector>

namespace quenvary::platform::host {

// How the toolkit shows the icon: a window in the X11 tray, or a StatusNotifierItem that the
// desktop's panel draws.
enum class TrayPath { XEmbed, StatusNotifier };
// The toolkit's report of a click.
enum class ToolkitClick { Trigger, DoubleClick, Context, Other };

// The mouse messages the shell would report for a click. A panel drawing StatusNotifierItems sends
// a left click as the item's activation and never a double click, so there the single click is
// also the icon's selection; in the X11 tray a single click stays only a click.
inline std::vector<std::uint32_t> MouseMessagesOf(ToolkitClick click, TrayPath path) {
    switch (click) {
    case ToolkitClick::Trigger:
        if (path == TrayPath::StatusNotifier)
            return {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT};
        return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    case ToolkitClick::DoubleClick:
        return {WM_LBUTTONDBLCLK};
    case ToolkitClick::Context:
        return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case ToolkitClick::Other:
        break;
    }
    return {};
}

} // namespace quenvary::platform::host
