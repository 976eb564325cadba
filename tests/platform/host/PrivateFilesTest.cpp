// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program writes, on real folders and real links: a link is followed only where nobody
// but this user and root could have made it, the program's own folders are made for the user
// alone, and a file a user named is replaced whole, never through a link.
#include "platform/host/PrivateFiles.h"

#include "HostTestSupport.h"
#include "support/OrdinaryUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvary::platform::host {
namespace {

namespace fs = std::filesystem;
using hosttest::ReadWhole;
using hosttest::ScratchFolder;
using hosttest::WriteWhole;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the process's umask for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// Folders and links of every kind a walk meets, under a scratch folder. Those of another user
// (nobody) are made only by the superuser.
class Ways : public ::testing::Test {
protected:
    ScratchFolder root;
    const std::string real = root / "real";
    const bool superuser = ::geteuid() == 0;

    void SetUp() override {
        fs::create_directory(real);
        fs::create_directory_symlink("real", root / "own-link");
        fs::create_directory_symlink(real, root / "absolute-link");
        fs::create_directory_symlink("loop", root / "loop");
        WriteWhole(root / "file", "x");
        MakeFolder("open", 0777); // anyone may rename in it
        fs::create_directory_symlink("../real", root / "open/lead");
        fs::create_directory(root / "open/sub");
        MakeFolder("sticky", 01777); // as /tmp
        fs::create_directory_symlink("../real", root / "sticky/mine");
        if (superuser) {
            const passwd* nobody = testing::OrdinaryUser();
            ASSERT_NE(nobody, nullptr);
            MakeFolder("nobodys", 0755);
            fs::create_directory_symlink("../real", root / "nobodys/lead");
            ASSERT_EQ(::chown((root / "nobodys").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            fs::create_directory_symlink("../real", root / "sticky/theirs");
            ASSERT_EQ(::lchown((root / "sticky/theirs").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }
    void MakeFolder(const std::string& name, mode_t mode) {
        fs::create_directory(root / name);
        ::chmod((root / name).c_str(), mode);
    }
};

TEST_F(Ways, AWalkFollowsOnlyLinksNobodyElseCouldHaveMade) {
    struct Case {
        std::string path;
        std::optional<std::string> reached; // the folder's path without links; nothing: refused
        bool privateWay;
        std::string why; // part of the reason for a refusal
        bool needsAnotherUser;
    };
    const Case cases[] = {
        {real, real, true, "", false},
        {root / "own-link", real, true, "", false},
        {root / "absolute-link/", real, true, "", false},
        {root / "real/../own-link/./", real, true, "", false},
        {root / "sticky/mine", real, true, "", false},
        {root / "open/sub", root / "open/sub", false, "", false},
        {root / "open/lead", std::nullopt, false, "another user can change, so it is not followed", false},
        {root / "nobodys/lead", std::nullopt, false, "another user can change, so it is not followed", true},
        {root / "sticky/theirs", std::nullopt, false, "another user can change, so it is not followed", true},
        {root / "loop", std::nullopt, false, "Too many levels of symbolic links", false},
        {root / "file/below", std::nullopt, false, "Not a directory", false},
        {root / "missing", std::nullopt, false, "No such file or directory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needsAnotherUser && !superuser)
            continue; // another user's folder can only be made by the superuser
        std::string why;
        const auto folder = WalkToFolder(c.path, MissingFolders::Fail, why);
        ASSERT_EQ(folder.has_value(), c.reached.has_value()) << why;
        if (!folder) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(folder->path, *c.reached);
        EXPECT_EQ(folder->privateWay, c.privateWay);
        struct stat byHandle {
        }, byName{};
        ASSERT_EQ(::fstat(folder->fd.get(), &byHandle), 0);
        ASSERT_EQ(::stat(c.reached->c_str(), &byName), 0);
        EXPECT_EQ(byHandle.st_ino, byName.st_ino) << "the handle holds another folder";
    }
}

TEST_F(Ways, TheProgramsOwnFoldersAreMadeForTheUserAloneAndOnlyOnAPrivateWay) {
    const ScopedUmask permissive(0);
    std::string why;
    ASSERT_TRUE(WalkToFolder(root / "own-link/a/b", MissingFolders::MakePrivate, why)) << why;
    EXPECT_EQ(ModeOf(real + "/a"), 0700u);
    EXPECT_EQ(ModeOf(real + "/a/b"), 0700u);

    // A folder that is there keeps its mode: it may be the user's own choice.
    ::chmod((real + "/a").c_str(), 0755);
    ASSERT_TRUE(WalkToFolder(real + "/a/c", MissingFolders::MakePrivate, why)) << why;
    EXPECT_EQ(ModeOf(real + "/a"), 0755u);
    EXPECT_EQ(ModeOf(real + "/a/c"), 0700u);

    // Where another user could rename a folder on the way, the program keeps nothing of its own.
    for (const std::string& path : {root / "open/made", root / "open/sub/made", root / "open/sub"}) {
        SCOPED_TRACE(path);
        why.clear();
        EXPECT_FALSE(WalkToFolder(path, MissingFolders::MakePrivate, why));
        EXPECT_NE(why.find("can be changed by another user"), std::string::npos) << why;
    }
    EXPECT_FALSE(fs::exists(root / "open/made"));
    EXPECT_FALSE(fs::exists(root / "open/sub/made"));
}

TEST(PrivateFiles, ANamedFileIsReplacedWholeAndNeverThroughALink) {
    ScratchFolder folder;
    const ScopedUmask permissive(0);
    const std::string kept = folder / "kept.txt";
    WriteWhole(kept, "an older and much longer text");
    ::chmod(kept.c_str(), 0640);
    const std::string target = folder / "target.txt";
    WriteWhole(target, "the link's target");
    fs::create_symlink(target, folder / "link.txt");
    fs::create_symlink(folder / "nowhere.txt", folder / "dangling.txt");
    fs::create_directory(folder / "sub");

    const struct {
        std::string path;
        bool written;
        mode_t mode; // of what is at the path afterwards
        std::string why;
    } cases[] = {
        {folder / "new.txt", true, 0600, ""},
        {kept, true, 0640, ""},
        {folder / "link.txt", false, 0777, "symbolic link"},
        {folder / "dangling.txt", false, 0777, "symbolic link"},
        {folder / "sub", false, 0755, "folder"},
        {folder / "missing/new.txt", false, 0, "No such file or directory"},
        {folder / "sub/", false, 0755, "names a folder"},
    };
    ::chmod((folder / "sub").c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(ReplaceNamedFile(c.path, "new", why), c.written) << why;
        EXPECT_EQ(ModeOf(c.path), c.mode);
        if (c.written) {
            EXPECT_EQ(ReadWhole(c.path), "new");
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    EXPECT_EQ(ReadWhole(target), "the link's target");
    EXPECT_FALSE(fs::exists(folder / "nowhere.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 6u) << "a temporary file was left behind";
}

} // namespace
} // namespace quenvary::platform::host
