// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/SkinPictures.h"

#include <algorithm>
#include <cstdint>

namespace quenvary::controls {

namespace {

constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kFrameOuter = Rgb(107, 105, 107);
constexpr Colour kFrameInnerDark = Rgb(115, 117, 115);
constexpr Colour kFrameInnerLight = Rgb(239, 239, 239);

// Brightness offsets of the ten rows of a block, top to bottom: the light falls from above. They
// come in pairs of opposite sign, so a column's mean stays the look's average colour.
constexpr int kRowOffsets[kBlockPictureHeight] = {24, 16, 10, 4, 0, 0, -4, -10, -16, -24};

int Channel(Colour colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xFF);
}

} // namespace

const std::array<std::array<Colour, 3>, kLookCount>& LookAverageColours() {
    static const std::array<std::array<Colour, 3>, kLookCount> colours{{
        {Rgb(168, 236, 169), Rgb(106, 223, 108), Rgb(86, 219, 88)},   // master
        {Rgb(168, 211, 253), Rgb(63, 157, 251), Rgb(24, 137, 250)},   // blue
        {Rgb(197, 217, 231), Rgb(96, 139, 159), Rgb(36, 94, 119)},    // bluemet
        {Rgb(250, 240, 234), Rgb(230, 200, 124), Rgb(221, 182, 75)},  // goldmet
        {Rgb(208, 227, 203), Rgb(168, 203, 159), Rgb(148, 192, 137)}, // grmet
        {Rgb(224, 224, 224), Rgb(171, 171, 171), Rgb(146, 146, 146)}, // greymet
        {Rgb(255, 247, 218), Rgb(255, 228, 130), Rgb(255, 219, 89)},  // orangemet
        {Rgb(244, 208, 186), Rgb(237, 177, 141), Rgb(231, 151, 101)}, // redmet
    }};
    return colours;
}

Surface FramePicture() {
    Surface img;
    img.Resize(59, 13);
    img.Clear(kWhite);
    const int right = 58;
    const int bottom = 12;
    // Three rings from the outside in; the outer ring leaves its corner pixels out, which rounds
    // the frame.
    img.Outline(0, 0, right, bottom, kFrameOuter);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{right, 0}, std::pair{0, bottom}, std::pair{right, bottom}})
        img.SetPixel(x, y, kWhite);
    img.Outline(1, 1, right - 1, bottom - 1, kFrameInnerDark);
    img.Outline(2, 2, right - 2, bottom - 2, kFrameInnerLight);
    return img;
}

Surface BlankPicture() {
    Surface blank;
    blank.Resize(kBlockPictureWidth, kBlockPictureHeight);
    blank.Clear(kWhite);
    return blank;
}

std::array<Surface, 3> LookPictures(int look) {
    std::array<Surface, 3> pictures;
    if (look < 0 || look >= kLookCount)
        return pictures;
    for (int index = 0; index < 3; ++index) {
        const Colour average =
            LookAverageColours()[static_cast<std::size_t>(look)][static_cast<std::size_t>(index)];
        // Each channel is shaded as deep as it has room for on both sides, so no pixel is cut off
        // at 0 or 255 and the mean holds exactly.
        Surface& picture = pictures[static_cast<std::size_t>(index)];
        picture.Resize(kBlockPictureWidth, kBlockPictureHeight);
        for (int y = 0; y < kBlockPictureHeight; ++y) {
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const int value = Channel(average, 8 * c);
                const int room = std::min({24, value, 255 - value});
                rgb[c] = value + kRowOffsets[y] * room / 24;
            }
            const Colour row = Rgb(rgb[0], rgb[1], rgb[2]);
            for (int x = 0; x < kBlockPictureWidth; ++x)
                picture.SetPixel(x, y, row);
        }
    }
    return pictures;
}

void StretchCopy(Surface& destination, int dx, int dy, int dw, int dh, const Surface& source, int sx, int sy,
                 int sw, int sh) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // Only the destination pixels on the surface are walked.
    const std::int64_t firstX = std::max<std::int64_t>(0, -std::int64_t{dx});
    const std::int64_t lastX = std::min<std::int64_t>(dw, std::int64_t{destination.Width()} - dx);
    const std::int64_t firstY = std::max<std::int64_t>(0, -std::int64_t{dy});
    const std::int64_t lastY = std::min<std::int64_t>(dh, std::int64_t{destination.Height()} - dy);
    for (std::int64_t j = firstY; j < lastY; ++j) {
        const std::int64_t fromY = sy + j * sh / dh;
        if (fromY < 0 || fromY >= source.Height())
            continue;
        for (std::int64_t i = firstX; i < lastX; ++i) {
            const std::int64_t fromX = sx + i * sw / dw;
            if (fromX < 0 || fromX >= source.Width())
                continue;
            destination.SetPixel(dx + i, dy + j,
                                 source.PixelAt(static_cast<int>(fromX), static_cast<int>(fromY)));
        }
    }
}

} // namespace quenvary::controls
