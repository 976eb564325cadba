// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The button's pictures: their size, and the per-pixel compositing that draws them on the
// button's surface with the mask colour, a solid silhouette, greyscale or a blend.
#include "draw/Surface.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string>

namespace quenvary::controls {

using draw::Colour;

// A picture property's value: a bitmap (every pixel counts) or an icon (its transparent parts
// take the mask colour), with its size in HiMetric units as a picture object reports it.
struct ButtonPicture {
    enum class Kind { Bitmap, Icon };
    Kind kind = Kind::Bitmap;
    QImage image;
    // How the stored layout names this picture, so saving writes it back.
    std::string source;
    int widthHiMetric = 0;
    int heightHiMetric = 0;
};

// A picture of the image's own pixel size at 96 pixels to the inch.
ButtonPicture MakePicture(ButtonPicture::Kind kind, const QImage& image, std::string source);

// HiMetric to screen pixels, rounded: 0 x 0 without a picture.
QSize MeasurePicture(const std::optional<ButtonPicture>& picture);

struct CompositeOptions {
    std::optional<Colour> solid;
    bool darkOnly = false; // the solid colour only where the picture is dark
    bool greyscale = false;
    bool blend = false; // two parts picture, one part background
};

// Draws size.width() x size.height() pixels of the picture with its top-left corner at (x, y);
// with useMask the picture's pixels of the mask colour leave the surface as it was. Pixels
// outside the surface or outside the picture's own image are left alone.
void CompositePicture(draw::Surface& surface, const ButtonPicture& picture, QSize size, int x, int y,
                      Colour mask, bool useMask, const CompositeOptions& options = {});

} // namespace quenvary::controls
