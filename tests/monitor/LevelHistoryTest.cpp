// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/LevelHistory.h"
#include "MonitorTestMachine.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace quenvary;

namespace {
// Scripts a simulated machine's clock, idle, memory and drive readings, passes them through a
// sampler into a fixed-width history, and checks which slot each value lands in. The CPU counter
// has to be started before the first sample, because that start consumes the first scripted clock
// and idle readings as the baseline for the load. Later samples each measure from the reading
// before. Times are in units of 100 ns, so this constant is one second.
constexpr std::uint64_t kSecond = 10'000'000;
} // namespace

TEST(TakeSample, TheNewestSampleGoesLastAndTheOthersMoveTowardsTheOldest) {
    auto sim = monitortest::Machine();
    auto& counters = sim->machine().counters;
    // The first sample spans one second with a quarter idle: 100 - 25 + 0.5 = 75.5, which rounds
    // to 76. The idle counter then stands still, so the second gives 100.5, which rounds to the
    // even 100.
    counters.systemTimes = {0, kSecond, 2 * kSecond};
    counters.idleTimes = {0, kSecond / 4, kSecond / 4};
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    sampling.StartCpuCounter(true);
    monitor::LevelHistory history(sampling, 4, true);
    ASSERT_EQ(history.Width(), 4);
    // Before any sample the index is already the last slot, width - 1. Each sample lowers it by
    // one, so until it reaches 0 it points one slot below the oldest sample taken.
    EXPECT_EQ(history.FirstValidIndex(), 3);
    monitor::PageFileLabels labels;

    // The first sample fills only the last slot.
    history.TakeSample(labels);
    // This reference is read again after the next TakeSample, so the history has to shift values
    // within the storage it hands out here.
    const auto& samples = history.LevelHistorySlots();
    EXPECT_EQ(history.FirstValidIndex(), 2);
    EXPECT_EQ(samples[3].CPULoadPercent, 76);
    EXPECT_EQ(samples[3].MemoryLoadPercent, 75);
    EXPECT_EQ(samples[3].HDTotalBytes, 1000u);
    EXPECT_EQ(samples[2], monitor::SystemLevelSample{});
    // The label counts in units of 1048576 bytes: 536870912 / 1048576 = 512.
    EXPECT_EQ(labels.Label2_0, "512 Mb");

    // The second moves the first one slot down.
    sim->machine().memory.availPageFile = 268435456;
    history.TakeSample(labels);
    EXPECT_EQ(history.FirstValidIndex(), 1);
    EXPECT_EQ(samples[2].CPULoadPercent, 76);
    EXPECT_EQ(samples[3].CPULoadPercent, 100); // no idle time in the second interval
    EXPECT_EQ(samples[2].PageFileAvailable, 536870912u);
    EXPECT_EQ(samples[3].PageFileAvailable, 268435456u);
    EXPECT_EQ(labels.Label2_0, "256 Mb");

    // FirstValidIndex stops at 0 once every slot holds a sample.
    for (int i = 0; i < 5; ++i)
        history.TakeSample(labels);
    // Seven samples have now gone into four slots; the index reached 0 at the third and must not
    // go negative.
    EXPECT_EQ(history.FirstValidIndex(), 0);
}

TEST(TakeSample, AFieldTheReadingCannotSetKeepsThePreviousNewestValue) {
    auto sim = monitortest::Machine();
    sim->machine().counters.systemTimes = {0, kSecond};
    sim->machine().counters.idleTimes = {0, kSecond / 2};
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    sampling.StartCpuCounter(true);
    monitor::LevelHistory history(sampling, 3, true);
    monitor::PageFileLabels labels;
    history.TakeSample(labels);
    ASSERT_FLOAT_EQ(history.LevelHistorySlots()[2].PageFileAvailablePercent, 50);

    // The page file goes, the drive goes and the clock query fails.
    sim->machine().memory.totalPageFile = sim->machine().memory.availPageFile = 0;
    // With no drive left the disk query fails, which is handled differently from a page file of
    // size zero: the disk fields are cleared.
    sim->machine().drives.clear();
    sim->machine().counters.systemTimes = {std::nullopt};
    history.TakeSample(labels);
    const monitor::SystemLevelSample& newest = history.LevelHistorySlots()[2];
    EXPECT_FLOAT_EQ(newest.PageFileAvailablePercent, 50); // kept from the previous newest sample
    // The memory query itself succeeded, so the total is overwritten with 0; only the percentage,
    // which would need a division by that total, is left alone.
    EXPECT_EQ(newest.PageFileTotal, 0u);
    EXPECT_EQ(newest.HDTotalBytes, 0u); // a failed drive reading clears the disk fields
    EXPECT_EQ(newest.CPULoadPercent, -1);
    // The label does not follow the kept field: it shows 0% while the sample still holds 50.
    EXPECT_EQ(labels.Label2_10, "(0%)");
}

TEST(TakeSample, AGraphWithoutWidthStillHasOneSlot) {
    auto sim = monitortest::Machine();
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    // A requested width of 0 is raised to 1, so there is a newest slot to write and the first
    // valid index is 0 from the start.
    monitor::LevelHistory history(sampling, 0, true);
    monitor::PageFileLabels labels;
    history.TakeSample(labels);
    ASSERT_EQ(history.Width(), 1);
    EXPECT_EQ(history.LevelHistorySlots()[0].HDTotalBytes, 1000u);
    EXPECT_EQ(history.FirstValidIndex(), 0);
}

TEST(GetCurrentSystemLevels, TakesASampleAndHandsOutTheNewestSlot) {
    auto sim = monitortest::Machine();
    sim->machine().counters.systemTimes = {0, kSecond};
    sim->machine().counters.idleTimes = {0, kSecond / 4};
    // Sizes beyond 32 bits make sure that no total is cut short on its way from the query to the
    // result.
    sim->machine().memory = {70, 24ull << 30, 6ull << 30, 8ull << 30, 2ull << 30, 1ull << 47, 1ull << 46};
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    sampling.StartCpuCounter(true);
    monitor::LevelHistory history(sampling, 5, true);
    monitor::PageFileLabels labels;
    const monitor::SystemLevels levels = history.GetCurrentSystemLevels(labels);
    EXPECT_EQ(history.FirstValidIndex(), 3);
    EXPECT_EQ(levels.CPULoadPercent, 76);
    EXPECT_EQ(levels.MemoryLoadPercent, 70);
    EXPECT_EQ(levels.PhysicalMemoryTotal, 24ull << 30);
    EXPECT_EQ(levels.PhysicalMemoryAvailable, 6ull << 30);
    // This field holds the share in use, despite its name: 6 of 24 are available, giving 100 - 25
    // = 75. The page file's 2 of 8 gives 75 the same way.
    EXPECT_FLOAT_EQ(levels.PhysicalMemoryAvailablePercent, 75);
    EXPECT_EQ(levels.PageFileTotal, 8ull << 30);
    EXPECT_EQ(levels.PageFileAvailable, 2ull << 30);
    EXPECT_FLOAT_EQ(levels.PageFileAvailablePercent, 75);
    EXPECT_EQ(levels.VirtualMemoryTotal, 1ull << 47);
    EXPECT_EQ(levels.VirtualMemoryAvailable, 1ull << 46);
    EXPECT_FLOAT_EQ(levels.VirtualMemoryAvailablePercent, 50);
    EXPECT_EQ(levels.HDTotalBytes, 1000u);
    EXPECT_EQ(levels.HDTotalFreeBytes, 400u);
    EXPECT_EQ(levels.HDAvailableFreeBytes, 300u);
    // Used bytes are the total less the available bytes, 1000 - 300, not less the total free
    // bytes, which would give 600.
    EXPECT_EQ(levels.HDTotalBytesUsed, 700u);
    // Unlike the memory percentages, this one is the share still available: 300 of 1000.
    EXPECT_FLOAT_EQ(levels.HDAvailablePercent, 30);
    // A failed reading is handed out as -1.
    sim->machine().counters.idleTimes = {std::nullopt};
    EXPECT_EQ(history.GetCurrentSystemLevels(labels).CPULoadPercent, -1);
}
