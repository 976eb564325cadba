// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorTestMachine.h"
#include "monitor/LevelSampling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace quenvary;
using platform::RecordedCounterQuery;

namespace {

constexpr std::uint64_t kSecond = 10'000'000; // units of 100 ns

struct LoadCase {
    const char* name;
    std::uint32_t processors;
    std::uint64_t idleBefore, timeBefore;
    std::uint64_t idleAfter, timeAfter;
    float load;
};

// Seeds the counter with the first readings and reads the load from the second.
float Load(const LoadCase& c) {
    auto sim = monitortest::Machine();
    auto& counters = sim->machine().counters;
    counters.processorCounts = {c.processors};
    counters.idleTimes = {c.idleBefore, c.idleAfter};
    counters.systemTimes = {c.timeBefore, c.timeAfter};
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    sampling.StartCpuCounter(true);
    return sampling.ReadCpuUsage(true);
}

} // namespace

TEST(ReadCpuUsage, LoadFromIdleShareOfTheInterval) {
    const std::uint64_t base = 5 * kSecond;
    const LoadCase cases[] = {
        // 100 - 25 + 0.5 = 75.5 goes to the even 76; 100 - 26 + 0.5 = 74.5 to the even 74.
        {"quarter idle", 1, 0, base, kSecond / 4, base + kSecond, 76},
        {"0.26 idle", 1, 0, base, 2'600'000, base + kSecond, 74},
        {"all idle, one processor", 1, 0, base, kSecond, base + kSecond, 0},
        {"two processors idle throughout", 2, 0, base, 2 * kSecond, base + kSecond, 0},
        {"two processors, half idle", 2, 0, base, kSecond, base + kSecond, 50},
        {"two processors, a quarter idle", 2, 7, base, 7 + kSecond / 2, base + kSecond, 76},
        {"no idle time", 4, 100, base, 100, base + kSecond, 100},
        // R = 0.250049 is kept as 0.2500, so L = 75.5 and goes to 76; unrounded it would be 75.
        {"ratio kept with four decimals", 1, 0, base, 250'049, base + 1'000'000, 76},
        // No time passed: R is the idle time / 10000.
        {"no time passed", 1, 0, base, 2'500, base, 76},
        // The clock and the idle counter wrapped past 64 bits between the readings.
        {"clock wrapped", 1, UINT64_MAX - 1'000, UINT64_MAX - kSecond / 2 + 1, kSecond / 4 - 1'001,
         kSecond / 2, 76},
        // Not clamped to 0-100: more idle than time, and a clock set back.
        {"idle above time", 1, 0, base, 3 * kSecond / 2, base + kSecond, -50},
        {"clock set back", 1, 0, base, kSecond / 4, base - kSecond, 126},
    };
    for (const LoadCase& c : cases)
        EXPECT_EQ(Load(c), c.load) << c.name;
}

TEST(ReadCpuUsage, AFailedQueryGivesMinusOneAndTheNextReadingSpansTheGap) {
    using Kind = RecordedCounterQuery::Kind;
    for (const Kind failing : {Kind::ProcessorCount, Kind::SystemTime, Kind::IdleTime}) {
        auto sim = monitortest::Machine();
        auto& counters = sim->machine().counters;
        // Start: time 0, idle 0. Failed reading. Then 2 s later a quarter of it idle.
        counters.processorCounts = {1};
        counters.systemTimes = {0, 2 * kSecond};
        counters.idleTimes = {0, kSecond / 2};
        monitor::LevelSampling sampling(sim->system(), sim->memory());
        sampling.StartCpuCounter(true);
        // Only the readings after the start are left; the failing query's one goes missing.
        const auto script = [&](bool fail) {
            if (failing == Kind::ProcessorCount)
                counters.processorCounts = {fail ? std::nullopt : std::optional<std::uint32_t>(1)};
            else if (failing == Kind::SystemTime)
                counters.systemTimes = {fail ? std::nullopt : std::optional<std::uint64_t>(2 * kSecond)};
            else
                counters.idleTimes = {fail ? std::nullopt : std::optional<std::uint64_t>(kSecond / 2)};
        };
        script(true);
        EXPECT_EQ(sampling.ReadCpuUsage(true), -1) << static_cast<int>(failing);
        // The failed query is the reading's last one.
        EXPECT_EQ(sim->counterQueries().back().kind, failing);
        script(false);
        EXPECT_EQ(sampling.ReadCpuUsage(true), 76) << static_cast<int>(failing);
    }
}

TEST(ReadCpuUsage, AFailedStartLeavesThePreviousReadings) {
    auto sim = monitortest::Machine();
    auto& counters = sim->machine().counters;
    counters.systemTimes = {0, std::nullopt, kSecond};
    counters.idleTimes = {0, kSecond / 4};
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    sampling.StartCpuCounter(true); // time 0, idle 0
    sampling.StartCpuCounter(true); // the clock query fails: nothing changes
    EXPECT_EQ(sampling.ReadCpuUsage(true), 76);
}

TEST(ReadCpuUsage, AMachineReportingNoProcessorGivesMinusOne) {
    LoadCase c{"no processor", 0, 0, 0, kSecond / 4, kSecond, 0};
    EXPECT_EQ(Load(c), -1);
}

TEST(ReadCpuUsage, EachSamplerMeasuresSinceItsOwnLastReading) {
    auto sim = monitortest::Machine();
    auto& counters = sim->machine().counters;
    // Two samplers, as the two graphs of the memory page, read in turn: each interval is the
    // sampler's own, not the moment since the other graph's reading.
    counters.systemTimes = {0, 0, kSecond, 2 * kSecond};
    counters.idleTimes = {0, 0, kSecond / 4, 3 * kSecond / 2};
    monitor::LevelSampling first(sim->system(), sim->memory());
    monitor::LevelSampling second(sim->system(), sim->memory());
    first.StartCpuCounter(true);
    second.StartCpuCounter(true);
    EXPECT_EQ(second.ReadCpuUsage(true), 76); // a quarter of its second idle: 75.5
    EXPECT_EQ(first.ReadCpuUsage(true), 26);  // three quarters of its two seconds idle: 25.5
}

TEST(ReadCpuUsage, TheWindows9xCounterIsNotMeasured) {
    auto sim = monitortest::Machine();
    sim->machine().counters.systemTimes = {0, kSecond};
    sim->machine().counters.idleTimes = {0, 0};
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    sampling.StartCpuCounter(false);
    EXPECT_EQ(sampling.ReadCpuUsage(false), -1);
    sampling.StopCpuCounter(false);
    EXPECT_TRUE(sim->counterQueries().empty());
}

TEST(IsWindowsNT, TrueForTheNtPlatformOnly) {
    auto nt = monitortest::Machine();
    EXPECT_TRUE(monitor::LevelSampling(nt->system(), nt->memory()).IsWindowsNT());
    nt->machine().version->platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
    EXPECT_FALSE(monitor::LevelSampling(nt->system(), nt->memory()).IsWindowsNT());
    nt->machine().version.reset();
    EXPECT_FALSE(monitor::LevelSampling(nt->system(), nt->memory()).IsWindowsNT());
}
