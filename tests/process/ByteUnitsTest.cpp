// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ByteUnits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace quenvary::process;

// Checks that byte counts turn into whole kilobytes and megabytes by rounding to the nearest, with
// exact halves going to the even neighbour, over the whole unsigned 64-bit range.
TEST(ByteUnits, RoundToNearestWithHalvesToEven) {
    constexpr std::uint64_t KiB = 1024, MiB = 1048576;
    // Quotients whose byte counts lie far past a double's exact range: the single byte above
    // the half must still lift an even quotient.
    constexpr std::uint64_t evenKb = std::uint64_t{1} << 53, evenMb = std::uint64_t{1} << 43;
    // The large cases start at 2^63 bytes, where neighbouring doubles are 2048 apart, so 512 and
    // 513 extra bytes would look alike in floating point. The largest input is 2^54 - 1 KB and
    // 1023 bytes and must round up to 2^54; adding half a unit before dividing would wrap to zero.
    const struct {
        std::uint64_t bytes;
        std::int64_t kb;
    } kbCases[] = {
        {0, 0},
        {511, 0},
        {512, 0}, // 0.5 -> 0
        {513, 1},
        {1536, 2}, // 1.5 -> 2
        {2560, 2}, // 2.5 -> 2
        {24 * 1024 * MiB, 25165824},
        {evenKb * KiB + 512, static_cast<std::int64_t>(evenKb)},
        {evenKb * KiB + 513, static_cast<std::int64_t>(evenKb + 1)},
        {(evenKb + 1) * KiB + 512, static_cast<std::int64_t>(evenKb + 2)},
        {std::numeric_limits<std::uint64_t>::max(), std::int64_t{1} << 54},
    };
    for (const auto& c : kbCases)
        EXPECT_EQ(KilobytesOf(c.bytes), c.kb) << c.bytes;

    const struct {
        std::uint64_t bytes;
        std::int64_t mb;
    } mbCases[] = {
        {MiB / 2, 0},
        {MiB * 3 / 2, 2},
        {MiB * 5 / 2, 2},
        {MiB * 7 / 2, 4},
        {MiB * 5 / 2 + 1, 3},
        {std::uint64_t{500107862016}, 476940}, // a "500 GB" disk
        {evenMb * MiB + MiB / 2, static_cast<std::int64_t>(evenMb)},
        {evenMb * MiB + MiB / 2 + 1, static_cast<std::int64_t>(evenMb + 1)},
    };
    for (const auto& c : mbCases)
        EXPECT_EQ(MegabytesOf(c.bytes), c.mb) << c.bytes;
}
