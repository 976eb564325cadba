// SPDX-License-Identifier: GPL-3.0-or-later
// The processor share of a process between readings, as top and ps count it.
#include "process/ProcessRecord.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quenvary::process;
using quenvary::platform::ProcessTimes;

namespace {

// Checks the processor share worked out from a process's start time, its user and kernel time, and
// the time of the reading. The first test compares pairs of readings, the second takes one reading
// over the whole life, and the last feeds a series to RecentShare, which keeps state between
// calls. No value means that no share can be told, which is different from 0.0 for a process that
// slept.
constexpr std::uint64_t kSecond = 10'000'000; // in units of 100 ns

ProcessTimes At(std::uint64_t startedAt, std::uint64_t user, std::uint64_t kernel, std::uint64_t readAt) {
    return {startedAt, user, kernel, readAt};
}

TEST(ProcessorShare, BetweenTwoReadingsOfOneProcess) {
    // The share is the growth of user plus kernel time divided by the time between the readings,
    // times 100: 3 s + 1 s over 2 s gives 200. The start time tells processes apart, so 5 against
    // 6 gives no value.
    const struct {
        const char* why;
        ProcessTimes before;
        ProcessTimes after;
        std::optional<double> share;
    } cases[] = {
        {"one processor busy all the second", At(5, 0, 0, 100 * kSecond),
         At(5, kSecond / 2, kSecond / 2, 101 * kSecond), 100.0},
        {"two processors busy count twice", At(5, 0, 0, 10 * kSecond),
         At(5, 3 * kSecond, kSecond, 12 * kSecond), 200.0},
        {"asleep", At(5, 7, 3, 10 * kSecond), At(5, 7, 3, 11 * kSecond), 0.0},
        {"a quarter of half a second", At(5, 0, 0, 10 * kSecond),
         At(5, kSecond / 8, 0, 10 * kSecond + kSecond / 2), 25.0},
        {"another process under the identifier", At(5, 0, 0, 10 * kSecond), At(6, kSecond, 0, 11 * kSecond),
         std::nullopt},
        {"no time passed", At(5, 0, 0, 10 * kSecond), At(5, 0, 0, 10 * kSecond), std::nullopt},
        {"the clock went back", At(5, 0, 0, 10 * kSecond), At(5, 1, 0, 9 * kSecond), std::nullopt},
        {"the count went back", At(5, 9, 0, 10 * kSecond), At(5, 1, 0, 11 * kSecond), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto share = ProcessorShare(c.before, c.after);
        // Asserted first, because reading an empty optional is undefined.
        ASSERT_EQ(share.has_value(), c.share.has_value()) << c.why;
        if (share)
            EXPECT_DOUBLE_EQ(*share, *c.share) << c.why;
    }
}

TEST(ProcessorShare, OverTheWholeLifeAsPsCountsIt) {
    // Ten seconds old, two of them on a processor: ps -o %cpu says 20.0.
    EXPECT_DOUBLE_EQ(*LifetimeProcessorShare(At(90 * kSecond, kSecond, kSecond, 100 * kSecond)), 20.0);
    // The age is 100 s - 100 s = 0, which cannot be divided by.
    EXPECT_EQ(LifetimeProcessorShare(At(100 * kSecond, 0, 0, 100 * kSecond)), std::nullopt)
        << "not yet alive";
}

TEST(RecentShare, FollowsOneProcessOverItsLastTwoReadings) {
    RecentShare recent;
    recent.Follow(42);
    EXPECT_EQ(recent.id(), 42u);
    EXPECT_EQ(recent.Share(), std::nullopt) << "one reading tells nothing";
    recent.Add(At(5, 0, 0, 10 * kSecond));
    EXPECT_EQ(recent.Share(), std::nullopt);
    recent.Add(At(5, kSecond / 2, 0, 11 * kSecond));
    EXPECT_DOUBLE_EQ(*recent.Share(), 50.0);
    // Counted from the first reading, this would be 0.5 s over 2 s, or 25.
    recent.Add(At(5, kSecond / 2, 0, 12 * kSecond));
    EXPECT_DOUBLE_EQ(*recent.Share(), 0.0) << "only the last second counts";
    recent.Add(std::nullopt);
    EXPECT_EQ(recent.Share(), std::nullopt) << "the process has gone";

    recent.Add(At(5, 0, 0, 10 * kSecond));
    recent.Follow(43);
    recent.Add(At(7, kSecond, 0, 13 * kSecond));
    EXPECT_EQ(recent.Share(), std::nullopt) << "readings of the process followed before are dropped";
}

} // namespace
