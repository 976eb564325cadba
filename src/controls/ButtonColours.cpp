// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ButtonColours.h"

#include <algorithm>

namespace quenvary::controls {

namespace {

// Computes button shades on colours that hold red in the lowest byte, then green, then blue.
// DerivePalette picks the face and text for the scheme, derives or looks up the edge and selection
// colours, and finishes with the mask and themed face. ShiftColor and LightenColor do the
// arithmetic on components split by the small helpers here and joined again by Rgb.
int Red(Colour c) {
    return static_cast<int>(c & 0xFF);
}
int Green(Colour c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(Colour c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

} // namespace

Colour ShiftColor(Colour colour, int amount, bool softBevel, bool proportional) {
    if (softBevel)
        amount /= 2;
    const int red = Red(colour) + amount;
    const int green = Green(colour) + amount;
    // Proportional blue moves by the full amount only at 192: with amount 48, blue 192 gains 48
    // but blue 96 gains 24.
    const int blue = Blue(colour) + (proportional ? Blue(colour) * amount / 192 : amount);
    auto hold = [amount](int v) { return amount > 0 ? std::min(v, 255) : amount < 0 ? std::max(v, 0) : v; };
    return Rgb(hold(red), hold(green), hold(blue));
}

Colour LightenColor(Colour colour, int level) {
    // Level 176 takes 0 to 176, 128 to 215 and 255 to 255, so dark components rise most.
    auto lighten = [level](int x) { return std::min(255, level + (255 - level) * x / 255); };
    return Rgb(lighten(Red(colour)), lighten(Green(colour)), lighten(Blue(colour)));
}

ButtonPalette DerivePalette(const PaletteSource& s, const SystemColours& system,
                            const ContainerColours& container) {
    const bool soft = s.softBevel;
    ButtonPalette p;
    // Reads p.face when called, so the face must be set first. A face of 0xC0C0C0 without soft
    // bevel gives shadow 0x808080 and light 0xDFDFDF.
    auto shifted = [&p, soft] {
        p.shadow = ShiftColor(p.face, -64, soft);
        p.light = ShiftColor(p.face, 31, soft);
        p.highlight = ShiftColor(p.face, 47, soft);
        p.darkShadow = ShiftColor(p.face, -192, soft);
    };
    switch (s.colorScheme) {
    case 2: // CustomColors
        p.face = draw::ResolveColor(s.backColor, system);
        p.text = draw::ResolveColor(s.foreColor, system);
        p.textOver = draw::ResolveColor(s.foreOver, system);
        shifted();
        p.selection = ShiftColor(p.face, -128, soft);
        p.selectionLight = p.face;
        break;
    case 3: // ClassicGrey
        // Text and textOver are not set here and keep their default 0, black.
        p.face = 0xC0C0C0;
        p.shadow = 0x808080;
        p.light = 0xDFDFDF;
        p.highlight = 0xFFFFFF;
        p.darkShadow = 0;
        p.selection = 0x800000;
        p.selectionLight = 0xD1ADAD;
        break;
    case 4: // ContainerColors
        p.face = container.back;
        p.text = container.text;
        p.textOver = p.text;
        shifted();
        p.selection = system[draw::COLOR_HIGHLIGHT];
        p.selectionLight = LightenColor(p.selection, 176);
        break;
    default: // SystemColors
        p.face = system[draw::COLOR_BTNFACE];
        p.text = system[draw::COLOR_BTNTEXT];
        p.textOver = p.text;
        p.shadow = system[draw::COLOR_BTNSHADOW];
        p.light = system[draw::COLOR_3DLIGHT];
        p.highlight = system[draw::COLOR_BTNHIGHLIGHT];
        p.darkShadow = system[draw::COLOR_3DDKSHADOW];
        p.selection = system[draw::COLOR_HIGHLIGHT];
        p.selectionLight = LightenColor(p.selection, 176);
        break;
    }
    p.mask = draw::ResolveColor(s.maskColor, system);
    // Comes after the switch because it needs the scheme's final face.
    p.themedFace = ShiftColor(p.face, 48, soft, s.themed);
    return p;
}

} // namespace quenvary::controls
