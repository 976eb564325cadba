// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who shows a tray icon, and where its menu opens when the panel names a place.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <limits>
#include <vector>

namespace quenvary::platform::host {

// The program's own StatusNotifierItem, or the toolkit's tray icon.
enum class TrayShower { OwnItem, Toolkit };

// Where a watcher on the session bus takes StatusNotifierItems the program shows its own item, so
// that the panel's clicks arrive with their place; the toolkit's icon everywhere else, and also
// where the own item could not take its place on the bus.
inline TrayShower ShowerOf(bool watcherOnBus, bool itemOnBus) {
    return watcherOnBus && itemOnBus ? TrayShower::OwnItem : TrayShower::Toolkit;
}

// The screen a point lies on; the nearest one when it lies on none, a null rectangle without screens.
inline QRect ScreenOf(QPoint at, const std::vector<QRect>& screens) {
    QRect nearest;
    long long best = std::numeric_limits<long long>::max();
    for (const QRect& screen : screens) {
        const long long dx = std::max({screen.left() - at.x(), 0, at.x() - screen.right()});
        const long long dy = std::max({screen.top() - at.y(), 0, at.y() - screen.bottom()});
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

// One edge of the menu: from the point onwards where it fits, else ending at the point (a menu
// asked for from a panel at the screen's far edge opens away from it), and never past the screen.
inline int MenuStart(int at, int length, int first, int last) {
    const int start = at + length - 1 <= last ? at : at - length + 1;
    return std::max(first, std::min(start, last - length + 1));
}

// The top-left corner of a menu of the given size that a panel asks to open at a point in screen
// coordinates: at the point, kept on the screen the point lies on.
inline QPoint MenuTopLeft(QPoint at, QSize menu, const std::vector<QRect>& screens) {
    // The place comes from the panel over the bus, any 32-bit pair: kept within reach of every
    // screen before any sum is made of it.
    constexpr int kReach = 1 << 24;
    at = {std::clamp(at.x(), -kReach, kReach), std::clamp(at.y(), -kReach, kReach)};
    const QRect screen = ScreenOf(at, screens);
    if (screen.isNull())
        return at;
    return {MenuStart(at.x(), menu.width(), screen.left(), screen.right()),
            MenuStart(at.y(), menu.height(), screen.top(), screen.bottom())};
}

} // namespace quenvary::platform::host
