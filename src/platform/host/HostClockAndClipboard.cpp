// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostWindows.h"

#include <QClipboard>
#include <QGuiApplication>

#include <ctime>

namespace quenvary::platform::host {

std::uint32_t HostWindows::GetTickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345678901 ns give 12000 + 345 = 12345; the fraction is cut off.
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<std::uint32_t>(milliseconds);
}

bool HostWindows::EmptyClipboard() {
    // The clipboard belongs to a GUI application: with no application object, or a plain
    // QCoreApplication, the cast gives null and the call reports failure.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear(QClipboard::Clipboard);
    return true;
}

} // namespace quenvary::platform::host
