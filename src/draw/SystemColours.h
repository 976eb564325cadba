// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's system colours, and stored colours that name one of them.
#include "draw/Surface.h"

#include <array>

namespace quenvary::draw {

// The desktop's system colours by their index (COLOR_BTNFACE is 15 ...).
enum SystemColourIndex : int {
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
inline constexpr int kSystemColourCount = 31;
using SystemColours = std::array<Colour, kSystemColourCount>;

// The classic Windows scheme, the colours of a machine nobody has re-coloured.
SystemColours ClassicSystemColours();

// An RGB value stays; &H800000nn is system colour nn; anything that cannot be translated is 0.
Colour ResolveColor(Colour colour, const SystemColours& system);

} // namespace quenvary::draw
