// SPDX-License-Identifier: GPL-3.0-or-later
// File calls on a mount whose server stopped answering: a real FUSE mount (bindfs) whose daemon
// is stopped with SIGSTOP, as happens to a dead network share or a suspended AppImage.
#include "platform/host/BoundedCall.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostProcesses.h"
#include "platform/host/HostShell.h"
#include "platform/host/MadeUpDpkg.h"
#include "support/StoppableMount.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace quenvary::platform::host;
using quenvary::testing::MountRescue;
using quenvary::testing::StoppableMount;
using quenvary::testing::TempFolder;

namespace {

std::string Fixture(const std::string& name) {
    return std::string(QUENVARY_FIXTURES_DIR) + "/pe/" + name;
}

// A bindfs mirror of a scratch folder holding a program and a file never looked at through the
// mount, so the kernel must ask the daemon for it.
class FuseMirror {
public:
    FuseMirror() {
        std::filesystem::copy_file(Fixture("english64.exe"), source + "/english64.exe");
        std::ofstream(source + "/untouched.exe") << "MZ never looked at through the mount";
        std::ofstream(source + "/second.exe") << "MZ nor this";
    }
    bool ready() const { return mount_.ready(); }
    void Stop() { mount_.Stop(); }
    void Continue() { mount_.Continue(); }
    const StoppableMount& mount() const { return mount_; }

    TempFolder temp{"quenvary-fuse"};
    const std::string source = Made(temp / "source");
    const std::string point = Made(temp / "mount");

private:
    static std::string Made(const std::string& folder) {
        std::filesystem::create_directory(folder);
        return folder;
    }
    StoppableMount mount_{source, point};
};

} // namespace

TEST(StuckMount, CallsOnAStoppedMountGiveUpAfterTheLimitOnceAndThenAtOnce) {
    if (const std::string missing = StoppableMount::Missing(); !missing.empty())
        GTEST_SKIP() << missing;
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

// Work that looks at a file and says whether it ran.
std::function<bool()> StatWork(const std::string& path, std::shared_ptr<std::atomic<bool>> ran) {
    return [path, ran] {
        *ran = true;
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    };
}

// As ~/.wine leading into a network mount: the name lies on one mount, the file on another.
TEST(StuckMount, AFileReachedThroughALinkCountsOnTheMountItLiesOn) {
    if (const std::string missing = StoppableMount::Missing(); !missing.empty())
        GTEST_SKIP() << missing;
    FuseMirror fuse;
    ASSERT_TRUE(fuse.ready()) << "bindfs did not mount (scripts/setup.sh installs bindfs and fuse3)";
    const TempFolder home("quenvary-home");
    const std::string link = home / "wine";
    std::filesystem::create_directory_symlink(fuse.point, link);
    const std::string own = home / "own.txt";
    std::ofstream(own) << "on the mount that holds the link";

    auto mounts = std::make_shared<StuckMounts>();
    HostFiles files(mounts);
    files.SetAnswerLimit(std::chrono::milliseconds(300));
    ASSERT_NE(mounts->MountOf(link + "/untouched.exe"), fuse.point)
        << "the link's name lies on another mount";

    fuse.Stop();
    EXPECT_EQ(files.GetFileSize(link + "/untouched.exe"), std::nullopt);
    EXPECT_EQ(files.GetFileSize(own), std::filesystem::file_size(own))
        << "the link's own mount still answers";
    EXPECT_TRUE(files.Answers(own));
    EXPECT_FALSE(files.Answers(fuse.point + "/english64.exe"));

    // Later work on the stopped mount fails at once by any name, before it starts.
    for (const std::string& path :
         {link + "/untouched.exe", link + "/second.exe", fuse.point + "/second.exe"}) {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        EXPECT_EQ(RunBounded<bool>(mounts, path, std::chrono::seconds(1), StatWork(path, ran)), std::nullopt)
            << path;
        EXPECT_FALSE(*ran) << path;
    }

    fuse.Continue();
    for (int i = 0; i < 200 && !files.Answers(fuse.point + "/english64.exe"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(files.GetFileSize(link + "/untouched.exe"));
}

// Calls that come while the first call on a stopped mount still waits for its answer leave no
// thread of their own asleep there; they end when the first call gives up.
TEST(StuckMount, ASecondCallWhileTheFirstStillWaitsStartsNoWorkOfItsOwn) {
    if (const std::string missing = StoppableMount::Missing(); !missing.empty())
        GTEST_SKIP() << missing;
    FuseMirror fuse;
    ASSERT_TRUE(fuse.ready()) << "bindfs did not mount (scripts/setup.sh installs bindfs and fuse3)";
    auto mounts = std::make_shared<StuckMounts>();
    fuse.Stop();

    auto firstRan = std::make_shared<std::atomic<bool>>(false);
    const std::string untouched = fuse.point + "/untouched.exe";
    auto first = std::async(std::launch::async, [&] {
        return RunBounded<bool>(mounts, untouched, std::chrono::milliseconds(1500),
                                StatWork(untouched, firstRan));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // its thread is asleep on the mount by now

    auto secondRan = std::make_shared<std::atomic<bool>>(false);
    const std::string second = fuse.point + "/second.exe";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunBounded<bool>(mounts, second, std::chrono::seconds(6), StatWork(second, secondRan)),
              std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(*secondRan) << "a second thread went to sleep on the stopped mount";
    EXPECT_LT(waited, std::chrono::seconds(4)) << "the second call waited out its own limit";
    EXPECT_EQ(first.get(), std::nullopt);
}

// A run of items, each a step on a key of its own, where one item's step lies on a stopped mount:
// only that item goes unanswered and only the mount's key is stuck; the items after it are read.
TEST(StuckMount, ARunOfItemsLeavesOnlyTheItemAsleepOnAStoppedMountUnanswered) {
    if (const std::string missing = StoppableMount::Missing(); !missing.empty())
        GTEST_SKIP() << missing;
    FuseMirror fuse;
    ASSERT_TRUE(fuse.ready()) << "bindfs did not mount (scripts/setup.sh installs bindfs and fuse3)";
    auto mounts = std::make_shared<StuckMounts>();
    const std::string fuseKey = mounts->DeviceOf(fuse.point + "/untouched.exe");
    const std::vector<std::pair<std::string, std::string>> items = {
        {"one", Fixture("english64.exe")},
        {fuseKey, fuse.point + "/untouched.exe"},
        {"three", Fixture("english64.exe")},
        {fuseKey, fuse.point + "/second.exe"}, // refused at once: its key is stuck by then
        {"five", Fixture("english64.exe")},
    };
    const auto run = [&] {
        return RunBoundedEach<int>(mounts, items.size(), std::chrono::milliseconds(400),
                                   [items](std::size_t at, const BoundedStep& step) {
                                       int found = -1; // did not run
                                       step(items[at].first, [&] {
                                           struct stat st {};
                                           found = ::stat(items[at].second.c_str(), &st) == 0;
                                       });
                                       return found;
                                   });
    };
    fuse.Stop();
    const MountRescue rescue(fuse.mount(), std::chrono::seconds(5));
    const auto started = std::chrono::steady_clock::now();
    const auto answers = run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    const std::vector<std::optional<int>> expected = {1, std::nullopt, 1, -1, 1};
    EXPECT_EQ(answers, expected);
    EXPECT_TRUE(mounts->IsStuck(fuseKey));
    for (const char* key : {"one", "three", "five"})
        EXPECT_FALSE(mounts->IsStuck(key)) << key;
    EXPECT_FALSE(rescue.used()) << "the run waited for the stopped mount";

    // Once the daemon goes on, the item asleep returns, its key is let go and every item is read.
    fuse.Continue();
    for (int i = 0; i < 200 && mounts->IsStuck(fuseKey); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(mounts->IsStuck(fuseKey));
    EXPECT_EQ(run(), (std::vector<std::optional<int>>{1, 1, 1, 1, 1}));
}

// The limit is each item's from its start, not the whole run's: a run longer than the limit,
// where every item answers within it, gets every answer and leaves no key stuck. Each item
// takes a tenth of the limit, so a loaded machine has room to be late.
TEST(StuckMount, EachItemOfARunHasTheLimitToItself) {
    auto mounts = std::make_shared<StuckMounts>();
    constexpr std::size_t kItems = 12;
    const auto answers = RunBoundedEach<std::size_t>(
        mounts, kItems, std::chrono::milliseconds(1000), [](std::size_t at, const BoundedStep& step) {
            std::size_t answer = kItems; // did not run
            step("item " + std::to_string(at), [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                answer = at;
            });
            return answer;
        });
    ASSERT_EQ(answers.size(), kItems);
    for (std::size_t at = 0; at < kItems; ++at) {
        EXPECT_EQ(answers[at], std::optional(at)) << at;
        EXPECT_FALSE(mounts->IsStuck("item " + std::to_string(at))) << at;
    }
    EXPECT_TRUE(
        RunBoundedEach<int>(mounts, 0, std::chrono::milliseconds(150), [](std::size_t, const BoundedStep&) {
            return 0;
        }).empty());
}

// The user's cache folder on a mount that stopped answering: the package lookup sleeps on the
// cache file with the index in hand.
class PackageCacheOnAStoppedMount : public quenvary::hosttest::MadeUpDatabase {};

TEST_F(PackageCacheOnAStoppedMount, TheLookupAsleepHoldsNeitherTheIndexsLettingGoNorOtherLookups) {
    if (const std::string missing = StoppableMount::Missing(); !missing.empty())
        GTEST_SKIP() << missing;
    FuseMirror fuse;
    ASSERT_TRUE(fuse.ready()) << "bindfs did not mount (scripts/setup.sh installs bindfs and fuse3)";
    auto places = this->places();
    places.cache = fuse.point + "/quenvary/package-index";
    HostFiles files(places);
    files.SetAnswerLimit(std::chrono::seconds(1));
    const std::string tool = root() + "/usr/bin/tool";

    fuse.Stop();
    const MountRescue rescue(fuse.mount(), std::chrono::seconds(5));
    auto lookup = std::async(std::launch::async, [&] { return files.FindInstalledPackage(tool); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // asleep on the cache file by now
    const auto letting = std::chrono::steady_clock::now();
    files.ForgetPackageIndex();
    EXPECT_LT(std::chrono::steady_clock::now() - letting, std::chrono::seconds(1))
        << "letting the index go waited for the lookup";
    EXPECT_EQ(lookup.get(), std::nullopt) << "the lookup gave up at its limit";
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(files.FindInstalledPackage(tool), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500))
        << "a lookup behind the one asleep did not fail at once";
    EXPECT_FALSE(rescue.used()) << "something waited for the stopped mount until it was let go";

    // The mount answers again: the lookup asleep ends and the next one finds the package.
    fuse.Continue();
    std::optional<quenvary::platform::InstalledPackage> found;
    for (int i = 0; i < 200 && !found; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        found = files.FindInstalledPackage(tool);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "tool");
}

TEST(StuckMount, TheKeptMountTableFollowsMountsMadeAndRemoved) {
    if (const std::string missing = StoppableMount::Missing(); !missing.empty())
        GTEST_SKIP() << missing;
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
    const std::string mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                  "30 22 0:25 / /mnt/my\\040share rw - fuse.bindfs src rw\n"
                                  "31 22 0:26 / /mnt/back\\134slash rw - fuse.bindfs src rw\n"
                                  "32 22 0:27 / /mnt/a rw - tmpfs tmpfs rw\n"
                                  "33 32 0:28 / /mnt/a/b rw - tmpfs tmpfs rw\n"
                                  "34 22 0:29 / relative rw - tmpfs tmpfs rw\n"
                                  "35 22 0:30 / /mnt/over rw - tmpfs tmpfs rw\n"
                                  "36 35 0:31 / /mnt/over rw - tmpfs tmpfs rw\n"
                                  "short line\n";
    const struct {
        const char* path;
        const char* mount;
        const char* device;
    } cases[] = {
        {"/mnt/my share/prog", "/mnt/my share", "0:25"},
        {"/mnt/my\\040share/prog", "/", "8:1"}, // the escape is the table's, not the path's
        {"/mnt/back\\slash/x", "/mnt/back\\slash", "0:26"},
        {"/mnt/a/b/c", "/mnt/a/b", "0:28"}, // the longest mount point wins
        {"/mnt/a/bc", "/mnt/a", "0:27"},    // a whole name, not a prefix of one
        {"/mnt/a", "/mnt/a", "0:27"},
        {"/mnt/over/x", "/mnt/over", "0:31"}, // a later mount on the same point hides the first
        {"/usr/bin/bash", "/", "8:1"},
        {"relative/x", "/", ""},
        // Names the kernel walks: "." and ".." by their names, repeated slashes as one.
        {"/mnt/a/b/../c", "/mnt/a", "0:27"},
        {"/mnt/a/./b/c", "/mnt/a/b", "0:28"},
        {"/mnt//a///b/c", "/mnt/a/b", "0:28"},
        {"/mnt/a/b/../../a/b/x", "/mnt/a/b", "0:28"},
        {"/mnt/a/b/..", "/mnt/a", "0:27"},
        {"/../../mnt/a/b", "/mnt/a/b", "0:28"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MountPointIn(mountinfo, c.path), c.mount) << c.path;
        EXPECT_EQ(MountDeviceIn(mountinfo, c.path), c.device) << c.path;
    }
    EXPECT_EQ(MountPointIn("", "/x"), "/");
    EXPECT_EQ(MountDeviceIn("", "/x"), "") << "no table, no device";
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
