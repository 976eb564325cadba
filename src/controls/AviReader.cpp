// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/AviReader.h"

#include <algorithm>
#include <array>

namespace quenvary::controls {

namespace {

// Turns the bytes of an AVI file into a list of 8-bit palette images. ReadAvi finds the header
// list and the movie list, ReadHeaders takes the frame time and the first video stream's format
// from the one, and FrameDecoder then walks the other. The headers must come first, since they
// give the picture size, the palette and the chunk ids that mark frames. One chunk budget is
// shared by all the walkers, and AviLimits bounds the picture size, the frame count and the total
// pixels.
constexpr std::uint32_t FourCc(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

constexpr std::uint32_t kRiff = FourCc("RIFF");
constexpr std::uint32_t kAvi = FourCc("AVI ");
constexpr std::uint32_t kList = FourCc("LIST");
constexpr std::uint32_t kHdrl = FourCc("hdrl");
constexpr std::uint32_t kAvih = FourCc("avih");
constexpr std::uint32_t kStrl = FourCc("strl");
constexpr std::uint32_t kStrh = FourCc("strh");
constexpr std::uint32_t kStrf = FourCc("strf");
constexpr std::uint32_t kVids = FourCc("vids");
constexpr std::uint32_t kMovi = FourCc("movi");
constexpr std::uint32_t kRec = FourCc("rec ");

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;

// Reads little-endian on any host: bytes 10 27 00 00 (hex) give 10000. There is no bounds check,
// so the caller must know that four bytes exist at the offset.
std::uint32_t U32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Low byte first, and like U32 without a bounds check.
std::uint16_t U16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The data is a view into the caller's file bytes, not a copy, so a chunk is valid only as long as
// they are.
struct Chunk {
    std::uint32_t id = 0;
    std::uint32_t listType = 0; // for LIST and RIFF chunks
    std::string_view data;      // a list's data starts after its type
};

// Walks the chunks of one container. A chunk that runs past its container ends the walk: a cut
// file keeps the chunks that are whole.
class ChunkWalker {
public:
    // The budget is held by reference: walkers of nested lists count down the same number, which
    // bounds the work for the whole file however its chunks are nested.
    ChunkWalker(std::string_view container, std::size_t& budget) : rest_(container), budget_(budget) {}

    bool Next(Chunk& chunk) {
        // Eight bytes are the id and the size. This test also keeps the subtraction below from
        // wrapping.
        if (rest_.size() < 8 || budget_ == 0)
            return false;
        --budget_;
        const std::uint32_t id = U32(rest_, 0);
        const std::uint32_t size = U32(rest_, 4);
        if (size > rest_.size() - 8) {
            // Emptying the rest makes every later call return false too.
            rest_ = {};
            return false;
        }
        chunk.id = id;
        chunk.data = rest_.substr(8, size);
        chunk.listType = 0;
        if (id == kList || id == kRiff) {
            // A list too short to hold its type keeps type 0, which matches no list looked for
            // here, and the walk goes on behind it.
            if (size < 4) {
                chunk.data = {};
            } else {
                chunk.listType = U32(chunk.data, 0);
                chunk.data = chunk.data.substr(4);
            }
        }
        // Chunks start on even offsets; a missing pad byte at the very end is forgiven.
        const std::size_t advance = std::min<std::size_t>(8 + std::size_t{size} + (size & 1), rest_.size());
        // A chunk with 5 data bytes moves the walk on by 8 + 5 + 1 = 14.
        rest_.remove_prefix(advance);
        return true;
    }

private:
    std::string_view rest_;
    std::size_t& budget_;
};

struct VideoFormat {
    // Stays -1 until a video stream has been accepted; ReadHeaders sets it last and uses it to
    // pass over later streams.
    int streamIndex = -1;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    int width = 0;
    int height = 0;  // always positive here
    bool topDown = false;
    std::uint32_t compression = 0;
    std::array<QRgb, 256> palette{};
};

// Returns false so that a caller can report and leave in one statement. The problem pointer may be
// null.
bool Fail(std::string* problem, const char* why) {
    if (problem)
        *problem = why;
    return false;
}

// The stream format: a BITMAPINFOHEADER and its palette.
bool ReadBitmapFormat(std::string_view strf, VideoFormat& format, const AviLimits& limits, std::string* problem) {
    // The fixed header is 40 bytes, which covers each field read below.
    if (strf.size() < 40)
        return Fail(problem, "the picture format is too short");
    const std::uint32_t headerSize = U32(strf, 0);
    // A header longer than 40 bytes is accepted, and the palette then starts behind it. One longer
    // than the chunk would make the palette size below wrap.
    if (headerSize < 40 || headerSize > strf.size())
        return Fail(problem, "the picture format's size does not fit its chunk");
    const auto width = static_cast<std::int32_t>(U32(strf, 4));
    const auto height = static_cast<std::int32_t>(U32(strf, 8));
    const std::uint16_t bitCount = U16(strf, 14);
    format.compression = U32(strf, 16);
    const std::uint32_t colorsUsed = U32(strf, 32);
    if (bitCount != 8)
        return Fail(problem, "only 8-bit palette pictures are played");
    if (format.compression != kBiRgb && format.compression != kBiRle8)
        return Fail(problem, "only uncompressed and RLE8 pictures are played");
    // Checked before the sign is dropped below, as negating the smallest 32-bit height would
    // overflow. A height of -120 passes as 120 rows, top row first.
    if (width <= 0 || width > limits.maxSide || height == 0 || height < -limits.maxSide || height > limits.maxSide)
        return Fail(problem, "the picture size is out of range");
    if (height < 0 && format.compression == kBiRle8)
        return Fail(problem, "a run-length encoded picture cannot be stored top row first");
    format.width = width;
    format.height = height < 0 ? -height : height;
    format.topDown = height < 0;

    // Colours the header names must all be there; "0" means as many as fit, up to 256.
    const std::size_t available = (strf.size() - headerSize) / 4;
    if (colorsUsed > 256)
        return Fail(problem, "the palette has more than 256 colours");
    if (colorsUsed > available)
        return Fail(problem, "the palette is shorter than its header says");
    // A 1064-byte chunk with a 40-byte header has room for (1064 - 40) / 4 = 256 colours.
    const std::size_t colours = colorsUsed != 0 ? colorsUsed : std::min<std::size_t>(available, 256);
    if (colours == 0)
        return Fail(problem, "the picture has no palette");
    // Pixels may hold any index from 0 to 255, so those beyond the stored colours are given black.
    format.palette.fill(qRgb(0, 0, 0));
    for (std::size_t i = 0; i < colours; ++i) {
        const std::size_t at = headerSize + i * 4; // blue, green, red, unused
        format.palette[i] = qRgb(static_cast<unsigned char>(strf[at + 2]), static_cast<unsigned char>(strf[at + 1]),
                                 static_cast<unsigned char>(strf[at]));
    }
    return true;
}

// The header list: the frame time and the first video stream's format.
bool ReadHeaders(std::string_view hdrl, std::size_t& budget, VideoFormat& format, std::uint32_t& microSecPerFrame,
                 const AviLimits& limits, std::string* problem) {
    ChunkWalker walker(hdrl, budget);
    Chunk chunk;
    bool sawMainHeader = false;
    int streamIndex = 0;
    while (walker.Next(chunk)) {
        if (chunk.id == kAvih) {
            if (chunk.data.size() < 4)
                return Fail(problem, "the main header is too short");
            microSecPerFrame = U32(chunk.data, 0);
            sawMainHeader = true;
            continue;
        }
        if (chunk.id != kList || chunk.listType != kStrl)
            continue;
        // Counts streams of every kind, because frame chunks carry the stream's number in their
        // id. With sound first and video second, the video is stream 1.
        const int thisStream = streamIndex++;
        // Only the first video stream is played; the others are just counted.
        if (format.streamIndex >= 0)
            continue;
        ChunkWalker stream(chunk.data, budget);
        Chunk part;
        std::string_view strh;
        std::string_view strf;
        bool haveStrh = false;
        bool haveStrf = false;
        while (stream.Next(part)) {
            if (part.id == kStrh && !haveStrh) {
                strh = part.data;
                haveStrh = true;
            } else if (part.id == kStrf && !haveStrf) {
                strf = part.data;
                haveStrf = true;
            }
        }
        // 28 bytes reach to the end of the rate field read below. A stream that is too short or
        // not video is passed over, not refused.
        if (!haveStrh || strh.size() < 28 || U32(strh, 0) != kVids)
            continue;
        if (!haveStrf)
            return Fail(problem, "the video stream has no picture format");
        // A chunk id has room for two decimal digits of the stream number.
        if (thisStream > 99)
            return Fail(problem, "the video stream's number is out of range");
        if (!ReadBitmapFormat(strf, format, limits, problem))
            return false;
        format.scale = U32(strh, 20);
        format.rate = U32(strh, 24);
        format.streamIndex = thisStream;
    }
    if (!sawMainHeader)
        return Fail(problem, "the file has no main header");
    if (format.streamIndex < 0)
        return Fail(problem, "the file has no video stream");
    return true;
}

// The main header's frame time wins, then the stream's scale / rate in seconds, then 100 ms. Both
// are rounded to the nearest millisecond: 66667 microseconds give 67, and so does scale 1 with
// rate 15, as (1000 + 7) / 15. The 64-bit sums cannot overflow, and the clamp keeps the timer
// between 10 ms and 10 s.
int FrameInterval(std::uint32_t microSecPerFrame, std::uint32_t scale, std::uint32_t rate) {
    std::uint64_t ms = 0;
    if (microSecPerFrame != 0)
        ms = (std::uint64_t{microSecPerFrame} + 500) / 1000;
    else if (scale != 0 && rate != 0)
        ms = (std::uint64_t{scale} * 1000 + rate / 2) / rate;
    else
        ms = 100;
    return static_cast<int>(std::clamp<std::uint64_t>(ms, 10, 10'000));
}

// Keeps one canvas of palette indices, top row first, for the whole movie. Each frame draws over
// what the frame before left there, because a run-length frame may skip pixels that do not change;
// then the canvas is copied into a new image. The format, the movie and the limits are held by
// reference and must outlive the decoder.
class FrameDecoder {
public:
    FrameDecoder(const VideoFormat& format, AviMovie& movie, const AviLimits& limits)
        : format_(format), movie_(movie), limits_(limits),
          canvas_(static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height), 0) {
        const int index = format.streamIndex;
        // Stream 1 gives the ids "01db" and "01dc".
        const char digits[2] = {static_cast<char>('0' + index / 10), static_cast<char>('0' + index % 10)};
        const auto id = [&](char a, char b) {
            const char text[5] = {digits[0], digits[1], a, b, 0};
            return FourCc(text);
        };
        colourTable_ = QList<QRgb>(format.palette.begin(), format.palette.end());
        uncompressedId_ = id('d', 'b');
        compressedId_ = id('d', 'c');
    }

    // Asks whether one more frame would break a limit. Reaching a limit ends the reading without
    // an error, and the frames so far are kept.
    bool Full() const {
        const std::uint64_t pixels = static_cast<std::uint64_t>(format_.width) * static_cast<std::uint64_t>(format_.height);
        return movie_.frames.size() >= limits_.maxFrames ||
               (movie_.frames.size() + 1) * pixels > limits_.maxTotalPixels;
    }

    // Reads the frames of a movie list, and of the "rec " lists within it.
    bool Walk(std::string_view movi, std::size_t& budget, int depth, std::string* problem) {
        ChunkWalker walker(movi, budget);
        Chunk chunk;
        while (!Full() && walker.Next(chunk)) {
            // The depth bounds the recursion: the movie list is depth 0, and a "rec " list found
            // at depth 4 is skipped.
            if (chunk.id == kList && chunk.listType == kRec && depth < 4) {
                if (!Walk(chunk.data, budget, depth + 1, problem))
                    return false;
            } else if (chunk.id == uncompressedId_ || chunk.id == compressedId_) {
                if (!AddFrame(chunk.data, problem))
                    return false;
            }
        }
        return true;
    }

private:
    bool AddFrame(std::string_view data, std::string* problem) {
        // An empty frame chunk repeats the picture shown before.
        if (!data.empty()) {
            // The header's compression decides how a frame is read, not which of the two ids its
            // chunk has.
            if (format_.compression == kBiRle8) {
                // Only drawing outside fails. Data that stops early is accepted, and the pixels it
                // did not reach keep the previous picture.
                if (DecodeRle8(data, format_.width, format_.height, canvas_) == Rle8End::Outside)
                    return Fail(problem, "a frame draws outside the picture");
            } else if (!CopyUncompressed(data)) {
                return Fail(problem, "an uncompressed frame is shorter than its picture");
            }
        }
        QImage image(format_.width, format_.height, QImage::Format_Indexed8);
        if (image.isNull())
            return Fail(problem, "no memory for a frame");
        image.setColorTable(colourTable_);
        // Copied row by row because QImage pads its scan lines to 4 bytes, while the canvas has no
        // padding.
        for (int y = 0; y < format_.height; ++y)
            std::copy_n(canvas_.data() + static_cast<std::size_t>(y) * format_.width, format_.width, image.scanLine(y));
        movie_.frames.push_back(std::move(image));
        return true;
    }

    bool CopyUncompressed(std::string_view data) {
        const std::size_t width = static_cast<std::size_t>(format_.width);
        // Stored rows are padded to 4 bytes: a width of 5 takes 8.
        const std::size_t stride = (width + 3) & ~std::size_t{3};
        // Dividing avoids a product that could overflow. A picture of 5 by 3 needs 24 bytes, the
        // padding of the last row included.
        if (data.size() / stride < static_cast<std::size_t>(format_.height))
            return false;
        for (int row = 0; row < format_.height; ++row) {
            // Stored bottom row first unless the height was negative.
            const int y = format_.topDown ? row : format_.height - 1 - row;
            std::copy_n(data.data() + static_cast<std::size_t>(row) * stride, width,
                        reinterpret_cast<char*>(canvas_.data()) + static_cast<std::size_t>(y) * width);
        }
        return true;
    }

    const VideoFormat& format_;
    AviMovie& movie_;
    const AviLimits& limits_;
    std::vector<std::uint8_t> canvas_;
    QList<QRgb> colourTable_; // shared by every frame
    std::uint32_t uncompressedId_ = 0;
    std::uint32_t compressedId_ = 0;
};

} // namespace

// Reads byte pairs: a count and a colour index, or a zero and a command. Bytes 03 07 00 01 draw
// three pixels of index 7 and end the bitmap. Pixels are changed in place, so those not drawn keep
// their value, and what was drawn before an Outside result stays. The vector must already hold
// exactly width * height entries.
Rle8End DecodeRle8(std::string_view data, int width, int height, std::vector<std::uint8_t>& pixels) {
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return Rle8End::Outside;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(data[at]); };
    // x, y count from the bottom-left corner, as the data does.
    long x = 0;
    long y = 0;
    // Turns the row over: with a height of 4, row 0 of the data is row 3 of the vector.
    const auto at = [&](long px, long py) {
        return pixels.data() + static_cast<std::size_t>(height - 1 - py) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(px);
    };
    std::size_t pos = 0;
    while (data.size() - pos >= 2) {
        const std::uint8_t count = byte(pos);
        const std::uint8_t value = byte(pos + 1);
        pos += 2;
        if (count > 0) {
            // An end of line after the top row leaves y equal to height, which is allowed until
            // something is drawn there. A run may fill its row to the end but does not wrap into
            // the next.
            if (y >= height || x + count > width)
                return Rle8End::Outside;
            std::fill_n(at(x, y), count, value);
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return Rle8End::EndOfBitmap;
        case 2: { // delta: move right and up without drawing
            if (data.size() - pos < 2)
                return Rle8End::EndOfData;
            x += byte(pos);
            y += byte(pos + 1);
            pos += 2;
            // Standing just past the right or top edge is still valid; the drawing cases check
            // again before they write.
            if (x > width || y > height)
                return Rle8End::Outside;
            break;
        }
        // The value is at least 3 here. Bytes 00 03, three indices and one pad byte draw three
        // pixels.
        default: { // absolute run of `value` pixels, padded to a whole word
            const std::size_t n = value;
            if (data.size() - pos < n)
                return Rle8End::EndOfData;
            if (y >= height || x + static_cast<long>(n) > width)
                return Rle8End::Outside;
            std::copy_n(reinterpret_cast<const std::uint8_t*>(data.data() + pos), n, at(x, y));
            x += static_cast<long>(n);
            // The pad byte may be missing at the end of the data. The position must not pass the
            // end, or the unsigned subtraction in the loop condition would wrap.
            pos += std::min(n + (n & 1), data.size() - pos);
            break;
        }
        }
    }
    return Rle8End::EndOfData;
}

std::optional<AviMovie> ReadAvi(std::string_view bytes, std::string* problem, const AviLimits& limits) {
    if (bytes.size() < 12 || U32(bytes, 0) != kRiff || U32(bytes, 8) != kAvi) {
        Fail(problem, "not a RIFF AVI file");
        return std::nullopt;
    }
    // A RIFF size past the end of the file is a cut file: its whole chunks still count.
    const std::uint32_t riffSize = U32(bytes, 4);
    // The RIFF size counts the four bytes of "AVI " but not the eight before them: a whole file of
    // 1000 bytes says 992, and its body is 988. A size below 4 gives an empty body.
    std::string_view body = bytes.substr(12, std::min<std::size_t>(riffSize < 4 ? 0 : riffSize - 4, bytes.size() - 12));

    std::size_t budget = limits.maxChunks;
    ChunkWalker walker(body, budget);
    Chunk chunk;
    std::string_view hdrl;
    std::string_view movi;
    bool haveHdrl = false;
    bool haveMovi = false;
    // Both lists are collected before either is read, so their order in the file does not matter.
    // The first of each kind counts.
    while (walker.Next(chunk)) {
        if (chunk.id != kList)
            continue;
        if (chunk.listType == kHdrl && !haveHdrl) {
            hdrl = chunk.data;
            haveHdrl = true;
        } else if (chunk.listType == kMovi && !haveMovi) {
            movi = chunk.data;
            haveMovi = true;
        }
    }
    if (!haveHdrl) {
        Fail(problem, "the file has no header list");
        return std::nullopt;
    }
    VideoFormat format;
    std::uint32_t microSecPerFrame = 0;
    if (!ReadHeaders(hdrl, budget, format, microSecPerFrame, limits, problem))
        return std::nullopt;

    AviMovie movie;
    movie.width = format.width;
    movie.height = format.height;
    movie.frameIntervalMs = FrameInterval(microSecPerFrame, format.scale, format.rate);
    FrameDecoder decoder(format, movie, limits);
    // A bad frame refuses the whole movie, including the frames already decoded. A file without a
    // movie list ends in the check for no frames below.
    if (haveMovi && !decoder.Walk(movi, budget, 0, problem))
        return std::nullopt;
    if (movie.frames.empty()) {
        Fail(problem, "the file has no frames");
        return std::nullopt;
    }
    return movie;
}

} // namespace quenvary::controls
