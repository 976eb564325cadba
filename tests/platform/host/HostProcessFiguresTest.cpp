// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostProcessFigures.h"

#include "support/HoldingChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenvary::platform::host {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

using test::HoldingChild;

// The child's known holding gives the figure a floor and a ceiling. The ceiling of 128 MiB would
// also catch its 64 MiB being counted twice, and a figure left in KiB, about 65536, would fall far
// below the floor.
TEST(HostProcessFigures, ReadsTheMemoryAProcessHolds) {
    HoldingChild child(64 * kMiB);
    ASSERT_TRUE(child.ready());
    HostProcessFigures figures;
    const ProcessMemory memory = figures.ReadProcessMemory(static_cast<std::uint32_t>(child.pid()));
    ASSERT_EQ(memory.read, FigureRead::Read);
    // Its 64 MiB are its own; the rest is what a forked test program keeps to itself.
    EXPECT_GE(memory.figures.uss, 64 * kMiB);
    EXPECT_LT(memory.figures.uss, 64 * kMiB + 64 * kMiB);
    EXPECT_GE(memory.figures.pss, memory.figures.uss); // its share of shared pages comes on top
}

TEST(HostProcessFigures, AProcessThatIsGoneHasEnded) {
    HoldingChild child(kMiB);
    ASSERT_TRUE(child.ready());
    // Noted while the child is alive, because every query below comes after its end.
    const auto pid = static_cast<std::uint32_t>(child.pid());
    child.End();
    HostProcessFigures figures;
    EXPECT_EQ(figures.ReadProcessMemory(pid).read, FigureRead::Ended);
    EXPECT_EQ(figures.ReadProcessApplication(pid).read, FigureRead::Ended);
    // Linux gives no process the number 0, and the answer for it is the same as for one that has
    // ended.
    EXPECT_EQ(figures.ReadProcessMemory(0).read, FigureRead::Ended);
}

// Many processes at once, answered in the order asked, each with its own outcome.
TEST(HostProcessFigures, ReadsTheMemoryOfManyProcessesInTheOrderAsked) {
    HoldingChild big(32 * kMiB);
    HoldingChild small(kMiB);
    HoldingChild gone(kMiB);
    ASSERT_TRUE(big.ready() && small.ready() && gone.ready());
    gone.End();
    HostProcessFigures figures;
    const auto id = [](const HoldingChild& child) { return static_cast<std::uint32_t>(child.pid()); };
    // The list holds one number twice, one that has ended and a 0 in the middle. None of them may
    // be dropped or merged, or the later answers would move to the wrong index: the big child must
    // be found at 3 and the small one at both 0 and 4.
    const auto memories = figures.ReadProcessMemories({id(small), id(gone), 0, id(big), id(small)});
    ASSERT_EQ(memories.size(), 5u);
    const FigureRead expected[] = {FigureRead::Read, FigureRead::Ended, FigureRead::Ended, FigureRead::Read,
                                   FigureRead::Read};
    for (std::size_t at = 0; at < memories.size(); ++at)
        EXPECT_EQ(memories[at].read, expected[at]) << at;
    // 32 MiB lies between the two children's holdings, so these two bounds fail if the answers for
    // big and small change places.
    EXPECT_GE(memories[3].figures.uss, 32 * kMiB);
    EXPECT_LT(memories[0].figures.uss, 32 * kMiB);
    // A failed read leaves the figures at their defaults, so a caller has to look at the outcome
    // before using the numbers.
    EXPECT_EQ(memories[1].figures, MemoryFigures{});
    EXPECT_TRUE(figures.ReadProcessMemories({}).empty());
}

// Another user's memory is refused to an ordinary user: it is "not readable", never 0, while
// the user's own is read, and every process's application is.
TEST(HostProcessFigures, AnotherUsersMemoryIsNotReadable) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to have a process of another user than the one reading";
    // Taken before the fork, so in the child it still names the parent, which stays root.
    const auto root = static_cast<std::uint32_t>(::getpid());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        ::close(fds[0]);
        constexpr uid_t kNobody = 65534;
        // The order matters: groups and group ids can be changed only while the process is still
        // root, so the user id goes last. Setting the real, effective and saved ids together
        // leaves no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(2);
        // Made after the ids are given up, so whatever it opens is opened as the ordinary user.
        HostProcessFigures figures;
        const ProcessMemory others = figures.ReadProcessMemory(root);
        const ProcessMemory own = figures.ReadProcessMemory(static_cast<std::uint32_t>(::getpid()));
        // A failed expectation in the forked child wouldn't reach the parent's test result, so
        // each outcome travels as one digit and is judged there. This works as long as the values
        // of FigureRead stay below 10.
        const char out[3] = {
            static_cast<char>('0' + static_cast<int>(others.read)),
            static_cast<char>('0' + static_cast<int>(own.read)),
            static_cast<char>('0' + static_cast<int>(figures.ReadProcessApplication(root).read))};
        ::_exit(::write(fds[1], out, 3) == 3 ? 0 : 3);
    }
    ::close(fds[1]);
    char got[3] = {};
    // Three bytes are written to the pipe in one piece, so one read gets them all. The parent has
    // closed its own writing end, so a child that quits early makes this return 0 instead of
    // blocking.
    const ssize_t n = ::read(fds[0], got, 3);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    // Exit code 2 means the child couldn't give up its rights, 3 that it couldn't write its
    // answer.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(n, 3);
    EXPECT_EQ(got[0] - '0', static_cast<int>(FigureRead::NotReadable));
    EXPECT_EQ(got[1] - '0', static_cast<int>(FigureRead::Read));
    EXPECT_EQ(got[2] - '0', static_cast<int>(FigureRead::Read));
}

} // namespace
} // namespace quenvary::platform::host
