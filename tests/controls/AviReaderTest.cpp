// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/AviReader.h"
#include "tools/AviWriter.h"

#include <QColor>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace quenvary;
using controls::AviLimits;
using controls::AviMovie;
using controls::DecodeRle8;
using controls::ReadAvi;
using controls::Rle8End;

namespace {

// Bytes of a file, built by hand so each field is where the test says.
std::string Le32(std::uint32_t v) {
    // Least significant byte first, as RIFF stores numbers: 1000 (0x03E8) becomes E8 03 00 00.
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
// Built from a list of characters, so a zero byte stays part of the string, where a C string would
// end at it.
std::string Le16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}
// The length field counts the data alone, without the id, the field itself or the pad byte. "xyz"
// gets length 3 and takes 12 bytes: 4 + 4 + 3 and one zero to reach an even offset.
std::string Chunk(const std::string& id, const std::string& data) {
    std::string out = id + Le32(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() % 2)
        out += '\0';
    return out;
}
// The four letters of the type belong to the data, so the length is 4 more than that of the chunks
// inside.
std::string List(const std::string& type, const std::string& data) { return Chunk("LIST", type + data); }
// The added 4 is for "AVI ". No pad byte is needed for a body made with Chunk, whose result has an
// even length.
std::string Riff(const std::string& body) { return "RIFF" + Le32(static_cast<std::uint32_t>(body.size() + 4)) + "AVI " + body; }

// The picture format a test file is built from; the defaults make a valid 4 x 3 run-length file.
// The fields are independent of each other, so a test can spoil one, for instance name five
// colours while four are given.
struct Format {
    std::int32_t width = 4;
    // Both sizes are signed, because a negative height means that the top row is stored first.
    std::int32_t height = 3;
    std::uint16_t bitCount = 8;
    std::uint32_t compression = 1; // BI_RLE8
    std::uint32_t colorsUsed = 4;
    std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}; // 0xRRGGBB
    std::uint32_t headerSize = 40;
};

std::string Strf(const Format& f) {
    // The eleven fields add up to 40 bytes: nine of 4 and two of 2. The palette follows the
    // header, so its place depends on headerSize.
    std::string out = Le32(f.headerSize) + Le32(static_cast<std::uint32_t>(f.width)) +
                      Le32(static_cast<std::uint32_t>(f.height)) + Le16(1) + Le16(f.bitCount) + Le32(f.compression) +
                      Le32(0) + Le32(0) + Le32(0) + Le32(f.colorsUsed) + Le32(0);
    // Fills a header declared longer than 40 bytes with zeros, so that the palette still starts
    // where headerSize says.
    out.resize(f.headerSize, '\0');
    // Palette entries are stored blue, green, red and a zero: 0xFF0000 becomes 00 00 FF 00.
    for (std::uint32_t rgb : f.palette)
        out += Bytes({static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>((rgb >> 16) & 0xFF), 0});
    return out;
}

// The frame time is the first field; the 52 zeros bring the header to 56 bytes.
std::string Avih(std::uint32_t microSecPerFrame) { return Chunk("avih", Le32(microSecPerFrame) + std::string(52, '\0')); }

std::string Strh(const std::string& type, std::uint32_t scale = 0, std::uint32_t rate = 0) {
    // The type and four blanks, then 12 zero bytes, put scale at offset 20 and rate at offset 24;
    // with the 28 zeros at the end the header has 56 bytes. Scale and rate of 0 mean that the
    // stream names no frame rate.
    return Chunk("strh", type + "    " + std::string(12, '\0') + Le32(scale) + Le32(rate) + std::string(28, '\0'));
}

std::string VideoStream(const Format& f, std::uint32_t scale = 0, std::uint32_t rate = 0) {
    return List("strl", Strh("vids", scale, rate) + Chunk("strf", Strf(f)));
}

// A one-stream file with the given frame chunks.
std::string File(const Format& f, const std::string& frames, std::uint32_t microSecPerFrame = 100000) {
    // The file has one stream, number 0, so its frame chunks have to be called "00dc" or "00db".
    // The default time of 100000 microseconds is 100 ms.
    return Riff(List("hdrl", Avih(microSecPerFrame) + VideoStream(f)) + List("movi", frames));
}

// qRgb also sets full opacity. The bare 0xRRGGBB number has none and would not equal what
// QImage::pixel returns.
QRgb Rgb(std::uint32_t rgb) { return qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A frame as palette indices, top row first, through the test palette.
std::vector<QRgb> Expected(const Format& f, const std::vector<int>& indices) {
    std::vector<QRgb> out;
    // An index past the palette is expected to be black, for example 7 with four colours.
    for (int i : indices)
        out.push_back(i < static_cast<int>(f.palette.size()) ? Rgb(f.palette[static_cast<std::size_t>(i)]) : qRgb(0, 0, 0));
    return out;
}

std::vector<QRgb> Pixels(const QImage& image) {
    std::vector<QRgb> out;
    // Goes through pixel(), which gives the colour whatever the image's storage format, from the
    // top row down and left to right, the same order as Expected.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.pixel(x, y));
    return out;
}

std::string ReadBinary(const std::string& path) {
    // Binary mode keeps line-end bytes as they are. A file that cannot be opened gives an empty
    // string, so callers check for that.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kSearchAvi = std::string(QUENVARY_BINARY_DIR) + "/Search.avi";

} // namespace

// Run-length data onto a 4 x 3 picture whose pixels start as 9; rows are written top first.
TEST(DecodeRle8, EveryCodeDrawsWhereTheFormatSays) {
    // The data draws from the bottom row up, but the pixels are listed from the top, so the first
    // run shows up in the last four numbers. In the first case 2,5 2,6 fills the bottom row with 5
    // 5 6 6, 0,0 goes up a line, 4,7 fills the middle row and 0,1 ends with the top row still 9.
    const struct {
        const char* what;
        // A pair is a count and a colour. After a count of 0 the next byte is a code: 0 ends the
        // line, 1 the bitmap, 2 moves right and up by the next two bytes, and 3 or more announces
        // that many single pixels, padded to an even length. So 0,2,1,1,2,8 goes to column 1 of
        // the middle row and draws two pixels of 8 there.
        std::string data;
        // Running out of data is noticed before running out of room: 1,4 0,5 1,2 asks for five
        // pixels from column 1, which would not fit in four columns, yet it ends as EndOfData. A
        // delta may land exactly on the edge, as 4,3 does, but not past it, as 5,0 or 0,4.
        Rle8End end;
        // What was drawn before a bad code stays, while the bad run itself draws nothing: in 1,4
        // 4,1 the second run would reach column 5 of 4, and just the first pixel changes.
        std::vector<std::uint8_t> pixels;
    } cases[] = {
        {"encoded runs, end of line, end of bitmap", Bytes({2, 5, 2, 6, 0, 0, 4, 7, 0, 1}), Rle8End::EndOfBitmap,
         {9, 9, 9, 9, 7, 7, 7, 7, 5, 5, 6, 6}},
        {"odd absolute run with its pad byte", Bytes({0, 3, 1, 2, 3, 0, 1, 4, 0, 1}), Rle8End::EndOfBitmap,
         {9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 4}},
        {"even absolute run without a pad byte", Bytes({0, 4, 1, 2, 3, 4, 0, 0, 1, 8, 0, 1}), Rle8End::EndOfBitmap,
         {9, 9, 9, 9, 8, 9, 9, 9, 1, 2, 3, 4}},
        {"delta moves right and up without drawing", Bytes({0, 2, 1, 1, 2, 8, 0, 1}), Rle8End::EndOfBitmap,
         {9, 9, 9, 9, 9, 8, 8, 9, 9, 9, 9, 9}},
        {"delta to the end of the picture, then the end", Bytes({0, 2, 4, 3, 0, 1}), Rle8End::EndOfBitmap,
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"the data ends without an end code", Bytes({4, 3}), Rle8End::EndOfData, {9, 9, 9, 9, 9, 9, 9, 9, 3, 3, 3, 3}},
        {"the pad byte of the last run is missing", Bytes({0, 3, 1, 2, 3}), Rle8End::EndOfData,
         {9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 9}},
        {"an absolute run cut short by the data", Bytes({1, 4, 0, 5, 1, 2}), Rle8End::EndOfData,
         {9, 9, 9, 9, 9, 9, 9, 9, 4, 9, 9, 9}},
        {"a delta cut short by the data", Bytes({1, 4, 0, 2, 1}), Rle8End::EndOfData,
         {9, 9, 9, 9, 9, 9, 9, 9, 4, 9, 9, 9}},
        {"a run past the right edge draws nothing of itself", Bytes({1, 4, 4, 1, 0, 1}), Rle8End::Outside,
         {9, 9, 9, 9, 9, 9, 9, 9, 4, 9, 9, 9}},
        {"an absolute run past the right edge", Bytes({2, 4, 0, 3, 1, 1, 1, 0}), Rle8End::Outside,
         {9, 9, 9, 9, 9, 9, 9, 9, 4, 4, 9, 9}},
        {"a run above the top row", Bytes({0, 0, 0, 0, 0, 0, 1, 1}), Rle8End::Outside,
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"an absolute run above the top row", Bytes({0, 2, 0, 3, 0, 3, 1, 1, 1, 0}), Rle8End::Outside,
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"a delta past the right edge", Bytes({0, 2, 5, 0, 1, 1}), Rle8End::Outside,
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"a delta past the top", Bytes({0, 2, 0, 4, 0, 1}), Rle8End::Outside, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        // The data draws no 9, so a 9 in the result is a pixel that was left alone.
        std::vector<std::uint8_t> pixels(12, 9);
        EXPECT_EQ(DecodeRle8(c.data, 4, 3, pixels), c.end) << c.what;
        EXPECT_EQ(pixels, c.pixels) << c.what;
    }
}

TEST(DecodeRle8, PictureThatDoesNotMatchItsSizeIsNotDrawn) {
    // One byte fewer than 4 x 3. The run of four would fit into it, so the unchanged buffer shows
    // that the size is checked before anything is drawn.
    std::vector<std::uint8_t> pixels(11, 9);
    EXPECT_EQ(DecodeRle8(Bytes({4, 1, 0, 1}), 4, 3, pixels), Rle8End::Outside);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(11, 9));
}

TEST(ReadAvi, UncompressedFramesRowsPaddingAndPalette) {
    Format f;
    f.width = 3;
    f.height = 2;
    f.compression = 0;
    // Rows of 3 pixels padded to 4 bytes; index 7 lies past the 4-colour palette.
    const std::string bottomUp = Bytes({1, 2, 3, 99, 0, 7, 1, 99});
    Format topDown = f;
    // The same bytes now mean top row first. The movie must still report a height of 2.
    topDown.height = -2;
    const struct {
        const char* what;
        Format format;
        std::vector<int> top;
    } cases[] = {
        {"bottom row first", f, {0, 7, 1, 1, 2, 3}},
        {"top row first (negative height)", topDown, {1, 2, 3, 0, 7, 1}},
    };
    for (const auto& c : cases) {
        std::string problem;
        // The frame data is the same in both cases; the order of the rows follows from the sign of
        // the height alone.
        const auto movie = ReadAvi(File(c.format, Chunk("00db", bottomUp)), &problem);
        ASSERT_TRUE(movie) << c.what << ": " << problem;
        EXPECT_EQ(movie->width, 3);
        EXPECT_EQ(movie->height, 2);
        ASSERT_EQ(movie->frames.size(), 1u);
        EXPECT_EQ(Pixels(movie->frames[0]), Expected(f, c.top)) << c.what;
    }
}

TEST(ReadAvi, RunLengthFramesBuildOnThePreviousFrameAndEmptyChunksRepeatIt) {
    Format f;
    // Fills the bottom row with 1, the middle with 2 and the top with 3, so the later frames have
    // a full picture to build on.
    const std::string key = Chunk("00dc", Bytes({4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1}));
    // 0,2,2,1 moves to column 2 of the middle row and 1,0 draws one pixel of colour 0. Listed from
    // the top, that is pixel 4 + 2 = 6.
    const std::string delta = Chunk("00dc", Bytes({0, 2, 2, 1, 1, 0, 0, 1})); // one pixel of the middle row
    const std::string empty = Chunk("00dc", "");
    std::string problem;
    // The last frame redraws just the bottom row. The 0 from the second frame must still be in it,
    // which shows that the picture is carried on through the empty chunk too.
    const auto movie = ReadAvi(File(f, key + delta + empty + Chunk("00db", Bytes({4, 2, 0, 1}))), &problem);
    ASSERT_TRUE(movie) << problem;
    ASSERT_EQ(movie->frames.size(), 4u);
    EXPECT_EQ(Pixels(movie->frames[0]), Expected(f, {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));
    EXPECT_EQ(Pixels(movie->frames[1]), Expected(f, {3, 3, 3, 3, 2, 2, 0, 2, 1, 1, 1, 1}));
    EXPECT_EQ(Pixels(movie->frames[2]), Pixels(movie->frames[1]));
    // A "db" chunk of an RLE stream is decoded as the stream's format says.
    EXPECT_EQ(Pixels(movie->frames[3]), Expected(f, {3, 3, 3, 3, 2, 2, 0, 2, 2, 2, 2, 2}));
}

TEST(ReadAvi, FrameTimeComesFromTheMainHeaderElseTheStreamRate) {
    // The header's time wins when it is not 0: 100000 with a rate of 50 gives 100 ms and not 20.
    // Otherwise it is scale / rate seconds, so 1/15 gives 66.7, rounded to 67. If either is 0, the
    // result is 100 ms.
    const struct {
        std::uint32_t microSecPerFrame;
        std::uint32_t scale;
        std::uint32_t rate;
        // Held between 10 and 10000 ms: 1 microsecond becomes 10, and the largest header time,
        // about 4295 seconds, becomes 10000. In the last case scale x 1000 does not fit in 32 bits
        // and must still end at the upper bound.
        int ms;
    } cases[] = {
        {66'667, 0, 0, 67},  {100'000, 1, 50, 100}, {0, 1, 15, 67},        {0, 0, 15, 100},
        {0, 1, 0, 100},      {1, 0, 0, 10},         {0xFFFFFFFFu, 0, 0, 10'000}, {0, 0xFFFFFFFFu, 1, 10'000},
    };
    Format f;
    for (const auto& c : cases) {
        // The frame is nothing but an end code. It draws nothing but counts as a frame, without
        // which the file would be refused.
        const std::string file = Riff(List("hdrl", Avih(c.microSecPerFrame) + VideoStream(f, c.scale, c.rate)) +
                                      List("movi", Chunk("00dc", Bytes({0, 1}))));
        const auto movie = ReadAvi(file);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->frameIntervalMs, c.ms) << c.microSecPerFrame << " " << c.scale << "/" << c.rate;
    }
}

TEST(ReadAvi, FramesOfTheVideoStreamAreFoundAmongOtherChunks) {
    Format f;
    // Placed first in the header list, so the sound is stream 0 and the video becomes stream 1.
    const std::string audio = List("strl", Strh("auds") + Chunk("strf", std::string(16, '\0')));
    const std::string hdrl = List("hdrl", Avih(100000) + audio + VideoStream(f));
    const std::string frame = Chunk("01dc", Bytes({4, 2, 0, 1}));
    // Only "01dc" chunks belong to the video. The "00dc" chunk looks like a frame but carries the
    // number of the sound stream, and its colour 3 must not appear. One real frame lies in a "rec
    // " list and one directly in the movie list, so two are expected.
    const std::string movi = Chunk("JUNK", "xyz") + Chunk("00wb", "sound") + Chunk("00dc", Bytes({4, 3, 0, 1})) +
                             List("rec ", Chunk("01wb", "") + frame) + frame;
    // The entry repeats the id "01dc", which must not be taken for another frame.
    const std::string idx1 = Chunk("idx1", "01dc" + Le32(0x10) + Le32(4) + Le32(4));
    // The same movie without an index, with one, and with an odd-sized chunk ahead of the headers,
    // which can be passed only by skipping its pad byte.
    for (const std::string& file : {Riff(hdrl + List("movi", movi)), Riff(hdrl + List("movi", movi) + idx1),
                                    Riff(Chunk("JUNK", std::string(3, 'j')) + hdrl + List("movi", movi))}) {
        std::string problem;
        const auto movie = ReadAvi(file, &problem);
        ASSERT_TRUE(movie) << problem;
        EXPECT_EQ(movie->frames.size(), 2u);
        // A run-length movie starts from a picture of index 0, so the rows the frame does not draw
        // have colour 0.
        EXPECT_EQ(Pixels(movie->frames[0]), Expected(f, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2}));
    }
}

TEST(ReadAvi, FilesThatCannotBePlayedAreRefusedWithTheReason) {
    // Builds a file that differs from the valid one just in what the given change does to the
    // format, so the refusal can be put down to that change.
    const auto with = [](auto change) {
        Format f;
        change(f);
        return File(f, Chunk("00dc", Bytes({4, 1, 0, 1})));
    };
    const std::string good = with([](Format&) {});
    std::string notAvi = good;
    // Offset 8 is the form type, after "RIFF" and the length.
    notAvi.replace(8, 4, "WAVE");
    std::string notRiff = good;
    notRiff.replace(0, 4, "RIFX");
    const struct {
        const char* what;
        std::string file;
        // A part of the expected message, so the wording around it can change. For a height of -3
        // the reason is the run-length storage, since uncompressed pictures may have a negative
        // height.
        const char* problem;
    } cases[] = {
        {"empty", "", "not a RIFF AVI file"},
        {"another RIFF form", notAvi, "not a RIFF AVI file"},
        {"another container", notRiff, "not a RIFF AVI file"},
        {"no header list", Riff(List("movi", Chunk("00dc", Bytes({0, 1})))), "no header list"},
        {"no main header", Riff(List("hdrl", VideoStream(Format{})) + List("movi", "")), "no main header"},
        {"no video stream",
         Riff(List("hdrl", Avih(1) + List("strl", Strh("auds") + Chunk("strf", "")))), "no video stream"},
        {"a video stream without its format", Riff(List("hdrl", Avih(1) + List("strl", Strh("vids")))),
         "no picture format"},
        {"16-bit pictures", with([](Format& f) { f.bitCount = 16; }), "8-bit"},
        {"RLE4 pictures", with([](Format& f) { f.compression = 2; }), "uncompressed and RLE8"},
        {"no width", with([](Format& f) { f.width = 0; }), "size is out of range"},
        {"too wide", with([](Format& f) { f.width = 1025; }), "size is out of range"},
        {"no height", with([](Format& f) { f.height = 0; }), "size is out of range"},
        {"far too tall, stored top first", with([](Format& f) { f.height = INT32_MIN; }), "size is out of range"},
        {"run-length data stored top first", with([](Format& f) { f.height = -3; }), "top row first"},
        {"more colours named than given", with([](Format& f) { f.colorsUsed = 5; }), "palette is shorter"},
        {"more than 256 colours", with([](Format& f) { f.colorsUsed = 300; }), "more than 256"},
        {"no palette at all", with([](Format& f) {
             // Both have to go: with four colours still named and none given, the file would be
             // refused for a palette that is too short.
             f.colorsUsed = 0;
             f.palette.clear();
         }),
         "no palette"},
        {"a frame drawing outside the picture", File(Format{}, Chunk("00dc", Bytes({5, 1}))), "outside the picture"},
        {"an uncompressed frame too short", with([](Format& f) { f.compression = 0; }), "shorter than its picture"},
        {"no frames", File(Format{}, Chunk("01dc", Bytes({4, 1}))), "no frames"},
        {"no movie list", Riff(List("hdrl", Avih(1) + VideoStream(Format{}))), "no frames"},
    };
    // The limit cases matter here: a width of 1025 is one above 1024, and INT32_MIN has no
    // positive counterpart in 32 bits, so the reader must refuse it without simply changing its
    // sign.
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(ReadAvi(c.file, &problem)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

TEST(ReadAvi, FormatHeaderSizesAreCheckedAgainstTheirChunk) {
    Format f;
    // A header of 40 bytes and four palette entries, 56 bytes in all.
    std::string strf = Strf(f);
    const struct {
        const char* what;
        // The cases leave one byte of the 40 out, or replace the size field at the start: 2000
        // goes past the chunk's 56 bytes, and 12 is less than the fixed fields take.
        std::string strf;
        const char* problem;
    } cases[] = {
        {"shorter than a header", strf.substr(0, 39), "too short"},
        {"header size past the chunk", Le32(2000) + strf.substr(4), "does not fit"},
        {"header size below the header", Le32(12) + strf.substr(4), "does not fit"},
    };
    for (const auto& c : cases) {
        const std::string file = Riff(List("hdrl", Avih(1) + List("strl", Strh("vids") + Chunk("strf", c.strf))) +
                                      List("movi", Chunk("00dc", Bytes({0, 1}))));
        std::string problem;
        EXPECT_FALSE(ReadAvi(file, &problem)) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

TEST(ReadAvi, ChunkRunningPastItsListEndsTheWalkWithTheWholeFramesKept) {
    Format f;
    const std::string frame = Chunk("00dc", Bytes({4, 1, 0, 1}));
    // The third frame says it is longer than what is left of the file.
    const std::string cut = "00dc" + Le32(1000) + Bytes({4, 2, 0, 1});
    // The cut chunk is put behind the finished list, because List would count it correctly; the
    // RIFF length already includes it.
    std::string file = Riff(List("hdrl", Avih(1) + VideoStream(f)) + List("movi", frame + frame) + cut);
    // The movie list claims the cut chunk as its own.
    const std::size_t movi = file.find("movi");
    // The list's length stands in the four bytes before its type. The new value is 4 for the type,
    // 2 x 12 for the whole frames and 12 for the cut one: 40.
    file.replace(movi - 4, 4, Le32(static_cast<std::uint32_t>(4 + frame.size() * 2 + cut.size())));
    const auto movie = ReadAvi(file);
    ASSERT_TRUE(movie);
    // The two frames before the cut are kept, and the file is not refused for the third.
    EXPECT_EQ(movie->frames.size(), 2u);
}

TEST(ReadAvi, FrameCountAndPixelsAreBounded) {
    Format f;
    std::string frames;
    // More frames than the small limits below allow, so those limits and not the end of the file
    // decide the count.
    for (int i = 0; i < 50; ++i)
        frames += Chunk("00dc", Bytes({4, i % 4, 0, 1}));
    const std::string file = File(f, frames);
    const struct {
        const char* what;
        // Reaching one of these limits ends the reading but keeps the frames so far. Each case
        // lowers one number: 12 x 7 = 84 pixels are enough for seven 4 x 3 frames, and 20 chunks
        // less 6 for the headers leave 14 frames.
        AviLimits limits;
        std::size_t frames;
    } cases[] = {
        {"no limit reached", AviLimits{}, 50},
        {"frames", AviLimits{1024, 10, 16'000'000, 200'000}, 10},
        {"pixels of all frames", AviLimits{1024, 1000, 12 * 7, 200'000}, 7},
        // Six chunks hold the headers (two lists, the main header, the stream list and its two).
        {"chunks visited", AviLimits{1024, 1000, 16'000'000, 20}, 20 - 6},
    };
    for (const auto& c : cases) {
        const auto movie = ReadAvi(file, nullptr, c.limits);
        ASSERT_TRUE(movie) << c.what;
        EXPECT_EQ(movie->frames.size(), c.frames) << c.what;
    }
}

// Pictures of random content, written by the project's writer and read back, in both storages.
TEST(ReadAvi, WrittenFramesReadBackExactly) {
    // A fixed seed, and the standard defines this generator's output, so a failing picture comes
    // back in the next run.
    std::mt19937 random(7);
    // Uncompressed rows are padded to 4 bytes: widths 1, 2 and 3 need three, two and one pad
    // bytes, and 300 needs none. A width of 300 also leaves room for a stretch longer than the 255
    // pixels one run can hold.
    for (const int width : {1, 2, 3, 5, 17, 300}) {
        for (const bool rle8 : {true, false}) {
            tools::AviContent content;
            content.width = width;
            content.height = 4;
            content.rle8 = rle8;
            for (std::size_t i = 0; i < content.palette.size(); ++i)
                content.palette[i] = static_cast<std::uint32_t>(random() & 0xFFFFFF);
            for (int frame = 0; frame < 3; ++frame) {
                // Stretches of one colour of random length (some longer than a run can say)
                // between noise, so every kind of run is written.
                std::vector<std::uint8_t> pixels;
                while (pixels.size() < static_cast<std::size_t>(width) * 4) {
                    const auto colour = static_cast<std::uint8_t>(random());
                    // About one stretch in three may be up to 299 pixels long, the others 0 to 3,
                    // too short for a run to be worth much.
                    const std::size_t length = random() % 3 == 0 ? random() % 300 : random() % 4;
                    pixels.insert(pixels.end(), length, colour);
                    // Adds at least one pixel in each round, so the loop ends even when the length
                    // is 0.
                    pixels.push_back(static_cast<std::uint8_t>(random()));
                }
                // The last stretch may go past the end of the picture; the writer gets exactly
                // width x 4 pixels.
                pixels.resize(static_cast<std::size_t>(width) * 4);
                content.frames.push_back(pixels);
            }
            std::string problem;
            const auto movie = ReadAvi(tools::WriteAvi(content), &problem);
            ASSERT_TRUE(movie) << width << " " << rle8 << ": " << problem;
            ASSERT_EQ(movie->frames.size(), 3u);
            for (std::size_t frame = 0; frame < 3; ++frame) {
                std::vector<QRgb> expected;
                // Compared as colours, since the reader gives pictures and not palette indices.
                for (std::uint8_t i : content.frames[frame])
                    expected.push_back(Rgb(content.palette[i]));
                EXPECT_EQ(Pixels(movie->frames[frame]), expected) << width << " " << rle8 << " frame " << frame;
            }
        }
    }
}

TEST(SearchAnimation, TheBuiltFileIsAMovingRunLengthAnimation) {
    const std::string bytes = ReadBinary(kSearchAvi);
    // Also catches a file that the build did not make, for which ReadBinary returns an empty
    // string.
    ASSERT_FALSE(bytes.empty()) << kSearchAvi;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    std::string problem;
    const auto movie = ReadAvi(bytes, &problem);
    ASSERT_TRUE(movie) << problem;
    EXPECT_EQ(movie->width, 272);
    EXPECT_EQ(movie->height, 60);
    EXPECT_EQ(movie->frameIntervalMs, 100);
    ASSERT_EQ(movie->frames.size(), 20u);
    // Stored run-length encoded, as the classic control plays it.
    EXPECT_NE(bytes.find("00dc"), std::string::npos);
    // Looks through all the bytes of the file, frame data included.
    EXPECT_EQ(bytes.find("00db"), std::string::npos);
    for (std::size_t i = 0; i < movie->frames.size(); ++i) {
        EXPECT_EQ(movie->frames[i].size(), QSize(272, 60));
        // The last frame is compared with the first, so the animation also moves where the loop
        // starts again.
        EXPECT_NE(movie->frames[i], movie->frames[(i + 1) % movie->frames.size()]) << "frame " << i << " does not move";
    }
}

// Cut and damaged copies of the real file: each is refused or read, never out of bounds (the
// test build checks every access) and never with frames of another size.
TEST(SearchAnimation, CutAndDamagedCopiesAreRefusedOrReadSafely) {
    const std::string bytes = ReadBinary(kSearchAvi);
    ASSERT_GT(bytes.size(), 2000u);
    // Returns whether the copy could be read; both answers are allowed, and the caller decides
    // what they mean. The checks inside apply to copies that were read.
    const auto check = [](const std::string& copy, const std::string& what, const AviLimits& limits = {}) {
        const auto movie = ReadAvi(copy, nullptr, limits);
        if (!movie)
            return false;
        // Damage may lose frames but must not add any to the original 20, nor get past a lower
        // limit.
        EXPECT_LE(movie->frames.size(), std::min<std::size_t>(20, limits.maxFrames)) << what;
        for (const QImage& frame : movie->frames)
            EXPECT_EQ(frame.size(), QSize(movie->width, movie->height)) << what;
        return true;
    };
    int readCut = 0;
    int refusedCut = 0;
    // The stride is odd, so the cuts fall on even and odd offsets and at different places inside
    // the chunks. The conditional picks one of the two counters, and ++ raises the one picked.
    for (std::size_t length = 0; length < bytes.size(); length += 503)
        (check(bytes.substr(0, length), "cut at " + std::to_string(length)) ? readCut : refusedCut)++;
    // The header comes first: short copies are refused, long ones keep their whole frames.
    EXPECT_GT(readCut, 0);
    EXPECT_GT(refusedCut, 0);
    EXPECT_FALSE(ReadAvi(bytes.substr(0, 1500)));
    // An index entry takes 16 bytes, so twenty frames need 320, and a cut of 100 stays inside the
    // index.
    const auto almost = ReadAvi(bytes.substr(0, bytes.size() - 100));
    ASSERT_TRUE(almost);
    EXPECT_EQ(almost->frames.size(), 20u); // only the index is cut

    // Every byte of the headers up to the palette (two frames are enough to follow the
    // structure), and the rest at a stride, every frame read.
    AviLimits twoFrames;
    // Keeps the dense part of the loop fast, as the whole file is read twice for each of the first
    // 256 bytes.
    twoFrames.maxFrames = 2;
    // Steps by 1 up to offset 256 and by 997 from there on.
    for (std::size_t at = 0; at < bytes.size(); at += at < 256 ? 1 : 997)
        for (const int flip : {0x01, 0xFF}) {
            // A new copy for each change, so exactly one byte differs from the real file. 0x01
            // alters a number by one, and 0xFF turns all eight bits around.
            std::string copy = bytes;
            copy[at] = static_cast<char>(copy[at] ^ flip);
            // The result is not used, since a changed byte may or may not make the file
            // unreadable; what counts are the checks made on the frames.
            check(copy, "byte " + std::to_string(at) + " ^ " + std::to_string(flip), at < 256 ? twoFrames : AviLimits{});
        }
}
