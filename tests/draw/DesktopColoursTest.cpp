// SPDX-License-Identifier: GPL-3.0-or-later
// The one mapping of the desktop's palette to system colours.
#include "draw/DesktopColours.h"
#include "support/DistinctPalette.h"

#include <QPalette>

#include <gtest/gtest.h>

using namespace quenvary;
using namespace quenvary::draw;

namespace {

TEST(DesktopColours, EachSystemColourComesFromItsPaletteRole) {
    const QPalette p = quenvary::testing::DistinctPalette();
    const SystemColours colours = DesktopSystemColours(p);
    const struct {
        int index;
        QPalette::ColorRole role;
    } cases[] = {
        {COLOR_WINDOW, QPalette::Base},         {COLOR_WINDOWTEXT, QPalette::Text},
        {COLOR_HIGHLIGHT, QPalette::Highlight}, {COLOR_HIGHLIGHTTEXT, QPalette::HighlightedText},
        {COLOR_BTNFACE, QPalette::Button},      {COLOR_BTNSHADOW, QPalette::Dark},
        {COLOR_BTNTEXT, QPalette::ButtonText},  {COLOR_BTNHIGHLIGHT, QPalette::Light},
        {COLOR_3DDKSHADOW, QPalette::Shadow},   {COLOR_3DLIGHT, QPalette::Midlight},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToQColor(colours[c.index]), p.color(c.role)) << c.index;
    // What the palette does not know keeps the classic scheme's colour.
    EXPECT_EQ(colours[1], ClassicSystemColours()[1]);
    // &HBBGGRR both ways.
    EXPECT_EQ(ColourOf(QColor(0x12, 0x34, 0x56)), 0x563412u);
    EXPECT_EQ(ToQColor(0x563412u), QColor(0x12, 0x34, 0x56));
}

} // namespace
