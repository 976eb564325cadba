// SPDX-License-Identifier: GPL-3.0-or-later
// The optimization against the real Linux memory. Every run here has a small limit: the machine
// is shared, and an unlimited run would take memory down to the system's reserve.
#include "memory/Optimizer.h"
#include "platform/ClockApi.h"
#include "platform/host/FdFiles.h"
#include "platform/host/HostBlocks.h"
#include "platform/host/HostSystem.h"
#include "platform/host/ProcText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using quenvary::memory::Optimizer;
using quenvary::memory::OptimizerHooks;
using quenvary::memory::ProgressIndicator;
using quenvary::platform::HANDLE;
namespace host = quenvary::platform::host;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A "Key: n kB" field of this process's status, in bytes.
std::uint64_t StatusBytes(const char* key) {
    const auto status = host::ReadFile("/proc/self/status", 64 * 1024);
    return status ? host::KilobyteField(*status, key).value_or(0) : 0;
}
std::uint64_t ResidentBytes() {
    return StatusBytes("VmRSS");
}

// A clock whose pump has nothing to run; its time is the real one.
struct QuietClock final : quenvary::platform::ClockApi {
    void PumpMessages() override {}
};

// Skips a test on a machine that cannot spare `bytes` above its reserve.
bool MachineCanSpare(std::uint64_t bytes) {
    const auto room = host::ReadSystemRoom();
    return room && room->available > host::SafetyFloor(room->total) + bytes;
}

} // namespace

TEST(HostBlocks, SafetyFloorIsATenthOfTheMemoryAndNeverBelow256MiB) {
    const struct {
        std::uint64_t total;
        std::uint64_t floor;
    } cases[] = {
        {512 * kMiB, 256 * kMiB},
        {2560 * kMiB, 256 * kMiB},
        {4096 * kMiB, 4096 * kMiB / 10},
        {24ull * 1024 * kMiB, 24ull * 1024 * kMiB / 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::SafetyFloor(c.total), c.floor) << c.total;
}

TEST(HostBlocks, RefusesBeforeTheSystemsAvailableMemoryFallsBelowTheFloor) {
    const struct {
        const char* name;
        std::uint64_t total;
        std::uint64_t spare; // available memory above the floor when the run starts
    } cases[] = {
        {"small machine, floor 256 MiB", 1024 * kMiB, 24 * kMiB},
        {"large machine, floor a tenth", 24ull * 1024 * kMiB, 24 * kMiB},
        {"already at the floor", 1024 * kMiB, 0},
        {"less than one mapping above it", 1024 * kMiB, 2 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t startAvailable = host::SafetyFloor(c.total) + c.spare;
        host::BlockHeap* heapSeen = nullptr;
        std::ostringstream said;
        // The system's available memory falls by what the heap has mapped.
        host::BlockHeap heap(
            std::nullopt,
            [&]() -> std::optional<host::SystemRoom> {
                const std::uint64_t mapped = heapSeen ? heapSeen->mappedBytes() : 0;
                return host::SystemRoom{c.total, startAvailable > mapped ? startAvailable - mapped : 0};
            },
            said);
        heapSeen = &heap;
        std::vector<HANDLE> blocks;
        std::uint64_t peakMapped = 0;
        while (blocks.size() < 10000) {
            const HANDLE block = heap.Allocate(0, Optimizer::kBlockBytes);
            if (block == 0)
                break;
            blocks.push_back(block);
            peakMapped = std::max(peakMapped, heap.mappedBytes());
        }
        EXPECT_LT(blocks.size(), 10000u) << "never refused";
        EXPECT_LE(peakMapped, c.spare);
        // It stops within one mapping (about 4 MB) of the floor, not far above it.
        EXPECT_GT(peakMapped + 4 * kMiB, c.spare);
        for (HANDLE block : blocks)
            EXPECT_TRUE(heap.Free(block));
        EXPECT_EQ(heap.mappingCount(), 0u);
    }
}

TEST(HostBlocks, RefusesEverythingWhenTheSystemsMemoryCannotBeRead) {
    std::ostringstream said;
    host::BlockHeap heap(
        std::nullopt, [] { return std::optional<host::SystemRoom>(); }, said);
    EXPECT_EQ(heap.Allocate(0, Optimizer::kBlockBytes), 0u);
    EXPECT_EQ(said.str(),
              "quenvary: the optimizer took no memory: the system's free memory could not be read\n");
}

// The window shows nothing when a run takes nothing; standard error says why, once for the pair
// of requests a pass makes, and nothing when a run stops at the floor after taking memory.
TEST(HostBlocks, SaysWhyWhenARefusalLeavesTheRunWithNothing) {
    const std::uint64_t total = 1024 * kMiB;
    std::uint64_t available = host::SafetyFloor(total) + 1 * kMiB;
    std::ostringstream said;
    host::BlockHeap heap(
        std::nullopt,
        [&] {
            return std::optional<host::SystemRoom>({total, available});
        },
        said);
    EXPECT_EQ(heap.Allocate(0, Optimizer::kBlockBytes), 0u);
    EXPECT_EQ(heap.Allocate(0, Optimizer::kBlockBytes), 0u);
    EXPECT_EQ(said.str(),
              "quenvary: the optimizer took no memory: 257 MiB available, and the system keeps 256 MiB "
              "of its 1024 MiB in reserve\n");

    said.str("");
    available = host::SafetyFloor(total) + 64 * kMiB;
    const HANDLE block = heap.Allocate(0, Optimizer::kBlockBytes);
    ASSERT_NE(block, 0u);
    available = host::SafetyFloor(total);
    EXPECT_EQ(heap.Allocate(0, 2 * Optimizer::kBlockBytes), 0u); // a new mapping, refused
    EXPECT_EQ(said.str(), "");
    EXPECT_TRUE(heap.Free(block));
}

TEST(HostBlocks, FreeAcceptsOnlyTheStartOfALiveBlock) {
    host::BlockHeap heap(64 * kMiB);
    const HANDLE a = heap.Allocate(0, Optimizer::kBlockBytes);
    const HANDLE b = heap.Allocate(0, Optimizer::kBlockBytes);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    int local = 0;
    const HANDLE bad[] = {0, a + 8, a - 1, reinterpret_cast<HANDLE>(&local),
                          a + 100 * Optimizer::kBlockBytes};
    for (HANDLE handle : bad)
        EXPECT_FALSE(heap.Free(handle)) << handle;
    EXPECT_TRUE(heap.Free(a));
    EXPECT_FALSE(heap.Free(a)); // freed once only
    EXPECT_EQ(heap.heldBytes(), Optimizer::kBlockBytes);
    // A reused slot comes back zero, as a new block does.
    std::memset(reinterpret_cast<void*>(b), 0xAB, Optimizer::kBlockBytes);
    EXPECT_TRUE(heap.Free(b));
    EXPECT_EQ(heap.mappingCount(), 0u);
    EXPECT_EQ(heap.Allocate(0, 0), 0u);
}

TEST(HostBlocks, LimitFromTheEnvironmentReadsWholeMegabytesAndRefusesAllOnBadText) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> limit;
        bool complains;
    } cases[] = {
        {nullptr, std::nullopt, false},
        {"512", 512 * kMiB, false},
        {"0", 0, false},
        {"", 0, true},
        {"abc", 0, true},
        {"-5", 0, true},
        {"12MB", 0, true},
        {"1.5", 0, true},
        {"99999999999999999999", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        std::string complaint;
        EXPECT_EQ(host::OptimizeLimitFromText(c.text, &complaint), c.limit);
        EXPECT_EQ(!complaint.empty(), c.complains);
    }
}

// A whole run under a 64 MiB limit: it ends at the refusal, the blocks are resident while they
// are held, and the resident memory comes back afterwards. Tolerance 16 MiB: in the test build
// the address sanitizer keeps one shadow byte for every eight bytes that were mapped (8 MiB
// here) and the handle lists take a few kilobytes, while a heap that kept the freed blocks
// would keep all 64 MiB.
TEST(HostOptimizer, RunUnderALimitEndsAtTheRefusalAndGivesTheMemoryBack) {
    constexpr std::uint64_t kLimit = 64 * kMiB;
    if (!MachineCanSpare(2 * kLimit))
        GTEST_SKIP() << "the machine has less than 128 MiB above its reserve";
    host::HostMemory memory(kLimit);
    QuietClock clock;
    std::uint64_t residentAtRelease = 0;
    Optimizer optimizer(memory, clock,
                        OptimizerHooks{{},
                                       {},
                                       [&](const ProgressIndicator& p) {
                                           // The first state of the release phase.
                                           if (p.visible && p.maximum != Optimizer::kProgressMaximum &&
                                               residentAtRelease == 0)
                                               residentAtRelease = ResidentBytes();
                                       },
                                       {}});
    const std::uint64_t before = ResidentBytes();
    optimizer.OptimizeMemory();
    const std::uint64_t after = ResidentBytes();

    // 838 whole passes fit in 64 MiB; pass 839 gets its movable block and the fixed one is refused.
    EXPECT_EQ(optimizer.lastPasses(), 839);
    EXPECT_EQ(optimizer.lastBlocks(), 1677);
    EXPECT_GE(residentAtRelease, before + 1677 * Optimizer::kBlockBytes * 9 / 10);
    EXPECT_LE(after, before + 16 * kMiB);
}

// The address space limit is the Linux form of "the process runs out of memory". In a child, so
// the limit does not reach the other tests.
TEST(HostOptimizer, RunUnderAnAddressSpaceLimitEndsCleanlyAtTheRefusal) {
    if (!MachineCanSpare(256 * kMiB))
        GTEST_SKIP() << "the machine has less than 256 MiB above its reserve";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        host::HostMemory memory; // no limit of its own: only the address space limit stops it
        QuietClock clock;
        Optimizer optimizer(memory, clock, {});
        rlimit limit{};
        const std::uint64_t used = StatusBytes("VmSize");
        limit.rlim_cur = limit.rlim_max = used + 48 * kMiB;
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(2);
        optimizer.OptimizeMemory();
        const std::int64_t figures[2] = {optimizer.lastPasses(), optimizer.lastBlocks()};
        const bool written = ::write(report[1], figures, sizeof figures) == sizeof figures;
        ::_exit(written ? 0 : 3);
    }
    ::close(report[1]);
    std::int64_t figures[2] = {0, 0};
    const ssize_t got = ::read(report[0], figures, sizeof figures);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof figures));
    // Refused inside the 48 MiB of address space (at most 629 passes of 80000 bytes), after
    // memory was really taken: the mappings of about 4 MB each leave room for a few of them.
    EXPECT_GE(figures[0], 100);
    EXPECT_LE(figures[0], 630);
    EXPECT_LT(figures[1], 2 * figures[0]); // the last pass was refused
}
