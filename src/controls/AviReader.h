// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reader of the animation files the classic animation control plays: a RIFF AVI with one video
// stream of 8-bit palette frames, stored either uncompressed (BI_RGB) or run-length encoded
// (BI_RLE8). Anything else, and any file whose sizes or offsets do not hold together, is "not
// playable". The reader never trusts a size it has not checked against the bytes it holds.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvary::controls {

// Bounds on what a file may ask of the reader, so no file can make it allocate or loop without
// end. A file that asks for more is refused (sizes) or cut short (frames).
struct AviLimits {
    int maxSide = 1024;                         // width and height, pixels
    std::size_t maxFrames = 1000;               // frames kept; later ones are ignored
    std::uint64_t maxTotalPixels = 16'000'000;  // over all kept frames
    std::size_t maxChunks = 200'000;            // chunks visited in the whole file
    static constexpr std::size_t kMaxFileBytes = 16u << 20; // what a caller should read at most
};

struct AviMovie {
    int width = 0;
    int height = 0;
    // How long each frame stays, from the file's frame rate, kept within 10 ms .. 10 s.
    int frameIntervalMs = 100;
    // Format_Indexed8 with the file's palette (256 entries, unused ones black), width x height.
    std::vector<QImage> frames;
};

// The movie, or nothing when the file is not playable; problem then says why.
std::optional<AviMovie> ReadAvi(std::string_view bytes, std::string* problem = nullptr,
                                const AviLimits& limits = {});

// How a run-length encoded picture ended.
enum class Rle8End {
    EndOfBitmap,  // the end-of-bitmap code
    EndOfData,    // the data ran out first; what was drawn stays
    Outside,      // a run would have drawn outside the picture; drawing stopped before it
};

// Draws RLE8 data onto a picture of width x height palette indices held top row first (the
// data itself runs bottom row first). Pixels the data does not reach keep their value, which
// is how a frame updates only what changed since the previous one.
Rle8End DecodeRle8(std::string_view data, int width, int height, std::vector<std::uint8_t>& pixels);

} // namespace quenvary::controls
