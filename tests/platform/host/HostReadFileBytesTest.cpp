// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads on the Linux host: exact bytes, or nothing, never a cut copy or a wait.
#include "platform/host/HostFiles.h"

#include "platform/host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace quenvary::platform::host;
using quenvary::hosttest::ScratchFolder;
using quenvary::hosttest::WriteWhole;

// Sets out a plain file, an empty one, a link, a folder and a FIFO, then reads them through a
// table of paths and limits.
TEST(HostReadFileBytes, GivesTheExactBytesUpToTheLimitAndNothingElse) {
    ScratchFolder folder;
    HostFiles files;
    // The explicit length keeps the bytes after the NUL; built from the literal alone, the string
    // would end after "RIFF". The limits 13 and 12 below are measured against these 13 bytes.
    const std::string binary("RIFF\0\xff\r\n\x1a tail", 13);
    WriteWhole(folder / "Search.avi", binary);
    WriteWhole(folder / "empty", "");
    std::filesystem::create_symlink(folder / "Search.avi", folder / "link.avi");
    std::filesystem::create_directory(folder / "sub");
    // A plain blocking open of a FIFO waits for a writer, so a reader that did that would hang
    // here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

    const struct {
        std::string path;
        std::size_t limit;
        // No value means the read was refused, which is different from the empty string an empty
        // file gives.
        std::optional<std::string> bytes;
        const char* why;
    } cases[] = {
        {folder / "Search.avi", 1 << 20, binary, "a file with NUL and control bytes"},
        {folder / "Search.avi", 13, binary, "exactly at the limit"},
        {folder / "Search.avi", 12, std::nullopt, "one byte over the limit: no cut copy"},
        {folder / "link.avi", 100, binary, "through a link"},
        {folder / "empty", 100, std::string(), "an empty file"},
        {folder / "missing.avi", 100, std::nullopt, "no such file"},
        {folder / "sub", 100, std::nullopt, "a folder"},
        {folder / "pipe", 100, std::nullopt, "a FIFO with no writer is refused at once"},
        {"", 100, std::nullopt, "no name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.ReadFileBytes(c.path, c.limit), c.bytes) << c.why;
}
