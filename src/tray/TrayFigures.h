// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the notification area shows of the memory figures.
#include "memory/MemoryStatus.h"
#include "tray/TrayText.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenvary::tray {

inline constexpr Colour kTextWhite = 0xFFFFFF;
inline constexpr Colour kTextOrange = 0x0080FF;
inline constexpr Colour kTextRed = 0x0000FF;

// The tool tip: "Quenvary - " + the text of `Label2(5)` + " free " + the text of `Label2(7)`.
std::string TrayToolTipText(const memory::MemoryFigures& figures);
// The same tip with the last optimization's line below it, when there is one.
std::string TrayToolTipText(const memory::MemoryFigures& figures, const std::string& receiptLine);

// The free share of RefreshTrayText: floor(F / T x 100) with F the free and T the total megabytes
// as `Label2(5)` and `Label2(3)` show them; nothing while T is 0.
std::optional<std::int64_t> TrayFreePercent(const memory::MemoryFigures& figures);

// One tick of Timer2: the share as at least two digits, scroll, then the colour by level. A share
// that cannot be computed keeps the old text, and the colour ends red.
void RefreshTrayText(TrayText& trayText, const memory::MemoryFigures& figures);

} // namespace quenvary::tray
