// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestMachine.h"

#include <gtest/gtest.h>

using quenvary::platform::SimPlatform;

// Reads files listed in a JSON fixture, as base64 or plain text, back through ReadFileBytes and
// compares the exact bytes. Paths match without regard to case or slash direction, and whatever
// cannot be read gives an empty optional.
TEST(SimReadFileBytes, ListedFilesGiveTheirExactBytesAsWindowsFindsThem) {
    // "UklGRgAB/w==" is the bytes R I F F 00 01 FF.
    auto sim = simtest::Machine(simtest::Processes(1), R"("files": {
        "C:\\Program Files\\Quenvary\\Search.avi": {"base64": "UklGRgAB/w=="},
        "C:\\WINDOWS\\win.ini": "[fonts]\r\n"})");
    auto& files = sim->files();
    // The explicit length keeps the zero byte; without it the string would end after RIFF.
    const std::string avi("RIFF\0\x01\xff", 7);
    const struct {
        const char* path;
        // The limit is inclusive: the seven bytes are returned at 7, while at 6 nothing is
        // returned rather than the first six.
        std::size_t limit;
        std::optional<std::string> bytes;
        const char* why;
    } cases[] = {
        {"C:\\Program Files\\Quenvary\\Search.avi", 100, avi, "binary bytes"},
        {"c:/program files/QUENVARY/search.AVI", 100, avi, "either case and slash"},
        {"C:\\Program Files\\Quenvary\\Search.avi", 7, avi, "exactly at the limit"},
        {"C:\\Program Files\\Quenvary\\Search.avi", 6, std::nullopt, "over the limit"},
        {"C:\\WINDOWS\\win.ini", 100, std::string("[fonts]\r\n"), "a text file"},
        {"C:\\Program Files\\Quenvary", 100, std::nullopt, "a folder holding a file"},
        {"C:\\Program Files\\Quenvary\\Vadariza.chm", 100, std::nullopt, "not listed"},
        {"", 100, std::nullopt, "no name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.ReadFileBytes(c.path, c.limit), c.bytes) << c.why;
}
