// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/WindowsNaming.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace quenvary::process;
using quenvary::platform::DllVersionInfo;
using quenvary::platform::OsVersionInfo;

// Pins the display names and version texts made from Windows version numbers, with one table of
// inputs and exact results per function. WinNameFor goes by major and minor alone, while OsNameFor
// also weighs platform and build. They differ for the same version: 4.10 is Windows ME in the
// first and a Windows 98 name in the second, so one can't replace the other. Most names end in a
// space that belongs to the result.
TEST(WindowsNaming, WinNameByMajorAndMinor) {
    const struct {
        std::uint32_t major, minor;
        const char* name;
    } cases[] = {
        {3, 5, "Windows NT "},
        {3, 51, "Windows "},
        {4, 0, "Windows NT "},
        {4, 1, "Windows 98 "},
        {4, 10, "Windows ME "},
        {4, 90, "Windows ME "},
        {5, 0, "Windows 2000 "},
        {5, 1, "Windows XP "},
        {5, 2, "Windows 2000 "},
        {6, 0, "Windows Unknown Version"},
        {0, 0, "Windows Unknown Version"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinNameFor(c.major, c.minor), c.name) << c.major << "." << c.minor;
}

TEST(WindowsNaming, OsNameByPlatformVersionAndBuild) {
    // An empty name and "Windows Unknown Version" are different results: platform 2 gives the
    // first for 5.2 and the second for 6.0. The build 67766222 is 0x040A07CE, with 4 and 10 in its
    // upper bytes and 1998 in its low word. Masked to that word it would be "Windows 98 ";
    // compared whole it lies above 2183 and gives SE.
    const struct {
        std::uint32_t platform, major, minor, build;
        const char* name;
    } cases[] = {
        // NT family
        {2, 3, 51, 1057, "Windows NT 3.51 "},
        {2, 4, 0, 1381, "Windows NT 4 "},
        {2, 5, 0, 2195, "Windows 2000 "},
        {2, 5, 1, 2600, "Windows XP "},
        {2, 5, 2, 3790, ""},
        {2, 6, 0, 6000, "Windows Unknown Version"},
        // Windows 95, each edge of the build ranges
        {1, 3, 0, 950, "Windows Unknown Version"},
        {1, 4, 0, 949, ""},
        {1, 4, 0, 950, "Windows 95 "},
        {1, 4, 0, 951, "Windows 95 SP1 "},
        {1, 4, 0, 1079, "Windows 95 SP1 "},
        {1, 4, 0, 1080, ""},
        {1, 4, 1, 1080, ""},
        {1, 4, 1, 1081, "Windows 95 SR2 "},
        {1, 4, 9, 1111, "Windows 95 SR2 "},
        // Windows 98 and ME
        {1, 4, 10, 1997, ""},
        {1, 4, 10, 1998, "Windows 98 "},
        {1, 4, 10, 1999, "Windows 98 SP1 "},
        {1, 4, 10, 2182, "Windows 98 SP1 "},
        {1, 4, 10, 2183, "Windows 98 SE "},
        {1, 4, 10, 67766222, "Windows 98 SE "}, // the whole 32-bit build field is compared
        {1, 4, 90, 3000, "Windows ME "},
        {1, 4, 11, 2222, ""},
        // neither family
        {0, 5, 1, 2600, ""},
        {3, 5, 1, 2600, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsNameFor(c.platform, c.major, c.minor, c.build), c.name)
            << "platform " << c.platform << " " << c.major << "." << c.minor << " build " << c.build;
}

TEST(WindowsNaming, ProcessorNames) {
    // Types match by exact number, and one without an entry gives "(unknown)", not an empty text.
    const struct {
        std::uint32_t type;
        const char* name;
    } cases[] = {
        {386, "Intel 386"},         {486, "Intel 486"},  {586, "Intel Pentium"}, {4000, "MIPS R4000"},
        {21064, "DEC Alpha 21064"}, {8664, "(unknown)"}, {0, "(unknown)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpuNameFor(c.type), c.name) << c.type;
}

TEST(WindowsNaming, VersionTextsJoinNameAndNumbers) {
    EXPECT_EQ(WinVersionText(5, 1, 2600), "5.1 (Build 2600)");
    // The largest 32-bit values must print unsigned; as signed numbers they would show as -1.
    EXPECT_EQ(WinVersionText(4294967295u, 0, 4294967295u), "4294967295.0 (Build 4294967295)");

    // A space is added after the name, so names with their own trailing space show two, the
    // unknown one shows one, and the empty name of 5.2 leaves a leading one. A host name that is
    // set but empty still keeps the tables out.
    const struct {
        OsVersionInfo version;
        const char* text;
    } cases[] = {
        {{5, 1, 2600, 2, {}}, "Windows XP  5.1 Build (2600)"},
        {{5, 2, 3790, 2, {}}, " 5.2 Build (3790)"},
        {{4, 0, 1381, 2, {}}, "Windows NT 4  4.0 Build (1381)"},
        {{6, 0, 6000, 2, {}}, "Windows Unknown Version 6.0 Build (6000)"},
        {{4, 10, 2222, 1, {}}, "Windows 98 SE  4.10 Build (2222)"},
        // The host names itself; the tables are not consulted.
        {{6, 1, 0, 2, "Debian GNU/Linux 12 (bookworm)"}, "Debian GNU/Linux 12 (bookworm)  6.1 Build (0)"},
        {{6, 1, 0, 2, ""}, "  6.1 Build (0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsVersionText(c.version), c.text);

    EXPECT_EQ(IEVersionText(DllVersionInfo{6, 0, 2900, {}}), "Internet Explorer 6.0.2900");
    // With no version found the text still has its full form, with zeros.
    EXPECT_EQ(IEVersionText(std::nullopt), "Internet Explorer 0.0.0");
    EXPECT_EQ(IEVersionText(DllVersionInfo{2, 74, 1, "GLib"}), "GLib 2.74.1");
}
