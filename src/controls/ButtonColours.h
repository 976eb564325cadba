// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The multi-style button's colour arithmetic and its palette for the four colour schemes.
#include "draw/Surface.h"
#include "draw/SystemColours.h"

#include <array>
#include <cstdint>

namespace quenvary::controls {

using draw::Colour;
using draw::Rgb;
using draw::SystemColours;

// The colours of the window that holds the button (its background and text colour).
struct ContainerColours {
    Colour back = 0xFFFFFF;
    Colour text = 0;
};

// Amount halved (toward zero) under a soft bevel; then each component moves by it, blue in
// proportion to itself when asked, and is held within 0..255 on the side the amount points to.
Colour ShiftColor(Colour colour, int amount, bool softBevel, bool proportional = false);
// Each component x becomes level + (255 - level) x / 255.
Colour LightenColor(Colour colour, int level);

struct ButtonPalette {
    Colour face = 0;
    Colour text = 0;
    Colour textOver = 0;
    Colour shadow = 0;
    Colour light = 0;
    Colour highlight = 0;
    Colour darkShadow = 0;
    Colour selection = 0;
    Colour selectionLight = 0;
    Colour mask = 0;
    Colour themedFace = 0;

    bool operator==(const ButtonPalette&) const = default;
};

// What the palette is derived from.
struct PaletteSource {
    std::int32_t colorScheme = 1; // 2 custom, 3 classic grey, 4 the container's; any other the system's
    Colour backColor = 0;
    Colour foreColor = 0;
    Colour foreOver = 0;
    Colour maskColor = 0xC0C0C0;
    bool softBevel = false;
    bool themed = false; // ButtonType Themed: themedFace shifts blue in proportion
};

ButtonPalette DerivePalette(const PaletteSource& source, const SystemColours& system,
                            const ContainerColours& container);

} // namespace quenvary::controls
