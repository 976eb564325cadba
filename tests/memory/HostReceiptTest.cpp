// SPDX-License-Identifier: GPL-3.0-or-later
// The receipt's figures against the machine's own. A file of a known size is read into the page
// cache inside a memory control group of the test's own (1 GiB, no swap); an optimization in the
// same group then takes so much that the kernel must drop part of that cache. The receipt's
// "cache" figure must match the fall of Cached in /proc/meminfo read beside it within 5 %.
#include "memory/MemoryGroup.h"
#include "memory/Optimizer.h"
#include "memory/RunReceipts.h"
#include "platform/ClockApi.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostBlocks.h"
#include "platform/host/HostSystem.h"
#include "platform/host/ProcText.h"
#include "platform/store/RunHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace quenvary;
using quenvary::testing::MemoryGroup;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGroupLimit = 1024 * kMiB;
constexpr std::uint64_t kFileBytes = 512 * kMiB;

struct QuietClock final : platform::ClockApi {
    void PumpMessages() override {}
};

// A field of a group's memory.stat, in bytes.
std::uint64_t StatField(const std::string& stat, const std::string& name) {
    std::istringstream lines(stat);
    std::string key;
    std::uint64_t value = 0;
    while (lines >> key >> value)
        if (key == name)
            return value;
    return 0;
}

// The host's memory, with blocks refused once the group's memory other than its page cache would
// leave less than the reserve: so the run presses on the cache, as it does on a whole machine,
// whose available memory counts the cache it can drop.
class GroupMemory final : public platform::MemoryApi {
public:
    explicit GroupMemory(const quenvary::testing::MemoryGroup& group)
        : blocks_(std::nullopt, [&group] {
              const std::uint64_t usage =
                  std::strtoull(group.Read("memory.usage_in_bytes").c_str(), nullptr, 10);
              const std::uint64_t cache = StatField(group.Read("memory.stat"), "cache");
              const std::uint64_t other = usage > cache ? usage - cache : 0;
              return std::optional<platform::host::SystemRoom>(
                  platform::host::SystemRoom{kGroupLimit, other < kGroupLimit ? kGroupLimit - other : 0});
          }) {}
    platform::MemoryStatus GlobalMemoryStatus() override { return host_.GlobalMemoryStatus(); }
    platform::HANDLE GlobalAlloc(std::uint32_t flags, std::uint64_t bytes) override {
        return blocks_.Allocate(flags, bytes);
    }
    bool GlobalFree(platform::HANDLE handle) override { return blocks_.Free(handle); }
    std::optional<std::uint64_t> PageCacheBytes() override { return host_.PageCacheBytes(); }
    platform::PageCounters ReadPageCounters() override { return host_.ReadPageCounters(); }

private:
    platform::host::HostMemory host_;
    platform::host::BlockHeap blocks_;
};

std::uint64_t CachedNow() {
    const auto text = platform::host::ReadFile("/proc/meminfo", 64 * 1024);
    return text ? platform::host::ParseMeminfo(*text).cached.value_or(0) : 0;
}

double Off(std::uint64_t figure, std::uint64_t reference) {
    return std::fabs(static_cast<double>(figure) - static_cast<double>(reference)) /
           static_cast<double>(reference);
}

TEST(HostReceipt, TheCacheFigureIsTheFallOfThePageCache) {
    MemoryGroup group(kGroupLimit);
    if (!group.ready() || !group.v1())
        GTEST_SKIP() << "no memory control group can be made here (cgroup v1 memory controller, as root)";
    // A file on a disk (not tmpfs, whose pages cannot be dropped), written and then put out of
    // the cache, so only the group's reading brings it in.
    const std::string path =
        std::string(QUENVARY_BINARY_DIR) + "/receipt-cache-load-" + std::to_string(::getpid());
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> chunk(kMiB, 'q');
        for (std::uint64_t i = 0; i < kFileBytes / kMiB; ++i)
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    struct Figures {
        std::uint64_t receiptCache, cachedFall, groupCacheFall, groupCacheBefore, taken;
    } figures{};
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        if (!group.Join())
            ::_exit(2);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(kMiB);
        while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
        GroupMemory memory(group);
        QuietClock clock;
        platform::MemoryRunHistory history([] { return std::int64_t{0}; });
        memory::RunReceipts receipts(memory, clock, history);
        Figures f{};
        std::uint64_t cachedBefore = 0, groupBefore = 0;
        memory::OptimizerHooks hooks;
        hooks.runStarting = [&] {
            groupBefore = StatField(group.Read("memory.stat"), "cache");
            cachedBefore = CachedNow();
            receipts.RunStarting();
        };
        hooks.runEnded = [&](std::int64_t blocks) {
            receipts.RunEnded(blocks, memory::Optimizer::kBlockBytes);
            const std::uint64_t cachedAfter = CachedNow();
            const std::uint64_t groupAfter = StatField(group.Read("memory.stat"), "cache");
            f.cachedFall = cachedBefore > cachedAfter ? cachedBefore - cachedAfter : 0;
            f.groupCacheFall = groupBefore > groupAfter ? groupBefore - groupAfter : 0;
        };
        memory::Optimizer optimizer(memory, clock, hooks);
        optimizer.OptimizeMemory();
        f.groupCacheBefore = groupBefore;
        f.receiptCache = receipts.lastRun() ? receipts.lastRun()->cacheDropped.value_or(0) : 0;
        f.taken = receipts.lastRun() ? receipts.lastRun()->takenBytes : 0;
        ::_exit(::write(report[1], &f, sizeof f) == sizeof f ? 0 : 3);
    }
    ::close(report[1]);
    const ssize_t got = ::read(report[0], &figures, sizeof figures);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove(path);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof figures));

    // The file was in the group's cache, and the run pushed a good part of it out.
    EXPECT_GE(figures.groupCacheBefore, kFileBytes * 9 / 10);
    EXPECT_GE(figures.taken, 500 * kMiB);
    ASSERT_GE(figures.cachedFall, 100 * kMiB) << "the run dropped too little cache to compare";
    EXPECT_LT(Off(figures.receiptCache, figures.cachedFall), 0.05)
        << "receipt " << figures.receiptCache << " B, Cached fell " << figures.cachedFall << " B";
    // The group's own cache fell by at least as much: the receipt, like Cached, counts the whole
    // machine, where other programs' files may come into the cache while the run goes.
    EXPECT_GE(figures.groupCacheFall, 100 * kMiB);
}

} // namespace
