// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/AviWriter.h"

#include <algorithm>
#include <stdexcept>

namespace quenvary::tools {

namespace {

// Shifting out the low byte first gives the little-endian order RIFF needs on any host: 40 becomes
// 28 00 00 00 in hex.
void Put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// The size field counts the data alone, without the eight header bytes or the pad byte that keeps
// chunks on even offsets. Five bytes of data give a size of 5 and 14 bytes of output. The id must
// have four characters.
std::string Chunk(const char* id, const std::string& data) {
    std::string out(id, 4);
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

// The list type is part of the data, so its four bytes count in the size.
std::string List(const char* type, const std::string& data) { return Chunk("LIST", std::string(type, 4) + data); }

} // namespace

std::string EncodeRle8(const std::vector<std::uint8_t>& pixels, int width, int height) {
    // The cast comes before the multiplication, so the product is formed in size_t and not in int.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height)
        throw std::invalid_argument("picture size does not match its pixels");
    std::string out;
    const auto put = [&](int a, int b) {
        out += static_cast<char>(a);
        out += static_cast<char>(b);
    };
    for (int row = height - 1; row >= 0; --row) {
        const std::uint8_t* line = pixels.data() + static_cast<std::size_t>(row) * width;
        int x = 0;
        while (x < width) {
            int run = 1;
            // A run's length has to fit one byte, so 300 equal pixels become runs of 255 and 45.
            while (x + run < width && run < 255 && line[x + run] == line[x])
                ++run;
            if (run >= 3) {
                put(run, line[x]);
                x += run;
                continue;
            }
            // A mixed stretch, up to the next run of three equal pixels.
            int end = x;
            // Pixels 5 6 8 7 7 7 7 stop here after three, giving 00 03 05 06 08 00 and then the
            // run 04 07. The stretch holds at least one pixel, because a run of three at x was
            // taken above, so the outer loop moves on.
            while (end < width && end - x < 255) {
                if (end + 2 < width && line[end] == line[end + 1] && line[end] == line[end + 2])
                    break;
                ++end;
            }
            const int n = end - x;
            // After a zero byte, the values 0, 1 and 2 mean end of line, end of bitmap and a move,
            // so they cannot serve as a pixel count.
            if (n < 3) {
                // Absolute runs start at three pixels; shorter stretches go as runs of one.
                for (int i = 0; i < n; ++i)
                    put(1, line[x + i]);
            } else {
                put(0, n);
                out.append(reinterpret_cast<const char*>(line + x), static_cast<std::size_t>(n));
                // Absolute runs are padded to an even length; the pad byte is not counted in n.
                if (n % 2)
                    out += '\0';
            }
            x = end;
        }
        // The top row, written last, gets no end-of-line code; the end-of-bitmap code below closes
        // it.
        if (row > 0)
            put(0, 0);
    }
    put(0, 1);
    return out;
}

std::string WriteAvi(const AviContent& c) {
    if (c.width <= 0 || c.height <= 0 || c.frames.empty() || c.frameIntervalMs <= 0)
        throw std::invalid_argument("an animation needs a size, a frame time and frames");
    // Rows of an uncompressed bitmap fill whole groups of four bytes: width 5 gives 8, width 8
    // stays 8.
    const std::uint32_t stride = (static_cast<std::uint32_t>(c.width) + 3) & ~3u;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(c.height);

    // Frames are encoded before the headers are built, since the headers need the size of the
    // largest one.
    std::vector<std::string> frameData;
    std::uint32_t largest = 0;
    for (const auto& frame : c.frames) {
        if (frame.size() != static_cast<std::size_t>(c.width) * c.height)
            throw std::invalid_argument("a frame does not match the picture size");
        std::string data;
        if (c.rle8) {
            data = EncodeRle8(frame, c.width, c.height);
        } else {
            for (int row = c.height - 1; row >= 0; --row) {
                data.append(reinterpret_cast<const char*>(frame.data() + static_cast<std::size_t>(row) * c.width),
                            static_cast<std::size_t>(c.width));
                data.append(stride - static_cast<std::uint32_t>(c.width), '\0');
            }
        }
        largest = std::max(largest, static_cast<std::uint32_t>(data.size()));
        frameData.push_back(std::move(data));
    }
    const auto frames = static_cast<std::uint32_t>(c.frames.size());

    std::string avih;
    Put32(avih, static_cast<std::uint32_t>(c.frameIntervalMs) * 1000); // microseconds per frame
    // Highest data rate in bytes a second: 5000 bytes every 100 ms give 50000.
    Put32(avih, largest * 1000 / static_cast<std::uint32_t>(c.frameIntervalMs));
    Put32(avih, 0);
    Put32(avih, 0x10); // has an index
    Put32(avih, frames);
    Put32(avih, 0);
    Put32(avih, 1); // streams
    Put32(avih, largest);
    Put32(avih, static_cast<std::uint32_t>(c.width));
    Put32(avih, static_cast<std::uint32_t>(c.height));
    // Reserved fields, which bring the header to its fixed 56 bytes.
    avih.append(16, '\0');

    std::string strh = "vids";
    strh += c.rle8 ? "mrle" : "DIB ";
    Put32(strh, 0);                                         // flags
    Put16(strh, 0);                                         // priority
    Put16(strh, 0);                                         // language
    Put32(strh, 0);                                         // initial frames
    Put32(strh, static_cast<std::uint32_t>(c.frameIntervalMs)); // scale
    Put32(strh, 1000);                                      // rate: scale/rate seconds a frame
    Put32(strh, 0);                                         // start
    Put32(strh, frames);                                    // length
    Put32(strh, largest);                                   // suggested buffer
    Put32(strh, 0xFFFFFFFFu);                               // quality
    Put32(strh, 0);                                         // sample size
    // The last four values are the picture's rectangle: left, top, right, bottom.
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, static_cast<std::uint16_t>(c.width));
    Put16(strh, static_cast<std::uint16_t>(c.height));

    std::string strf;
    Put32(strf, 40);
    Put32(strf, static_cast<std::uint32_t>(c.width));
    // A positive height means that the bottom row comes first, as both ways of storing a frame do.
    Put32(strf, static_cast<std::uint32_t>(c.height));
    Put16(strf, 1);
    Put16(strf, 8);
    // 1 stands for RLE8, 0 for uncompressed.
    Put32(strf, c.rle8 ? 1 : 0);
    Put32(strf, imageSize);
    Put32(strf, 0);
    Put32(strf, 0);
    Put32(strf, 256);
    Put32(strf, 0);
    // Colour 0x00FF8000 becomes the bytes 00 80 FF 00.
    for (std::uint32_t colour : c.palette) {
        strf += static_cast<char>(colour & 0xFF);         // blue
        strf += static_cast<char>((colour >> 8) & 0xFF);  // green
        strf += static_cast<char>((colour >> 16) & 0xFF); // red
        strf += '\0';
    }

    const std::string hdrl =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));

    // Stream number 00, then "dc" for compressed or "db" for uncompressed frames.
    const char* id = c.rle8 ? "00dc" : "00db";
    std::string movi;
    std::string idx1;
    for (const std::string& data : frameData) {
        // Offsets count from the list type "movi".
        idx1 += id;
        Put32(idx1, 0x10); // key frame
        // Taken before the frame is appended, so it points at the frame's chunk header. The first
        // is 4; after a frame of five bytes, whose chunk takes 14, the next is 18.
        Put32(idx1, static_cast<std::uint32_t>(4 + movi.size()));
        Put32(idx1, static_cast<std::uint32_t>(data.size()));
        movi += Chunk(id, data);
    }

    const std::string body = "AVI " + hdrl + List("movi", movi) + Chunk("idx1", idx1);
    std::string file = "RIFF";
    // The RIFF size leaves out its own eight header bytes.
    Put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

} // namespace quenvary::tools
