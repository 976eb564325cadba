// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the "Please wait" animation, a magnifying glass sweeping over three documents, and
// writes it as an RLE8 AVI: make_search_avi <output file>.
#include "tools/AviWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace {

using quenvary::tools::AviContent;

// The layout constants depend on these dimensions: the lens centre reaches x = 208 and its rim
// another 17 pixels, so the glass stays inside the picture.
constexpr int kWidth = 272;
constexpr int kHeight = 60;
// Twenty frames at 100 ms make one sweep there and back last two seconds.
constexpr int kFrames = 20;
constexpr int kFrameMs = 100;

// Palette: the plain colours, and from kTinted on the same colours seen through the glass.
enum Colour : std::uint8_t { Background, Outline, Paper, Text, Fold, Rim, Handle, HandleDark, kPlain };
// Must be at least kPlain, or the tinted entries would overwrite plain ones in the palette.
constexpr std::uint8_t kTinted = 16;
// Indexed by Colour, so the order here must follow the enum.
constexpr std::uint32_t kColours[kPlain] = {0xFFFFFF, 0x000000, 0xF4F4F0, 0x6070A0,
                                            0xC8C8C0, 0x203870, 0x8C5A28, 0x5A3814};

// Works on 0xRRGGBB one channel at a time, red first. White 0xFFFFFF becomes 0xE7F3FF: red is (255
// * 3 + 160) / 4 = 231.
std::uint32_t Tint(std::uint32_t rgb) {
    // A pale blue glass: three parts the colour, one part light blue.
    const std::uint32_t glass[3] = {0xA0, 0xD0, 0xFF};
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = (rgb >> (16 - 8 * c)) & 0xFF;
        out |= ((v * 3 + glass[c]) / 4) << (16 - 8 * c);
    }
    return out;
}

// Palette indices stored row by row, starting out as Background. at() does no bounds check, while
// get() reads Background outside the picture and set() drops the pixel.
struct Picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, Background);
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * kWidth + x]; }
    std::uint8_t get(int x, int y) const {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return Background;
        return pixels[static_cast<std::size_t>(y) * kWidth + x];
    }
    void set(int x, int y, std::uint8_t c) {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
            at(x, y) = c;
    }
};

// A sheet with a folded corner and lines of text.
void DrawDocument(Picture& p, int left, int top, int seed) {
    const int w = 44;
    const int h = 52;
    const int fold = 10;
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x) {
            // Column within the fold's ten-pixel square, negative to the left of it. On row dy =
            // 3, columns 0 to 2 are Fold, 3 is the outlined crease and 4 to 9 are skipped, leaving
            // the background.
            const int dx = x - (left + w - fold);
            const int dy = y - top;
            if (dx >= 0 && dx > dy)
                continue; // cut away by the fold
            const bool edge = x == left || y == top + h - 1 || x == left + w - 1 || y == top || (dx >= 0 && dx == dy);
            p.set(x, y, edge ? Outline : (dx >= 0 && dy < fold && dx < dy ? Fold : Paper));
        }
    for (int line = 0; line < 7; ++line) {
        const int y = top + 14 + line * 5;
        const int length = 18 + ((seed * 7 + line * 13) % 17);
        for (int x = left + 6; x < left + 6 + length && x < left + w - 5; ++x) {
            p.set(x, y, Text);
            p.set(x, y + 1, Text);
        }
    }
}

// Draws on a copy, so the shared scene stays free of glass and handle for the next frame.
Picture Frame(const Picture& scene, int index) {
    Picture p = scene;
    const double t = static_cast<double>(index) / kFrames;
    // The cosine takes the centre from 58 to 208 and back, slowing at both ends. Index kFrames
    // would equal index 0, so the animation loops without a jump.
    const double cx = 58 + 150 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * t));
    const double cy = 24 + 5 * std::sin(4 * std::numbers::pi * t);
    const double lens = 14;
    const double rim = 3;
    const double zoom = 1.6;
    // The handle, down and to the right of the glass.
    for (double s = lens + rim - 1; s < lens + rim + 18; s += 0.25)
        for (int across = -2; across <= 2; ++across) {
            const double hx = cx + s * 0.7071 - across * 0.7071;
            const double hy = cy + s * 0.7071 + across * 0.7071;
            p.set(static_cast<int>(std::lround(hx)), static_cast<int>(std::lround(hy)),
                  std::abs(across) == 2 ? HandleDark : Handle);
        }
    // Runs after the handle so that the rim covers the handle's inner end.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d < lens) {
                // Reads from scene, not p: its indices are all below kPlain, so adding kTinted
                // lands on a tinted entry. A pixel 8 to the right of the centre shows the one 5 to
                // the right, which magnifies 1.6 times.
                const std::uint8_t seen = scene.get(static_cast<int>(std::lround(cx + (x - cx) / zoom)),
                                                    static_cast<int>(std::lround(cy + (y - cy) / zoom)));
                p.at(x, y) = static_cast<std::uint8_t>(kTinted + seen);
            } else if (d < lens + rim) {
                p.at(x, y) = Rim;
            }
        }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_search_avi <output file>\n");
        return 2;
    }
    AviContent content;
    content.width = kWidth;
    content.height = kHeight;
    content.frameIntervalMs = kFrameMs;
    content.rle8 = true;
    for (int i = 0; i < kPlain; ++i) {
        content.palette[i] = kColours[i];
        content.palette[kTinted + i] = Tint(kColours[i]);
    }
    Picture scene;
    for (int d = 0; d < 3; ++d)
        DrawDocument(scene, 46 + d * 66, 4, d);
    for (int i = 0; i < kFrames; ++i)
        content.frames.push_back(Frame(scene, i).pixels);

    const std::string file = quenvary::tools::WriteAvi(content);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // Closing flushes the buffer, so the check below catches late write errors as well as a failed
    // open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_search_avi: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
