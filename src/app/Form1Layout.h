// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <string_view>

namespace quenvary::app {

// Places of the main window's controls in twips (15 twips to a pixel), as the window was
// designed. Kept as one table so the window's look is data, not scattered numbers.
struct ControlPlace {
    std::string_view name;
    int left;
    int top;
    int width; // 0: the control sizes itself
    int height;
};

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kClientWidthTwips = 10785;
inline constexpr int kClientHeightTwips = 8115;

// The place of a named control; throws std::out_of_range for a name the table lacks.
const ControlPlace& PlaceOf(std::string_view name);

// The place in pixels.
QRect PixelRect(const ControlPlace& place);
int Pixels(int twips);

} // namespace quenvary::app
