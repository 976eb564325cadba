// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures the skinned progress bar is drawn from, made by our own code: the frame, the
// blank block and the three blocks of each of the eight looks.
#include "draw/Surface.h"

#include <array>

namespace quenvary::controls {

using draw::Colour;
using draw::Rgb;
using draw::Surface;

inline constexpr int kLookCount = 8;
inline constexpr int kBlockPictureWidth = 8;
inline constexpr int kBlockPictureHeight = 10;

// The average colour of each look's pictures, index 0 the lightest, 2 the full-strength block;
// looks in the order master, blue, bluemet, goldmet, grmet, greymet, orangemet, redmet.
const std::array<std::array<Colour, 3>, kLookCount>& LookAverageColours();

// img: 59 x 13, a rounded border (outer line, two inner lines from dark to light) around a
// white interior.
Surface FramePicture();
// blank: 8 x 10, all white.
Surface BlankPicture();
// The three 8 x 10 block pictures of a look (0-7): lit from above, shaded below, each with its
// look's average colour as the mean of every column.
std::array<Surface, 3> LookPictures(int look);

// The host's stretching picture copy: the destination rectangle is filled from the source
// rectangle, each destination pixel taking the source pixel it falls on. A rectangle without a
// positive width and height copies nothing, and source pixels outside the picture are not read.
void StretchCopy(Surface& destination, int dx, int dy, int dw, int dh, const Surface& source, int sx, int sy,
                 int sw, int sh);

} // namespace quenvary::controls
