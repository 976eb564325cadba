// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/TrayFigures.h"

#include <cstdio>

namespace quenvary::tray {

std::string TrayToolTipText(const memory::MemoryFigures& figures) {
    const memory::MemoryLabels labels = memory::LabelTexts(figures);
    return "Quenvary - " + labels.Label2_5 + " free " + labels.Label2_7;
}

std::string TrayToolTipText(const memory::MemoryFigures& figures, const std::string& receiptLine) {
    const std::string tip = TrayToolTipText(figures);
    return receiptLine.empty() ? tip : tip + "\n" + receiptLine;
}

std::optional<std::int64_t> TrayFreePercent(const memory::MemoryFigures& figures) {
    const std::int64_t total = figures.scaleTop.value_or(0);
    if (total == 0)
        return std::nullopt;
    // Whole numbers, so the floor is exact: 29 of 100 is 29, not 28.99...
    return figures.freeMegabytes.value_or(0) * 100 / total;
}

void RefreshTrayText(TrayText& trayText, const memory::MemoryFigures& figures) {
    const std::optional<std::int64_t> percent = TrayFreePercent(figures);
    if (percent) {
        char text[24];
        std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(*percent));
        trayText.Setscrolltext(text);
    }
    trayText.scroll();
    // Without a share each test fails, and a failed test lets the next step run: red.
    if (!percent || *percent >= 70)
        trayText.SetForeColor(kTextWhite);
    if (!percent || *percent < 70)
        trayText.SetForeColor(kTextOrange);
    if (!percent || *percent < 40)
        trayText.SetForeColor(kTextRed);
}

} // namespace quenvary::tray
