// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/SystemColours.h"

#include <gtest/gtest.h>

using namespace quenvary::draw;

namespace {

TEST(SystemColours, AStoredColourIsAnRgbValueOrNamesASystemColour) {
    SystemColours system = ClassicSystemColours();
    system[COLOR_BTNFACE] = 0x123456;
    EXPECT_EQ(ResolveColor(0x00ABCDEF, system), 0xABCDEFu);
    // The high bit marks an index and the low bits give it: 0x8000000F is 15, COLOR_BTNFACE, so
    // the result is the entry replaced above and not the classic colour.
    EXPECT_EQ(ResolveColor(0x8000000F, system), 0x123456u);
    // Colours that cannot be translated give 0.
    EXPECT_EQ(ResolveColor(0x80000063, system), 0u);
    EXPECT_EQ(ResolveColor(0x01000005, system), 0u);
    EXPECT_EQ(ResolveColor(0xFFFFFFFF, system), 0u);
}

} // namespace
