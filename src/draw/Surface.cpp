// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/Surface.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace quenvary::draw {

// Draws lines, rectangles and text straight into a 32-bit image, converting each stored colour to
// the image's pixel order on the way in and back again in PixelAt. Outline is built from Line, and
// Frame from Fill, so clipping is settled in those two. Resize has to give the surface a size
// before anything can show, and Clear should follow it, because a newly made image holds undefined
// pixels.
QRgb ToRgb(Colour colour) {
    return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// Red moves to the low byte and alpha is dropped: 0xFF102030 becomes 0x302010.
Colour FromRgb(QRgb rgb) {
    return static_cast<Colour>(qRed(rgb)) | static_cast<Colour>(qGreen(rgb)) << 8 |
           static_cast<Colour>(qBlue(rgb)) << 16;
}

namespace {

// With both ends within 2^24, a line's length is at most 2^25, so the products in Line stay near
// 2^51 and fit in 64 bits.
std::int64_t Near(std::int64_t v) {
    return std::clamp(v, -Surface::kFar, Surface::kFar);
}

} // namespace

void Surface::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the image and its pixels, so calling this repeatedly costs nothing.
    if (width != image_.width() || height != image_.height())
        image_ = QImage(width, height, QImage::Format_RGB32);
}

void Surface::Clear(Colour colour) {
    image_.fill(ToRgb(colour));
}

void Surface::SetPixel(std::int64_t x, std::int64_t y, Colour colour) {
    Plot(x, y, ToRgb(colour));
}

void Surface::Plot(std::int64_t x, std::int64_t y, QRgb rgb) {
    // Compared in 64 bits before the casts below, so a huge coordinate cannot wrap round onto the
    // surface.
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(y)))[x] = rgb;
}

QFont ClassicFont(QFont font) {
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

void Surface::Print(int x, int y, const QString& text, const QFont& font, Colour colour) {
    if (image_.isNull() || text.isEmpty())
        return;
    QFont plain = font;
    // Added to the strategy already set, so a font from ClassicFont keeps its PreferNoShaping
    // flag.
    plain.setStyleStrategy(static_cast<QFont::StyleStrategy>(plain.styleStrategy() | QFont::NoAntialias));
    QPainter painter(&image_);
    painter.setFont(plain);
    painter.setPen(QColor(ToRgb(colour)));
    const QFontMetrics metrics(plain);
    // drawText places the baseline, so the ascent is added to make y the top of the cell.
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

// Unlike Plot, this makes no bounds check: x and y must lie on the surface.
Colour Surface::PixelAt(int x, int y) const {
    return FromRgb(image_.pixel(x, y));
}

void Surface::Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour colour) {
    x0 = Near(x0), y0 = Near(y0), x1 = Near(x1), y1 = Near(y1);
    const std::int64_t dx = x1 - x0;
    const std::int64_t dy = y1 - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t length = xMajor ? std::abs(dx) : std::abs(dy);
    if (length == 0)
        return; // a line to its own start paints nothing
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const std::int64_t majorStart = xMajor ? x0 : y0;
    const std::int64_t minorStart = xMajor ? y0 : x0;
    const std::int64_t step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t majorLimit = xMajor ? image_.width() : image_.height();
    // Only the steps whose major coordinate lies on the surface are walked.
    std::int64_t first = 0;
    // One short of the length, which leaves the end point unpainted.
    std::int64_t last = length - 1;
    if (step > 0) {
        // From x = -5 to 10 on a surface 8 wide, the steps 5 to 12 remain, which are pixels 0 to
        // 7.
        first = std::max<std::int64_t>(first, -majorStart);
        last = std::min<std::int64_t>(last, majorLimit - 1 - majorStart);
    } else {
        // The same limits for a line running backwards: from x = 10 to -5 on a width of 8, steps 3
        // to 10 paint pixels 7 down to 0.
        first = std::max<std::int64_t>(first, majorStart - (majorLimit - 1));
        last = std::min<std::int64_t>(last, majorStart);
    }
    if (first > last)
        return;
    const std::int64_t minorSize = std::abs(minorDelta);
    const std::int64_t minorStep = minorDelta < 0 ? -1 : 1;
    const QRgb rgb = ToRgb(colour);
    // The pixel nearest the ideal line, a tie staying on the start's side: the minor offset of
    // step k is floor((2 k m + length - 1) / (2 length)), kept as a quotient and a remainder
    // that each step advances without a division.
    const std::int64_t twoLength = 2 * length;
    // Starts at the first visible step, so a clipped line keeps the slope and pixels of the whole
    // one. From (0,0) to (4,2) the offsets are 0, 0, 1, 1: step 1 is a tie at one half and stays
    // on row 0.
    const std::int64_t numerator = 2 * first * minorSize + length - 1;
    std::int64_t offset = numerator / twoLength;
    std::int64_t rest = numerator % twoLength;
    // Fetched once before the loop, since bits() first detaches the image from any copy sharing
    // its pixels.
    QRgb* const pixels = reinterpret_cast<QRgb*>(image_.bits());
    const std::int64_t stride = image_.bytesPerLine() / static_cast<std::int64_t>(sizeof(QRgb));
    const std::int64_t width = image_.width();
    const std::int64_t height = image_.height();
    for (std::int64_t k = first; k <= last; ++k) {
        const std::int64_t major = majorStart + step * k;
        const std::int64_t minor = minorStart + minorStep * offset;
        const std::int64_t x = xMajor ? major : minor;
        const std::int64_t y = xMajor ? minor : major;
        // Only the major coordinate was limited above; the minor one can still leave the surface
        // at any step.
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[y * stride + x] = rgb;
        rest += 2 * minorSize;
        // One subtraction is enough, because the minor size never exceeds the length and so adds
        // at most twoLength.
        if (rest >= twoLength) {
            rest -= twoLength;
            ++offset;
        }
    }
}

void Surface::Outline(int left, int top, int right, int bottom, Colour colour) {
    // If both pairs match, the line runs from (3,3) to (4,3), say, and paints the single pixel
    // (3,3).
    if (left == right || top == bottom) {
        // A rectangle one pixel wide or high is a single line, both ends included.
        Line(left, top, right + (top == bottom ? 1 : 0), bottom + (top == bottom ? 0 : 1), colour);
        return;
    }
    // The four sides, each ending where the next starts, close the rectangle.
    Line(left, top, right, top, colour);
    Line(right, top, right, bottom, colour);
    Line(right, bottom, left, bottom, colour);
    Line(left, bottom, left, top, colour);
}

void Surface::Fill(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   Colour colour) {
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(right, image_.width());
    const std::int64_t y1 = std::min<std::int64_t>(bottom, image_.height());
    // std::fill must not be given a reversed range; an empty height needs no test, as the loop
    // then never runs.
    if (x0 >= x1)
        return;
    const QRgb rgb = ToRgb(colour);
    for (std::int64_t y = y0; y < y1; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(y)));
        std::fill(row + x0, row + x1, rgb);
    }
}

void Surface::Frame(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                    Colour colour) {
    // Without this, an empty rectangle would still be painted, because the strips below are one
    // pixel thick whatever its size.
    if (right <= left || bottom <= top)
        return;
    Fill(left, top, right, top + 1, colour);
    Fill(left, bottom - 1, right, bottom, colour);
    Fill(left, top, left + 1, bottom, colour);
    Fill(right - 1, top, right, bottom, colour);
}

} // namespace quenvary::draw
