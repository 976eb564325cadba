// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/DesktopColours.h"

#include "draw/Surface.h"

#include <QPalette>

namespace quenvary::draw {

// Builds the system colour table by starting from the classic scheme and overwriting ten entries
// from the palette, so an entry not assigned here keeps its classic value. The palette is read in
// its current colour group. ColourOf and ToQColor convert between the toolkit's colours and the
// stored byte order.
SystemColours DesktopSystemColours(const QPalette& p) {
    SystemColours colours = ClassicSystemColours();
    colours[COLOR_WINDOW] = ColourOf(p.color(QPalette::Base));
    colours[COLOR_WINDOWTEXT] = ColourOf(p.color(QPalette::Text));
    colours[COLOR_HIGHLIGHT] = ColourOf(p.color(QPalette::Highlight));
    colours[COLOR_HIGHLIGHTTEXT] = ColourOf(p.color(QPalette::HighlightedText));
    colours[COLOR_BTNFACE] = ColourOf(p.color(QPalette::Button));
    // The toolkit's Dark is the shade a raised edge casts, as Windows' button shadow is.
    colours[COLOR_BTNSHADOW] = ColourOf(p.color(QPalette::Dark));
    colours[COLOR_BTNTEXT] = ColourOf(p.color(QPalette::ButtonText));
    colours[COLOR_BTNHIGHLIGHT] = ColourOf(p.color(QPalette::Light));
    colours[COLOR_3DDKSHADOW] = ColourOf(p.color(QPalette::Shadow));
    colours[COLOR_3DLIGHT] = ColourOf(p.color(QPalette::Midlight));
    return colours;
}

Colour ColourOf(const QColor& c) {
    return FromRgb(c.rgb());
}

// The result is opaque, as a stored colour has no alpha; 0x0000FF comes out as pure red.
QColor ToQColor(Colour colour) {
    return QColor(ToRgb(colour));
}

} // namespace quenvary::draw
