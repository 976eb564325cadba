// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ButtonColours.h"

#include <gtest/gtest.h>

using namespace quenvary::controls;
using namespace quenvary::draw;

namespace {

// Checks the colour arithmetic behind the buttons from the bottom up: first the two primitives
// that shift and lighten a single colour, then DerivePalette, which turns a button's stored
// colours, the system table and the container's colours into a full palette. Colours are written
// with blue in the high byte and red in the low one. The palette test runs in order on one system
// table, which is altered halfway, so its later cases see different system colours from its
// earlier ones.
TEST(ButtonColours, ShiftColorMovesEachComponentAndHoldsItOnTheSideItMoves) {
    const struct {
        Colour colour;
        int amount;
        bool soft;
        // Affects blue alone. For 0x600000 by 48, blue 96 gains 96 x 48 / 192 = 24 and becomes
        // 0x78, while red and green gain the full 48, or 0x30.
        bool proportional;
        Colour expected;
    } cases[] = {
        {0xFFFFFF, -64, false, false, 0xBFBFBF},
        {0xDEFEFE, 31, false, false, 0xFDFFFF}, // red and green held at 255
        {0xDEFEFE, -64, false, false, 0x9EBEBE},
        {0xFFFFFF, -192, false, false, 0x3F3F3F},
        {0x102030, -64, false, false, 0x000000}, // held at 0
        {0xFFFFFF, -9, true, false, 0xFBFBFB},   // a soft bevel halves toward zero: -4
        {0x808080, 47, true, false, 0x979797},   // 23
        {0x808080, -1, true, false, 0x808080},   // -1 halves to 0: nothing moves
        {0xE0E0E0, -50, true, false, 0xC7C7C7},
        // Proportional: blue moves by blue x amount / 192, red and green by the amount.
        {0xC00000, -64, false, true, 0x800000},
        {0x600000, 48, false, true, 0x783030},
        {0x0000FF, 10, false, false, 0x0A0AFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShiftColor(c.colour, c.amount, c.soft, c.proportional), c.expected)
            << std::hex << c.colour << " " << std::dec << c.amount;
}

TEST(ButtonColours, LightenColor) {
    // Each component goes 176/255 of the way to 255, with the fraction dropped: 10 + 245 x 176 /
    // 255 gives 179, and 106 + 149 x 176 / 255 gives 208.
    EXPECT_EQ(LightenColor(Rgb(10, 36, 106), 176), Rgb(179, 187, 208));
    EXPECT_EQ(LightenColor(0xFFFFFF, 128), 0xFFFFFFu);
}

TEST(ButtonColours, DerivePaletteForEachScheme) {
    SystemColours system = ClassicSystemColours();
    const ContainerColours container{0x204060, 0x0000FF};

    PaletteSource white;
    white.colorScheme = 2;
    white.backColor = 0xFFFFFF;
    white.foreColor = 0x000001;
    white.foreOver = 0xC00000;
    white.maskColor = 0xFFFFFF;
    const ButtonPalette custom = DerivePalette(white, system, container);
    EXPECT_EQ(custom.face, 0xFFFFFFu);
    // The edge colours are fixed shifts of the face: -64 gives 0xBF here, -192 gives 0x3F for
    // darkShadow and -128 gives 0x7F for selection.
    EXPECT_EQ(custom.shadow, 0xBFBFBFu);
    EXPECT_EQ(custom.light, 0xFFFFFFu);
    EXPECT_EQ(custom.highlight, 0xFFFFFFu);
    EXPECT_EQ(custom.darkShadow, 0x3F3F3Fu);
    EXPECT_EQ(custom.selection, 0x7F7F7Fu);
    EXPECT_EQ(custom.selectionLight, 0xFFFFFFu);
    EXPECT_EQ(custom.text, 0x000001u);
    EXPECT_EQ(custom.textOver, 0xC00000u);
    EXPECT_EQ(custom.mask, 0xFFFFFFu);

    PaletteSource hovered = white;
    hovered.backColor = 0xDEFEFE;
    const ButtonPalette over = DerivePalette(hovered, system, container);
    EXPECT_EQ(over.face, 0xDEFEFEu);
    EXPECT_EQ(over.shadow, 0x9EBEBEu);
    // Blue 0xDE plus 31 is 0xFD, while red and green stop at 0xFF. Highlight has to move further
    // than that, since its blue reaches 0xFF too.
    EXPECT_EQ(over.light, 0xFDFFFFu);
    EXPECT_EQ(over.highlight, 0xFFFFFFu);

    // The footer's shaded buttons: a soft bevel halves every amount.
    PaletteSource soft = white;
    soft.softBevel = true;
    const ButtonPalette gradient = DerivePalette(soft, system, container);
    // -64 halves to -32, so 0xFF becomes 0xDF. The next line shifts that result again by -50
    // halved, 0xDF - 25 = 0xC6, which is the corner colour the gradient look test expects.
    EXPECT_EQ(gradient.shadow, 0xDFDFDFu);
    EXPECT_EQ(ShiftColor(gradient.shadow, -50, true), 0xC6C6C6u);
    EXPECT_EQ(ShiftColor(gradient.face, -9, true), 0xFBFBFBu);

    PaletteSource grey;
    grey.colorScheme = 3;
    grey.backColor = 0x123456; // ignored
    const ButtonPalette classic = DerivePalette(grey, system, container);
    // The palette is filled by position, so this list depends on the order of the fields in
    // ButtonPalette. The last value is the themed face, 0xC0 + 48 = 0xF0.
    EXPECT_EQ(classic, (ButtonPalette{0xC0C0C0, 0, 0, 0x808080, 0xDFDFDF, 0xFFFFFF, 0, 0x800000, 0xD1ADAD,
                                      0xC0C0C0, 0xF0F0F0}));

    // Odd values that no classic colour shares, so a match below can only come from this table.
    // Every palette derived from here on gets the altered table.
    system[COLOR_BTNFACE] = 0x010203;
    system[COLOR_BTNTEXT] = 0x040506;
    PaletteSource systemScheme;
    systemScheme.colorScheme = 1;
    systemScheme.backColor = 0xFFFFFF; // ignored
    // The high bit marks a system colour and the low byte is its index: 15 is COLOR_BTNFACE, hence
    // the mask of 0x010203 below.
    systemScheme.maskColor = 0x8000000F;
    const ButtonPalette sys = DerivePalette(systemScheme, system, container);
    EXPECT_EQ(sys.face, 0x010203u);
    EXPECT_EQ(sys.text, 0x040506u);
    // The system scheme has no hover text colour of its own; both text fields take COLOR_BTNTEXT.
    EXPECT_EQ(sys.textOver, 0x040506u);
    EXPECT_EQ(sys.selectionLight, LightenColor(system[COLOR_HIGHLIGHT], 176));
    EXPECT_EQ(sys.mask, 0x010203u);
    // A scheme outside the list is the system one.
    PaletteSource unknown = systemScheme;
    unknown.colorScheme = 9;
    EXPECT_EQ(DerivePalette(unknown, system, container), sys);

    PaletteSource parent;
    parent.colorScheme = 4;
    const ButtonPalette contained = DerivePalette(parent, system, container);
    EXPECT_EQ(contained.face, 0x204060u);
    EXPECT_EQ(contained.text, 0x0000FFu);
    // Proves that the edges are derived from the container's colour as well, not just the face.
    EXPECT_EQ(contained.shadow, ShiftColor(0x204060, -64, false));

    // Only a Themed button shifts its themed face's blue in proportion.
    PaletteSource themed = white;
    themed.backColor = 0x600000;
    // Without the flag blue gains the full 48, 0x60 + 0x30 = 0x90; with it only 24, giving 0x78.
    EXPECT_EQ(DerivePalette(themed, system, container).themedFace, 0x903030u);
    themed.themed = true;
    EXPECT_EQ(DerivePalette(themed, system, container).themedFace, 0x783030u);
}

} // namespace
