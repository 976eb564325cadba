// SPDX-License-Identifier: GPL-3.0-or-later
// File calls on a mount whose server stopped answering: a real FUSE mount (bindfs) whose daemon
// is stopped with SIGSTOP, as happens to a dead network share or a suspended AppImage.
#include "platform/host/BoundedCall.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostShell.h"
#include "platform/host/HostProcesses.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace quenvary::platform::host;
using quenvary::testing::TempFolder;

namespace {

std::string Fixture(const std::string& name) {
    return std::string(QUENVARY_FIXTURES_DIR) + "/pe/" + name;
}

bool Mounted(const std::string& point) {
    return MountPointOf(point + "/x") == point;
}

// A bindfs mirror of a scratch folder, its daemon in the foreground as this test's child.
class FuseMirror {
public:
    FuseMirror() {
        std::filesystem::create_directory(source);
        std::filesystem::create_directory(point);
        std::filesystem::copy_file(Fixture("english64.exe"), source + "/english64.exe");
        std::ofstream(source + "/untouched.exe") << "MZ never looked at through the mount";
        const char* argv[] = {"bindfs", "-f", source.c_str(), point.c_str(), nullptr};
        if (::posix_spawnp(&daemon_, "bindfs", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            daemon_ = 0;
            return;
        }
        for (int i = 0; i < 200 && !Mounted(point); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~FuseMirror() {
        if (daemon_ <= 0)
            return;
        ::kill(daemon_, SIGCONT);
        ::umount2(point.c_str(), MNT_DETACH);
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
    }
    bool ready() const { return daemon_ > 0 && Mounted(point); }
    void Stop() { ::kill(daemon_, SIGSTOP); }
    void Continue() { ::kill(daemon_, SIGCONT); }

    TempFolder temp{"quenvary-fuse"};
    const std::string source = temp / "source";
    const std::string point = temp / "mount";

private:
    pid_t daemon_ = 0;
};

} // namespace

TEST(StuckMount, CallsOnAStoppedMountGiveUpAfterTheLimitOnceAndThenAtOnce) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "this machine has no /dev/fuse: FUSE mounts cannot be made here";
    FuseMirror fuse;
    ASSERT_TRUE(fuse.ready()) << "bindfs did not mount (scripts/setup.sh installs bindfs and fuse3)";

    auto mounts = std::make_shared<StuckMounts>();
    HostFiles files(mounts);
    files.SetAnswerLimit(std::chrono::milliseconds(300));
    HostShell shell({}, mounts);
    const std::string program = fuse.point + "/english64.exe";
    const std::string untouched = fuse.point + "/untouched.exe";
    ASSERT_EQ(files.GetFileSize(program), std::filesystem::file_size(Fixture("english64.exe")));
    ASSERT_EQ(files.ReadFileRange(program, 0, 2), std::optional<std::string>("MZ"));
    EXPECT_TRUE(files.Answers(untouched));

    fuse.Stop();
    // A name the kernel has not looked up yet must be asked of the stopped daemon.
    EXPECT_EQ(files.GetFileSize(untouched), std::nullopt);
    EXPECT_FALSE(files.Answers(untouched));
    EXPECT_FALSE(files.Answers(program)) << "the whole mount counts as not answering";
    EXPECT_TRUE(files.Answers(Fixture("english64.exe"))) << "other mounts still answer";
    EXPECT_TRUE(files.GetFileSize(Fixture("english64.exe")));

    // Every later call on the mount fails without starting its work.
    auto ran = std::make_shared<bool>(false);
    const auto answer = RunBounded<bool>(mounts, untouched, std::chrono::minutes(1), [ran] {
        *ran = true;
        return true;
    });
    EXPECT_FALSE(answer);
    EXPECT_FALSE(*ran);
    EXPECT_EQ(files.ReadFileRange(untouched, 0, 2), std::nullopt);
    EXPECT_EQ(files.ReadFileBytes(untouched, 100), std::nullopt);
    EXPECT_EQ(files.FindInstalledPackage(untouched), std::nullopt);
    EXPECT_EQ(shell.SHGetFileInfo(untouched), std::nullopt);

    // Once the daemon goes on, the call asleep returns and the mount answers again.
    fuse.Continue();
    for (int i = 0; i < 200 && !files.Answers(untouched); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(files.Answers(untouched));
    EXPECT_TRUE(files.GetFileSize(untouched));
}

TEST(StuckMount, TheKeptMountTableFollowsMountsMadeAndRemoved) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "this machine has no /dev/fuse: FUSE mounts cannot be made here";
    StuckMounts mounts;
    ASSERT_EQ(mounts.MountOf("/"), "/"); // the table is read here, before the mount
    std::string point;
    {
        FuseMirror fuse;
        ASSERT_TRUE(fuse.ready()) << "bindfs did not mount (scripts/setup.sh installs bindfs and fuse3)";
        point = fuse.point;
        EXPECT_EQ(mounts.MountOf(point + "/english64.exe"), point) << "a mount made after the table was read";
        // A path as a user types it, relative to the working folder.
        const std::string relative = std::filesystem::relative(point + "/english64.exe").string();
        ASSERT_NE(relative.front(), '/');
        EXPECT_EQ(mounts.MountOf(relative), point) << relative;
        EXPECT_EQ(MountPointOf(relative), point) << relative;
    }
    EXPECT_NE(mounts.MountOf(point + "/english64.exe"), point) << "a mount since removed";
}

TEST(StuckMount, MountPointsComeFromMountinfoWithTheirEscapes) {
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:25 / /mnt/my\\040share rw - fuse.bindfs src rw\n"
        "31 22 0:26 / /mnt/back\\134slash rw - fuse.bindfs src rw\n"
        "32 22 0:27 / /mnt/a rw - tmpfs tmpfs rw\n"
        "33 32 0:28 / /mnt/a/b rw - tmpfs tmpfs rw\n"
        "34 22 0:29 / relative rw - tmpfs tmpfs rw\n"
        "short line\n";
    const struct {
        const char* path;
        const char* mount;
    } cases[] = {
        {"/mnt/my share/prog", "/mnt/my share"},
        {"/mnt/my\\040share/prog", "/"}, // the escape is the table's, not the path's
        {"/mnt/back\\slash/x", "/mnt/back\\slash"},
        {"/mnt/a/b/c", "/mnt/a/b"},     // the longest mount point wins
        {"/mnt/a/bc", "/mnt/a"},        // a whole name, not a prefix of one
        {"/mnt/a", "/mnt/a"},
        {"/usr/bin/bash", "/"},
        {"relative/x", "/"},
        // Names the kernel walks: "." and ".." by their names, repeated slashes as one.
        {"/mnt/a/b/../c", "/mnt/a"},
        {"/mnt/a/./b/c", "/mnt/a/b"},
        {"/mnt//a///b/c", "/mnt/a/b"},
        {"/mnt/a/b/../../a/b/x", "/mnt/a/b"},
        {"/mnt/a/b/..", "/mnt/a"},
        {"/../../mnt/a/b", "/mnt/a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MountPointIn(mountinfo, c.path), c.mount) << c.path;
    EXPECT_EQ(MountPointIn("", "/x"), "/");
}

TEST(HostFileRange, GivesTheBytesAskedForUpToTheFilesEnd) {
    TempFolder temp("quenvary-range");
    const std::string file = temp / "ten";
    std::ofstream(file) << "0123456789";
    const std::string fifo = temp / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    HostFiles files;
    const struct {
        std::string path;
        std::uint64_t offset;
        std::size_t length;
        std::optional<std::string> bytes;
    } cases[] = {
        {file, 0, 4, "0123"},
        {file, 6, 100, "6789"}, // cut at the end
        {file, 10, 4, ""},
        {file, 1u << 30, 4, ""},
        {fifo, 0, 4, std::nullopt}, // never waits for a writer
        {temp.str(), 0, 4, std::nullopt},
        {temp / "missing", 0, 4, std::nullopt},
        {"", 0, 4, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.ReadFileRange(c.path, c.offset, c.length), c.bytes) << c.path << " at " << c.offset;
}

TEST(HostProcessOwner, NamesTheAccountThatOwnsAProcess) {
    HostProcesses processes;
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(processes.ProcessOwnerName(1), std::optional<std::string>("root"));
    EXPECT_EQ(processes.ProcessOwnerName(static_cast<std::uint32_t>(::getpid())), std::optional<std::string>(me->pw_name));
    EXPECT_EQ(processes.ProcessOwnerName(0), std::nullopt);
    EXPECT_EQ(processes.ProcessOwnerName(0x7FFFFFF0u), std::nullopt) << "no such process";
}
