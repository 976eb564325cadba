// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The button's caption as text on its surface: the access key marked with "&", the wrapped
// extent of the caption, and its drawing, centred line by line.
#include "draw/Surface.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

namespace quenvary::controls {

// The access key of a caption, in lower case; none (a null character) for a caption without one.
// "&&" is a literal ampersand, so "&&" alone gives none and "&&&a" gives 'a'.
QChar AccessKeyOf(const QString& caption);

// The caption as shown: "&&" is one "&", a single "&" marks the next character, which is
// underlined (the first such mark counts), and a trailing "&" shows nothing.
struct ShownCaption {
    QString text;
    int underlined = -1;
};
ShownCaption ShownCaptionOf(const QString& caption);

// The caption's lines, broken at blanks where the next word would pass the width (a word wider
// than the width keeps a line of its own) and at line ends; each is [begin, end) of the shown text.
struct CaptionLine {
    int begin = 0;
    int end = 0;
    int width = 0;
};
std::vector<CaptionLine> WrapCaption(const QString& shown, const QFont& font, int width);

// A font as the surface draws it: its point size at 96 pixels to the inch, whatever the screen.
QFont SurfaceFont(const QFont& font);

// DrawText's measurement with word breaks: the rectangle keeps its left and top; right and bottom
// become those of the wrapped caption.
QRect CaptionExtent(const QString& caption, const QFont& font, const QRect& start);

// The caption into the rectangle: each line centred in its width, the first at its top, in the
// colour given, with the background left as it is.
void DrawCaptionText(draw::Surface& surface, const QString& caption, const QFont& font, const QRect& rect,
                     draw::Colour colour);

} // namespace quenvary::controls
