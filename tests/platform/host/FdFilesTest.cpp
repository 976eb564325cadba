// SPDX-License-Identifier: GPL-3.0-or-later
// Reads of a process's status and stat in one piece: the whole file, however long, and nothing
// of what the buffer held before.
#include "platform/host/FdFiles.h"

#include "platform/host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quenvary::platform::host {
namespace {

// A child that waits, doing nothing, so its status and stat stay the same between two reads;
// with many supplementary groups its status runs to several pages. Killed and reaped at the end.
class WaitingChild {
public:
    explicit WaitingChild(std::size_t groups) {
        std::vector<gid_t> gids;
        for (std::size_t i = 0; i < groups; ++i)
            gids.push_back(static_cast<gid_t>(200000 + i));
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!gids.empty() && ::setgroups(gids.size(), gids.data()) != 0)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        last_ = gids.empty() ? std::string() : std::to_string(gids.back());
    }
    ~WaitingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    std::string Folder() const { return "/proc/" + std::to_string(pid_); }
    // True once the child has its groups and waits.
    bool Settled() const {
        for (int i = 0; i < 500; ++i) {
            const std::string status = hosttest::ReadWhole(Folder() + "/status");
            if (status.find("State:\tS") != std::string::npos && status.find(last_) != std::string::npos)
                return true;
            ::usleep(10000);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    std::string last_;
};

TEST(ReadOnePieceFile, GivesTheWholeFileWhateverItsLengthAndNothingOfTheBufferBefore) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a status of many pages needs the right to set groups";
    WaitingChild small(0);
    WaitingChild large(3000); // "Groups:" alone runs past 20 kB
    ASSERT_TRUE(small.Settled());
    ASSERT_TRUE(large.Settled());

    // One buffer through all the reads, largest first: a later, shorter file must not end
    // in the bytes of an earlier one.
    std::string buffer;
    const struct {
        std::string folder;
        const char* name;
    } cases[] = {
        {large.Folder(), "status"}, {small.Folder(), "status"}, {large.Folder(), "stat"},
        {small.Folder(), "stat"},   {"/proc/1", "stat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + "/" + c.name);
        const UniqueFd folder(::open(c.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder.valid());
        const std::string expected = hosttest::ReadWhole(c.folder + "/" + c.name);
        ASSERT_FALSE(expected.empty());
        const auto read = ReadOnePieceFileInto(folder.get(), c.name, 1 << 20, buffer);
        ASSERT_TRUE(read.has_value());
        if (c.folder == "/proc/1") {
            // init may run meanwhile: its figures change, but the line is whole.
            EXPECT_EQ(read->substr(0, read->find(')')), expected.substr(0, expected.find(')')));
            EXPECT_EQ(read->back(), '\n');
        } else {
            // Sizes first: a status of many pages makes an unreadable message.
            EXPECT_EQ(read->size(), expected.size());
            EXPECT_TRUE(*read == expected) << "the bytes differ";
        }
    }
    EXPECT_GT(hosttest::ReadWhole(large.Folder() + "/status").size(), 20000u);

    // The limit cuts as it does for any read; a missing file gives nothing.
    const UniqueFd folder(::open(large.Folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const auto cut = ReadOnePieceFileInto(folder.get(), "status", 5000, buffer);
    ASSERT_TRUE(cut.has_value());
    EXPECT_TRUE(*cut == hosttest::ReadWhole(large.Folder() + "/status").substr(0, 5000));
    EXPECT_FALSE(ReadOnePieceFileInto(folder.get(), "no such file", 4096, buffer).has_value());
}

} // namespace
} // namespace quenvary::platform::host

namespace quenvary::platform::host {
namespace {

TEST(KeptFile, ReadsTheWholeFileFromItsStartEachTimeThroughTheDescriptorItKeeps) {
    char folder[] = "/tmp/quenvary-kept-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/figures";
    auto write = [&path](const std::string& text) {
        // In place, as the kernel's files change: the same file, a new content.
        const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd.valid());
        ASSERT_EQ(::write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    KeptFile kept(path, 1 << 20);
    EXPECT_EQ(kept.Read(), std::nullopt); // not there yet
    const std::string longText(10000, 'x');
    write(longText);
    ASSERT_EQ(kept.Read(), std::optional<std::string_view>(longText)); // opened once it is there
    write("short\n");
    EXPECT_EQ(kept.Read(), std::optional<std::string_view>("short\n")); // nothing of the longer one
    EXPECT_EQ(kept.Read(), std::optional<std::string_view>("short\n")); // from the start again
    // Kept open: the file's name may go, its content is still read.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(kept.Read(), std::optional<std::string_view>("short\n"));
    ::rmdir(folder);
}

TEST(KeptFile, ReadsAProcessStatusOfManyPagesWholeAgainAndAgain) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a status of many pages needs the right to set groups";
    WaitingChild large(3000);
    ASSERT_TRUE(large.Settled());
    const std::string expected = hosttest::ReadWhole(large.Folder() + "/status");
    ASSERT_GT(expected.size(), 20000u);
    KeptFile kept(large.Folder() + "/status", 1 << 20);
    for (int read = 0; read < 3; ++read) {
        const auto text = kept.Read();
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->size(), expected.size());
        EXPECT_TRUE(*text == expected) << "the bytes differ";
    }
}

} // namespace
} // namespace quenvary::platform::host
