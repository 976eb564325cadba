// SPDX-License-Identifier: GPL-3.0-or-later
// The icons of Windows executables: the icon group of iconic64.exe (see its .rc for what the
// two images show), and damaged images that must give nothing.
#include "platform/host/PeIcons.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostShell.h"

#include <gtest/gtest.h>

#include "platform/host/HostTestSupport.h"

#include <cstring>

namespace quenvary::platform::host {
namespace {

std::string Fixture(const std::string& name) {
    return hosttest::ReadWhole(QUENVARY_FIXTURES_DIR "/pe/" + name);
}

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kGreen = 0xFF008000u;

TEST(PeIcons, BothSizesOfTheIconGroup) {
    const auto icons = PeFileIcons(Fixture("iconic64.exe"));
    ASSERT_TRUE(icons);
    ASSERT_EQ(icons->large.size(), QSize(32, 32));
    ASSERT_EQ(icons->small.size(), QSize(16, 16));
    // 32 bits with alpha, stored bottom-up.
    EXPECT_EQ(qAlpha(icons->large.pixel(0, 0)), 0);
    EXPECT_EQ(icons->large.pixel(1, 0), kRed);
    EXPECT_EQ(icons->large.pixel(31, 15), kRed);
    EXPECT_EQ(icons->large.pixel(0, 16), kBlue);
    EXPECT_EQ(icons->large.pixel(31, 31), kBlue);
    // 16 colours, the mask hiding the right-hand column.
    EXPECT_EQ(icons->small.pixel(0, 0), kGreen);
    EXPECT_EQ(icons->small.pixel(14, 15), kGreen);
    EXPECT_EQ(qAlpha(icons->small.pixel(15, 0)), 0);
    EXPECT_EQ(qAlpha(icons->small.pixel(15, 15)), 0);
}

TEST(PeIcons, NoIconOrDamagedFilesGiveNothing) {
    const std::string iconic = Fixture("iconic64.exe");
    EXPECT_EQ(PeFileIcons(Fixture("english64.exe")), std::nullopt); // no icon group
    EXPECT_EQ(PeFileIcons(""), std::nullopt);
    EXPECT_EQ(PeFileIcons("MZ"), std::nullopt);
    for (const std::size_t cut :
         {std::size_t{64}, std::size_t{1024}, iconic.size() / 2, iconic.size() - 512}) {
        SCOPED_TRACE(cut);
        const auto icons = PeFileIcons(std::string_view(iconic).substr(0, cut));
        if (icons) { // a cut that leaves the icons whole still reads them whole
            EXPECT_EQ(icons->large.size(), QSize(32, 32));
            EXPECT_EQ(icons->small.size(), QSize(16, 16));
        }
    }
}

// A 2x2 bitmap of 8 bits with a two-colour palette, its header fields at their offsets.
std::string Bitmap8(std::uint32_t width, std::uint32_t height, std::uint16_t bits, std::uint32_t colours,
                    std::size_t keep = std::string::npos) {
    std::string dib(40, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(dib.data() + at, &v, 4); };
    const auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(dib.data() + at, &v, 2); };
    put32(0, 40);
    put32(4, width);
    put32(8, height * 2);
    put16(12, 1);
    put16(14, bits);
    put32(32, colours);
    dib += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8); // red, blue
    dib += std::string("\x00\x01\x00\x00\x01\x00\x00\x00", 8); // rows of 4 bytes: bottom, top
    dib += std::string("\x40\x00\x00\x00\x00\x00\x00\x00", 8); // mask: bottom row's right pixel hidden
    return dib.substr(0, keep);
}

TEST(PeIcons, BitmapHeadersAreChecked) {
    const QImage image = DecodeIconImage(Bitmap8(2, 2, 8, 2));
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), 0xFF0000FFu); // top row: index 1 then 0
    EXPECT_EQ(image.pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(0, 1), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);

    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"no width", Bitmap8(0, 2, 8, 2)},
        {"too wide", Bitmap8(100000, 2, 8, 2)},
        {"negative height", Bitmap8(2, 0x80000000u, 8, 2)},
        {"odd bit count", Bitmap8(2, 2, 7, 2)},
        {"palette larger than the bits allow", Bitmap8(2, 2, 1, 3)},
        {"palette past the end", Bitmap8(2, 2, 8, 200)},
        {"rows cut", Bitmap8(2, 2, 8, 2, 52)},
        {"mask cut", Bitmap8(2, 2, 8, 2, 60)},
        {"header cut", Bitmap8(2, 2, 8, 2, 20)},
        {"PNG signature only", std::string("\x89PNG\r\n\x1a\n", 8)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(DecodeIconImage(c.bytes).isNull());
    }
}

TEST(PeIcons, ShellGivesTheExecutablesOwnIcon) {
    HostShell shell;
    const auto icons = shell.SHGetFileInfo(QUENVARY_FIXTURES_DIR "/pe/iconic64.exe");
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->large.pixel(1, 0), kRed);
    EXPECT_EQ(icons->small.pixel(0, 0), kGreen);
}

} // namespace
} // namespace quenvary::platform::host
