// SPDX-License-Identifier: GPL-3.0-or-later
// An optimization under a cap of its own takes no more than the cap and gives everything back.
#include "memory/LimitedMemory.h"
#include "memory/Optimizer.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

using quenvary::memory::LimitedMemory;
using quenvary::memory::Optimizer;
using quenvary::platform::SimPlatform;

namespace {

// Caps and free memory are given in whole optimizer blocks, so each row's expected count can be
// worked out by division.
constexpr std::uint64_t kBlock = Optimizer::kBlockBytes;

// The smaller of cap and free memory decides, rounded down to whole blocks. A cap of 3.5 blocks
// stops at 3, as the half left over cannot hold a fourth; 5 free blocks under a cap of 100 stop at
// 5.
TEST(LimitedMemory, ARunTakesNoMoreThanTheCapAndGivesAllBack) {
    const struct {
        const char* what;
        std::uint64_t limit;
        std::uint64_t available;
        std::int64_t blocks; // what the run held at its peak
    } cases[] = {
        {"no room for a block", kBlock - 1, 10 * kBlock, 0},
        {"exactly one block", kBlock, 10 * kBlock, 1},
        {"three and a half blocks", 3 * kBlock + kBlock / 2, 10 * kBlock, 3},
        {"the system runs short first", 100 * kBlock, 5 * kBlock, 5},
        {"a cap past any sum", UINT64_MAX, 7 * kBlock, 7},
    };
    for (const auto& c : cases) {
        auto sim = SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
        sim->machine().memory.availPhys = c.available;
        LimitedMemory limited(sim->memory(), c.limit);
        std::uint64_t peak = 0;
        quenvary::memory::OptimizerHooks hooks;
        // The run gives everything back before it returns, so the most it held can only be seen
        // from inside, at each progress report.
        hooks.progressChanged = [&](const auto&) { peak = std::max(peak, limited.heldBytes()); };
        Optimizer optimizer(limited, sim->clock(), std::move(hooks));

        optimizer.OptimizeMemory();

        EXPECT_EQ(optimizer.lastBlocks(), c.blocks) << c.what;
        EXPECT_LE(peak, c.limit) << c.what;
        EXPECT_EQ(limited.heldBytes(), 0u) << c.what;
        EXPECT_EQ(sim->liveBlocks(), 0) << c.what;
        // The machine's own figure must be back at its start too, which shows that the blocks were
        // really freed and not just dropped from the cap's count.
        EXPECT_EQ(sim->machine().memory.availPhys, c.available) << c.what;
    }
}

TEST(LimitedMemory, FreeingWhatItDidNotGiveChangesNothingItHolds) {
    auto sim = SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    LimitedMemory limited(sim->memory(), 2 * kBlock);
    const auto first = limited.GlobalAlloc(0, kBlock);
    ASSERT_NE(first, 0u);
    // An address inside the block is not its handle. Neither this nor the null handle may lower
    // the held count, or the cap would let more through than it should.
    EXPECT_FALSE(limited.GlobalFree(first + 8));
    EXPECT_FALSE(limited.GlobalFree(0));
    EXPECT_EQ(limited.heldBytes(), kBlock);
    EXPECT_TRUE(limited.GlobalFree(first));
    EXPECT_FALSE(limited.GlobalFree(first)); // twice
    EXPECT_EQ(limited.heldBytes(), 0u);
    // Freed room can be taken again.
    EXPECT_NE(limited.GlobalAlloc(0, 2 * kBlock), 0u);
    // The two blocks taken just before fill the cap exactly, so even one byte is refused.
    EXPECT_EQ(limited.GlobalAlloc(0, 1), 0u);
}

} // namespace
