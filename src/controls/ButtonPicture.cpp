// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ButtonPicture.h"

#include <QPainter>

#include <cmath>

namespace quenvary::controls {

namespace {

// Converts picture sizes between pixels and HiMetric units and draws pictures on a surface one
// pixel at a time. MakePicture stores the HiMetric size and MeasurePicture turns it back into the
// pixel size that CompositePicture expects. CompositePicture first flattens the picture to opaque
// pixels, then for each one inside the surface skips it as mask, paints it solid, greys it, blends
// it or copies it.
constexpr double kHiMetricPerInch = 2540.0;
constexpr double kPixelsPerInch = 96.0;

// Rounding to nearest lets a pixel size survive the round trip: 16 pixels give 423.33, stored as
// 423, and ToPixels gets 15.99, so 16 again.
int ToHiMetric(int pixels) {
    return static_cast<int>(std::lround(pixels * kHiMetricPerInch / kPixelsPerInch));
}
int ToPixels(int hiMetric) {
    return static_cast<int>(std::lround(hiMetric * kPixelsPerInch / kHiMetricPerInch));
}

// The picture as opaque pixels: an icon on the mask colour.
QImage OpaqueImage(const ButtonPicture& picture, QSize size, Colour mask) {
    // A bitmap keeps its own dimensions and ignores size, which is why the caller limits its loops
    // to the smaller of the two.
    if (picture.kind == ButtonPicture::Kind::Bitmap)
        return picture.image.convertToFormat(QImage::Format_RGB32);
    QImage image(size, QImage::Format_RGB32);
    // Filling comes before drawing so that fully transparent parts end up exactly the mask colour
    // and the useMask test can skip them.
    image.fill(draw::ToRgb(mask));
    QPainter painter(&image);
    painter.drawImage(QPoint(0, 0), picture.image);
    return image;
}

} // namespace

ButtonPicture MakePicture(ButtonPicture::Kind kind, const QImage& image, std::string source) {
    return {kind, image, std::move(source), ToHiMetric(image.width()), ToHiMetric(image.height())};
}

QSize MeasurePicture(const std::optional<ButtonPicture>& picture) {
    if (!picture)
        return {0, 0};
    return {ToPixels(picture->widthHiMetric), ToPixels(picture->heightHiMetric)};
}

void CompositePicture(draw::Surface& surface, const ButtonPicture& picture, QSize size, int x, int y,
                      Colour mask, bool useMask, const CompositeOptions& options) {
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const QImage source = OpaqueImage(picture, size, mask);
    const int columns = std::min(size.width(), source.width());
    const int rows = std::min(size.height(), source.height());
    for (int row = 0; row < rows; ++row) {
        const int sy = y + row;
        if (sy < 0 || sy >= surface.Height())
            continue;
        const QRgb* pictureRow = reinterpret_cast<const QRgb*>(source.constScanLine(row));
        for (int column = 0; column < columns; ++column) {
            const int sx = x + column;
            if (sx < 0 || sx >= surface.Width())
                continue;
            const QRgb p = pictureRow[column];
            // The high byte of mask is cut off, since it would keep an otherwise equal colour from
            // matching.
            if (useMask && draw::FromRgb(p) == (mask & 0xFFFFFF))
                continue;
            const int red = qRed(p), green = qGreen(p), blue = qBlue(p);
            // The options rank solid, greyscale, blend; a light pixel passed over by darkOnly
            // stays untouched and does not fall through to the others.
            if (options.solid) {
                // The sum 384 still counts as dark: (128, 128, 128) is painted, (129, 128, 128) is
                // not.
                if (!options.darkOnly || red + green + blue <= 384)
                    surface.SetPixel(sx, sy, *options.solid);
            } else if (options.greyscale) {
                // Red is rounded by itself first, which can shift the result: (12, 100, 41) gives
                // 4 + 59 + 4.51, so 68, where a single rounding of 67.11 would give 67.
                const double inner = std::nearbyint(0.3 * red);
                const int g = static_cast<int>(std::nearbyint(inner + 0.59 * green + 0.11 * blue));
                surface.SetPixel(sx, sy, static_cast<Colour>(g) * 0x010101u);
            } else if (options.blend) {
                // Blending reads what is already on the surface, so the background must be drawn
                // first. Division truncates: picture 200 over background 51 gives 451 / 3 = 150.
                const Colour b = surface.PixelAt(sx, sy);
                const int br = static_cast<int>(b & 0xFF), bg = static_cast<int>((b >> 8) & 0xFF),
                          bb = static_cast<int>((b >> 16) & 0xFF);
                surface.SetPixel(sx, sy,
                                 static_cast<Colour>((2 * red + br) / 3) |
                                     static_cast<Colour>((2 * green + bg) / 3) << 8 |
                                     static_cast<Colour>((2 * blue + bb) / 3) << 16);
            } else {
                surface.SetPixel(sx, sy, draw::FromRgb(p));
            }
        }
    }
}

} // namespace quenvary::controls
