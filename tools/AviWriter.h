// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes the animation files the program plays: RIFF AVI, one video stream of 8-bit palette
// frames, each frame either run-length encoded (RLE8) or stored as it is. Used by the build to
// make the "Please wait" animation and by the tests to make files of known content.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quenvary::tools {

struct AviContent {
    int width = 0;
    int height = 0;
    int frameIntervalMs = 100;
    bool rle8 = true;
    std::array<std::uint32_t, 256> palette{}; // 0x00RRGGBB
    // Palette indices, width x height each, top row first.
    std::vector<std::vector<std::uint8_t>> frames;
};

// One whole picture as RLE8: bottom row first, runs of equal pixels as encoded runs, mixed
// stretches as absolute runs, an end-of-line code after each row and end-of-bitmap at the end.
std::string EncodeRle8(const std::vector<std::uint8_t>& pixels, int width, int height);

// The whole file, with its index.
std::string WriteAvi(const AviContent& content);

} // namespace quenvary::tools
