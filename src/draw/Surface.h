// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>

namespace quenvary::draw {

// A colour as 0x00BBGGRR, red in the low byte.
using Colour = std::uint32_t;

// Red, green and blue as one 0x00BBGGRR colour.
constexpr Colour Rgb(int red, int green, int blue) {
    return static_cast<Colour>(red) | static_cast<Colour>(green) << 8 | static_cast<Colour>(blue) << 16;
}

// A colour as the toolkit's opaque pixel, and a pixel's colour back, its alpha left out.
QRgb ToRgb(Colour colour);
Colour FromRgb(QRgb rgb);

// The font as classic Windows text calls use it: each glyph at its own advance, with no kerning
// or ligatures. It also spares plain text the toolkit's shaping, whose tables every font size
// would otherwise hold.
QFont ClassicFont(QFont font);

// A pixel surface that draws as a classic Windows device context with a 1-pixel pen: a line
// paints every pixel from its start up to, not including, its end point; an outline paints
// the rectangle's edge pixels, both corners included. Whatever falls outside the surface is
// clipped, at a cost bound by the surface's size, not by the coordinates.
class Surface {
public:
    // Pixels outside +-kFar cannot matter to a surface this program draws; coordinates beyond
    // are brought in, so far-off values neither overflow nor change a visible pixel.
    static constexpr std::int64_t kFar = std::int64_t{1} << 24;

    void Resize(int width, int height);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    void Clear(Colour colour);
    void Line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Colour colour);
    void Outline(int left, int top, int right, int bottom, Colour colour);
    void SetPixel(std::int64_t x, std::int64_t y, Colour colour);
    // Prints one line of text whose cell's top-left corner is (x, y), without smoothing: every
    // pixel is either the colour or as it was, as the surface's own text printing does.
    void Print(int x, int y, const QString& text, const QFont& font, Colour colour);
    // FillRect: the pixels from (left, top) up to, not including, (right, bottom).
    void Fill(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, Colour colour);
    // FrameRect: a 1-pixel border on the inside of the same rectangle; an empty one paints nothing.
    void Frame(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, Colour colour);

    const QImage& image() const { return image_; }
    // For text and pictures drawn onto the same pixels with QPainter.
    QImage& canvas() { return image_; }
    // The colour of a pixel as 0x00BBGGRR.
    Colour PixelAt(int x, int y) const;

private:
    void Plot(std::int64_t x, std::int64_t y, QRgb rgb);

    QImage image_{0, 0, QImage::Format_RGB32};
};

} // namespace quenvary::draw
