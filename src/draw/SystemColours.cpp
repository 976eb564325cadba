// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/SystemColours.h"

namespace quenvary::draw {

// Builds a table of desktop colours and turns stored colour values into plain RGB with it. The
// fill comes first, so every index not set afterwards, such as 15 or 22, keeps the face grey;
// moved lower, it would wipe the others.
SystemColours ClassicSystemColours() {
    SystemColours c{};
    const Colour face = Rgb(212, 208, 200);
    c.fill(face);
    c[1] = Rgb(58, 110, 165);  // desktop
    c[2] = Rgb(10, 36, 106);   // active caption
    c[3] = Rgb(128, 128, 128); // inactive caption
    c[COLOR_WINDOW] = Rgb(255, 255, 255);
    c[6] = 0; // window frame
    c[7] = 0; // menu text
    c[COLOR_WINDOWTEXT] = 0;
    c[9] = Rgb(255, 255, 255); // caption text
    c[12] = Rgb(128, 128, 128);
    c[COLOR_HIGHLIGHT] = Rgb(10, 36, 106);
    c[COLOR_HIGHLIGHTTEXT] = Rgb(255, 255, 255);
    c[COLOR_BTNSHADOW] = Rgb(128, 128, 128);
    c[17] = Rgb(128, 128, 128); // grey text
    c[COLOR_BTNTEXT] = 0;
    c[COLOR_BTNHIGHLIGHT] = Rgb(255, 255, 255);
    c[COLOR_3DDKSHADOW] = Rgb(64, 64, 64);
    c[23] = 0;                  // tool tip text
    c[24] = Rgb(255, 255, 225); // tool tip
    c[26] = Rgb(0, 0, 128);     // hot-tracked item
    c[27] = Rgb(166, 202, 240);
    c[28] = Rgb(192, 192, 192);
    c[29] = Rgb(10, 36, 106);
    return c;
}

// The top byte decides: 0x80000005 has kind 0x80 and index 5, which is white in the classic table.
// Index 31 lies one past the table's end and gives 0, as does another non-zero top byte.
Colour ResolveColor(Colour colour, const SystemColours& system) {
    const Colour kind = colour >> 24;
    if (kind == 0)
        return colour;
    const Colour index = colour & 0xFFFFFF;
    if (kind == 0x80 && index < system.size())
        return system[index] & 0xFFFFFF;
    return 0;
}

} // namespace quenvary::draw
