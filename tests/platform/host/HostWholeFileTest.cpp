// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file saves on the Linux host: the old file survives every failed save.
#include "platform/host/HostFiles.h"

#include "platform/host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace quenvary::platform::host;
using quenvary::hosttest::ReadWhole;
using quenvary::hosttest::ScratchFolder;
using quenvary::hosttest::WriteWhole;

namespace {

// Counts a folder's direct entries, hidden names included, so a temporary file left by a save
// shows up as one too many whatever it is called.
std::size_t EntriesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(HostWriteWholeFile, CreatesOrReplacesTheWholeContentKeepingPermissions) {
    ScratchFolder folder;
    HostFiles files;
    const std::string log = folder / "scan log.txt";

    // The umask belongs to the whole process, so it is changed for this one save only. Under 022 a
    // file created with mode 0666 comes out as 0644, so the 0600 expected below has to come from
    // the save itself.
    const mode_t oldMask = ::umask(022); // what most sessions have
    ASSERT_TRUE(files.WriteWholeFile(log, "new\r\n"));
    ::umask(oldMask);
    EXPECT_EQ(ReadWhole(log), "new\r\n");
    struct stat made {};
    ASSERT_EQ(::stat(log.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0600u) << "a new log is the user's alone";

    // The old text is longer than the new, so writing over it without cutting it off would leave a
    // tail behind. Mode 0640 differs from the 0600 of a new log, which shows that the old file's
    // mode is carried over.
    WriteWhole(log, "an older and much longer log\r\n");
    ::chmod(log.c_str(), 0640);
    ASSERT_TRUE(files.WriteWholeFile(log, "short\r\n"));
    EXPECT_EQ(ReadWhole(log), "short\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(folder.str()), 1u) << "a temporary file was left behind";
}

TEST(HostWriteWholeFile, ALinkInTheLogsPlaceIsNeitherFollowedNorReplaced) {
    ScratchFolder folder;
    HostFiles files;
    const std::string target = folder / "target.txt";
    const std::string link = folder / "link.txt";
    WriteWhole(target, "old");
    std::filesystem::create_symlink(target, link);
    // A link to nothing is the harder case: a check that follows links finds no file there, and a
    // plain create would make nowhere.txt through the link.
    std::filesystem::create_symlink(folder / "nowhere.txt", folder / "dangling.txt");

    EXPECT_FALSE(files.WriteWholeFile(link, "new"));
    EXPECT_FALSE(files.WriteWholeFile(folder / "dangling.txt", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWhole(target), "old");
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.txt"));
    // The three entries are the target and the two links.
    EXPECT_EQ(EntriesIn(folder.str()), 3u);
}

TEST(HostWriteWholeFile, AFailedSaveChangesNothing) {
    ScratchFolder folder;
    HostFiles files;
    const std::string old = folder / "old.txt";
    WriteWhole(old, "the old log");
    std::filesystem::create_directory(folder / "sub");

    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {old + "/scan.txt", "a folder on the path is a file"},
        {folder / "sub", "a folder"},
        {folder / "missing/scan.txt", "no such folder"},
        {"", "no name"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(files.WriteWholeFile(c.path, "new content")) << c.why;
        EXPECT_EQ(ReadWhole(old), "the old log") << c.why;
        // Only old.txt and sub may be there; a temporary file made before the save failed would be
        // a third.
        EXPECT_EQ(EntriesIn(folder.str()), 2u) << c.why;
        EXPECT_TRUE(std::filesystem::is_directory(folder / "sub")) << c.why;
    }
}
