// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/ButtonColours.h"
#include "controls/ButtonPicture.h"

#include <gtest/gtest.h>

using namespace quenvary;
using namespace quenvary::controls;

namespace {

// The colour only fills the image; the measuring test that uses this depends on nothing but the
// width and height.
QImage Solid(int w, int h, QRgb rgb) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(rgb);
    return image;
}

draw::Surface Background(int w, int h, Colour colour) {
    draw::Surface surface;
    surface.Resize(w, h);
    surface.Clear(colour);
    return surface;
}

// A picture stores its size in HiMetric, hundredths of a millimetre, and is measured by converting
// back to pixels. Having no picture at all is valid input and measures 0 x 0.
TEST(ButtonPicture, MeasuresThroughHiMetric) {
    EXPECT_EQ(MeasurePicture(std::nullopt), QSize(0, 0));
    const ButtonPicture block =
        MakePicture(ButtonPicture::Kind::Bitmap, Solid(125, 37, qRgb(119, 143, 183)), "b");
    // At 2540 units and 96 pixels to the inch, 125 pixels give 125 x 2540 / 96 = 3307.3, kept as
    // 3307, and 37 give 978.96, rounded up to 979.
    EXPECT_EQ(block.widthHiMetric, 3307);
    EXPECT_EQ(block.heightHiMetric, 979);
    // The way back has to round too: 3307 x 96 / 2540 is 124.99, which plain truncation would turn
    // into 124.
    EXPECT_EQ(MeasurePicture(block), QSize(125, 37));
}

TEST(ButtonPicture, CompositesEachPixelByTheOptions) {
    // One picture: a mask-coloured pixel, a dark pixel (10, 20, 30) and a light one (200, 200, 200).
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(10, 20, 30));
    image.setPixel(2, 0, qRgb(200, 200, 200));
    const ButtonPicture picture = MakePicture(ButtonPicture::Kind::Bitmap, image, "p");
    const Colour back = Rgb(90, 60, 30);
    const Colour mask = 0xFFFFFF;
    // The options are filled by position: a solid colour, the switch that limits it to dark
    // pixels, greyscale, then blend. Greyscale weighs the channels, so (10, 20, 30) becomes 18 and
    // not the plain average of 20. Blend takes two parts picture and one part background, rounded
    // down: (2 x 10 + 90) / 3 = 36.
    const struct {
        const char* name;
        bool useMask;
        CompositeOptions options;
        Colour expected[3];
    } cases[] = {
        {"plain", true, {}, {back, Rgb(10, 20, 30), Rgb(200, 200, 200)}},
        {"no mask", false, {}, {0xFFFFFF, Rgb(10, 20, 30), Rgb(200, 200, 200)}},
        {"solid", true, {0x0000FF}, {back, 0x0000FF, 0x0000FF}},
        {"dark only", true, {0x0000FF, true}, {back, 0x0000FF, back}},
        {"greyscale", true, {std::nullopt, false, true}, {back, Rgb(18, 18, 18), Rgb(200, 200, 200)}},
        {"blend", true, {std::nullopt, false, false, true}, {back, Rgb(36, 33, 30), Rgb(163, 153, 143)}},
    };
    for (const auto& c : cases) {
        // A fresh surface for each case, one pixel larger than the picture on every side, so the
        // checks below can catch drawing outside the target.
        draw::Surface surface = Background(5, 3, back);
        CompositePicture(surface, picture, {3, 1}, 1, 1, mask, c.useMask, c.options);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(surface.PixelAt(1 + x, 1), c.expected[x]) << c.name << " pixel " << x;
        EXPECT_EQ(surface.PixelAt(0, 1), back) << c.name;
        EXPECT_EQ(surface.PixelAt(4, 1), back) << c.name;
        EXPECT_EQ(surface.PixelAt(1, 0), back) << c.name;
    }
}

TEST(ButtonPicture, AWideBlockLandsWithoutShearAndClipsAtTheEdges) {
    // 125 pixels a row: each pixel's colour names its column and row.
    QImage image(125, 37, QImage::Format_RGB32);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 125; ++x)
            image.setPixel(x, y, qRgb(x, y, 7));
    const ButtonPicture picture = MakePicture(ButtonPicture::Kind::Bitmap, image, "p");
    // The corner used below comes from centring: (57 - 125) / 2 = -34 and (25 - 37) / 2 = -6.
    // Surface pixel (0, 0) therefore shows picture pixel (34, 6), and (56, 24) shows (90, 30). The
    // blue value of 7 keeps every pixel different from the white mask.
    draw::Surface surface = Background(57, 25, 0);
    // Centred on a smaller button: negative corner.
    CompositePicture(surface, picture, {125, 37}, -34, -6, 0xFFFFFF, true);
    for (int y : {0, 12, 24})
        for (int x : {0, 28, 56})
            EXPECT_EQ(surface.PixelAt(x, y), Rgb(x + 34, y + 6, 7)) << x << "," << y;
}

TEST(ButtonPicture, AnIconsClearPartsTakeTheMaskColour) {
    QImage icon(4, 4, QImage::Format_ARGB32);
    // The clear pixels carry no usable colour of their own, so the mask colour passed to
    // CompositePicture decides what becomes of them.
    icon.fill(Qt::transparent);
    icon.setPixel(1, 1, qRgba(0, 0, 255, 255));
    const ButtonPicture picture = MakePicture(ButtonPicture::Kind::Icon, icon, "i");
    draw::Surface surface = Background(4, 4, 0x00FF00);
    CompositePicture(surface, picture, {4, 4}, 0, 0, 0xC0C0C0, true);
    EXPECT_EQ(surface.PixelAt(1, 1), Rgb(0, 0, 255));
    EXPECT_EQ(surface.PixelAt(0, 0), 0x00FF00u);
    // Without the mask the clear parts show in the mask colour.
    CompositePicture(surface, picture, {4, 4}, 0, 0, 0xC0C0C0, false);
    // The same surface is drawn on twice, so this pixel must change from the green left by the
    // masked pass to the mask colour.
    EXPECT_EQ(surface.PixelAt(0, 0), 0xC0C0C0u);
}

} // namespace
