// SPDX-License-Identifier: GPL-3.0-or-later
// The animation file beside the program is outside input. Any bytes are either refused or give
// a movie whose every frame has the movie's size; run-length data of any content draws only
// inside its picture.
#include "controls/AviReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace quenvary::controls;
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);

    AviLimits limits;
    limits.maxTotalPixels = 4'000'000; // keeps each run short; the checks are the same
    std::string problem;
    const auto movie = ReadAvi(data, &problem, limits);
    if (!movie) {
        Require(!problem.empty());
    } else {
        Require(movie->width >= 1 && movie->width <= limits.maxSide);
        Require(movie->height >= 1 && movie->height <= limits.maxSide);
        Require(movie->frameIntervalMs >= 10 && movie->frameIntervalMs <= 10'000);
        Require(!movie->frames.empty() && movie->frames.size() <= limits.maxFrames);
        for (const auto& frame : movie->frames)
            Require(frame.width() == movie->width && frame.height() == movie->height &&
                    frame.format() == QImage::Format_Indexed8 && frame.colorCount() == 256);
    }

    // The same bytes as run-length data for a small picture named by the first two bytes.
    if (size >= 2) {
        const int width = 1 + bytes[0] % 16;
        const int height = 1 + bytes[1] % 16;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 0xAB);
        DecodeRle8(data.substr(2), width, height, pixels);
        Require(pixels.size() == static_cast<std::size_t>(width * height));
    }
    return 0;
}
