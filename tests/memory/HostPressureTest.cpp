// SPDX-License-Identifier: GPL-3.0-or-later
// The optimizer when another program holds most of the memory. The memory here is a control
// group of the test's own with a limit of 1 GiB (the program reads a group's limit as its
// memory), so the pressure never reaches the other programs of the machine. A hog in the group
// leaves less than the reserve free; an optimization must take nothing, say so on standard
// error, and no program may be ended for want of memory.
#include "memory/MemoryGroup.h"
#include "memory/Optimizer.h"
#include "platform/ClockApi.h"
#include "platform/host/HostSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/klog.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using quenvary::memory::Optimizer;

using quenvary::testing::MemoryGroup;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGroupLimit = 1024 * kMiB;
constexpr std::uint64_t kHogBytes = 880 * kMiB; // leaves about 140 MiB of the reserve's 256 free

struct QuietClock final : quenvary::platform::ClockApi {
    void PumpMessages() override {}
};

// The kernel log's lines that tell of a program ended for want of memory; nothing when the log
// cannot be read here.
std::optional<int> OutOfMemoryLines() {
    const int size = ::klogctl(10 /* SYSLOG_ACTION_SIZE_BUFFER */, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::string log(static_cast<std::size_t>(size), '\0');
    const int got = ::klogctl(3 /* SYSLOG_ACTION_READ_ALL */, log.data(), size);
    if (got < 0)
        return std::nullopt;
    log.resize(static_cast<std::size_t>(got));
    int count = 0;
    for (const char* mark : {"Out of memory", "oom-kill", "Memory cgroup out of memory"})
        for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            ++count;
    return count;
}

int OomKills(const MemoryGroup& group) {
    const std::string control = group.Read("memory.oom_control");
    const std::size_t at = control.find("oom_kill ");
    return at == std::string::npos ? 0 : std::atoi(control.c_str() + at + 9);
}

} // namespace

TEST(HostOptimizer, UnderPressureTakesNothingSaysSoAndEndsNoProgram) {
    MemoryGroup group(kGroupLimit);
    if (!group.ready() || !group.v1())
        GTEST_SKIP() << "no memory control group can be made here (cgroup v1 memory controller, as root)";
    const std::optional<int> oomLinesBefore = OutOfMemoryLines();

    // The hog: another program that holds most of the group's memory until it is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t hog = ::fork();
    ASSERT_GE(hog, 0);
    if (hog == 0) {
        ::close(ready[0]);
        if (!group.Join())
            ::_exit(2);
        void* held = ::mmap(nullptr, kHogBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (held == MAP_FAILED)
            ::_exit(3);
        std::memset(held, 0x5A, kHogBytes);
        const char done = 1;
        if (::write(ready[1], &done, 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    const bool hogReady = ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    const auto endHog = [&] {
        ::kill(hog, SIGKILL);
        int status = 0;
        ::waitpid(hog, &status, 0);
    };
    if (!hogReady) {
        endHog();
        FAIL() << "the hog could not take its memory";
    }

    // The optimization, in a child in the same group, its standard error caught.
    int err[2], report[2];
    ASSERT_EQ(::pipe(err), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        ::close(err[0]);
        ::close(report[0]);
        if (!group.Join())
            ::_exit(2);
        ::dup2(err[1], STDERR_FILENO);
        quenvary::platform::host::HostMemory memory;
        QuietClock clock;
        Optimizer optimizer(memory, clock, {});
        optimizer.OptimizeMemory();
        const std::int64_t figures[2] = {optimizer.lastPasses(), optimizer.lastBlocks()};
        ::_exit(::write(report[1], figures, sizeof figures) == sizeof figures ? 0 : 3);
    }
    ::close(err[1]);
    ::close(report[1]);
    std::int64_t figures[2] = {-1, -1};
    const ssize_t got = ::read(report[0], figures, sizeof figures);
    ::close(report[0]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(runner, &status, 0), runner);

    int hogStatus = 0;
    const bool hogAlive = ::waitpid(hog, &hogStatus, WNOHANG) == 0;
    const int oomKills = OomKills(group);
    const std::string failures = group.Read("memory.failcnt");
    endHog();

    ASSERT_TRUE(WIFEXITED(status)) << "the optimizing child was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof figures));
    EXPECT_EQ(figures[0], 1) << "one pass, refused at once";
    EXPECT_EQ(figures[1], 0) << "blocks taken";
    EXPECT_EQ(said.rfind("quenvary: the optimizer took no memory: ", 0), 0u) << said;
    // The group's limit is the memory the program saw.
    EXPECT_NE(said.find("of its 1024 MiB in reserve"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_TRUE(hogAlive) << "the program holding the memory was ended";
    EXPECT_EQ(oomKills, 0);
    EXPECT_EQ(std::atoi(failures.c_str()), 0) << "the group's limit was reached";
    if (oomLinesBefore) {
        const std::optional<int> oomLinesAfter = OutOfMemoryLines();
        ASSERT_TRUE(oomLinesAfter);
        EXPECT_EQ(*oomLinesAfter, *oomLinesBefore)
            << "the kernel log tells of a program ended for want of memory";
    }
}
