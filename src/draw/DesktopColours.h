// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's colours for the drawn controls: one mapping from the toolkit's palette to the
// system colours the stored properties name (&H800000nn), so a button and a link agree on
// what "button shadow" is.
#include "draw/SystemColours.h"

#include <QColor>

class QPalette;

namespace quenvary::draw {

// The classic scheme, with the palette's own colour wherever the palette has one.
SystemColours DesktopSystemColours(const QPalette& palette);

// Colours as the stored properties hold them: &HBBGGRR.
Colour ColourOf(const QColor& colour);
QColor ToQColor(Colour colour);

} // namespace quenvary::draw
