// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorTestMachine.h"
#include "monitor/LevelSampling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace quenvary;

namespace {
// Runs LevelSampling's read methods on a scripted simulated machine and checks what they leave in
// the caller's sample and labels. Each table case builds a machine of its own, overwrites the
// readings it needs, builds the sampling on that machine's system and memory, then makes the read.
// Samples are filled in place, so what a field held before the call matters: a failed drive read
// must clear it, while a missing page file leaves the share alone. The memory percentages count
// what is in use, although their names say available; the drive's percentage does count what is
// available.
constexpr std::uint64_t kGiB = 1073741824;
constexpr std::uint64_t kMiB = 1048576;
} // namespace

// The labels show the free part and the sample holds the part in use. In the second case 512 of
// 768 MiB are free, so the label reads 66% and the field about 33.33.
TEST(ReadMemoryLevels, PageFileLabelsAndSharesInUse) {
    struct Case {
        const char* name;
        std::uint64_t totalPageFile, availPageFile;
        const char* label0;
        const char* label10;
        // The one-byte case fails if the share is worked out in single precision: 104857599 needs
        // 27 bits and a float holds 24, so it would round to the total and give 0 instead of about
        // 0.00000095.
        float pageFilePercent;
    } cases[] = {
        {"half free", kGiB, 536870912, "512 Mb", "(50%)", 50},
        {"two thirds free", 805306368, 536870912, "512 Mb", "(66%)", 100.0f - 200.0f / 3},
        // Megabytes and the percentage are cut, not rounded.
        {"just under a megabyte", 2 * kMiB, kMiB - 1, "0 Mb", "(49%)",
         100 - 100.0f * (kMiB - 1) / (2 * kMiB)},
        {"all but one byte free", 100 * kMiB, 100 * kMiB - 1, "99 Mb", "(99%)", 100.0f / (100 * kMiB)},
        // A machine of more than 4 GiB: 32-bit fields would have wrapped.
        {"8 GiB page file", 8 * kGiB, 6 * kGiB, "6144 Mb", "(75%)", 25},
    };
    for (const Case& c : cases) {
        auto sim = monitortest::Machine();
        sim->machine().memory.totalPageFile = c.totalPageFile;
        sim->machine().memory.availPageFile = c.availPageFile;
        monitor::LevelSampling sampling(sim->system(), sim->memory());
        monitor::SystemLevelSample sample;
        monitor::PageFileLabels labels;
        sampling.ReadMemoryLevels(sample, labels);
        EXPECT_EQ(labels.Label2_0, c.label0) << c.name;
        EXPECT_EQ(labels.Label2_10, c.label10) << c.name;
        EXPECT_FLOAT_EQ(sample.PageFileAvailablePercent, c.pageFilePercent) << c.name;
        EXPECT_EQ(sample.PageFileTotal, c.totalPageFile) << c.name;
        EXPECT_EQ(sample.PageFileAvailable, c.availPageFile) << c.name;
    }
}

// Both page file sizes and both physical sizes exceed 32 bits. The physical share is (24 - 6) / 24
// = 75 % in use; the page file has 30 of 32 GiB free, 93.75 %, which the label cuts to 93 while
// the field keeps the 6.25 in use.
TEST(ReadMemoryLevels, EveryFieldOfAMachineAbove4GiB) {
    auto sim = monitortest::Machine();
    sim->machine().memory = {
        70, 24 * kGiB, 6 * kGiB, 32 * kGiB, 30 * kGiB, std::uint64_t{1} << 47, (std::uint64_t{1} << 46)};
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    monitor::SystemLevelSample sample;
    monitor::PageFileLabels labels;
    sampling.ReadMemoryLevels(sample, labels);
    EXPECT_EQ(sample.MemoryLoadPercent, 70);
    EXPECT_EQ(sample.PhysicalMemoryTotal, 24 * kGiB);
    EXPECT_EQ(sample.PhysicalMemoryAvailable, 6 * kGiB);
    EXPECT_FLOAT_EQ(sample.PhysicalMemoryAvailablePercent, 75);
    EXPECT_EQ(sample.PageFileTotal, 32 * kGiB);
    EXPECT_EQ(sample.PageFileAvailable, 30 * kGiB);
    EXPECT_FLOAT_EQ(sample.PageFileAvailablePercent, 6.25f);
    EXPECT_EQ(sample.VirtualMemoryTotal, std::uint64_t{1} << 47);
    EXPECT_EQ(sample.VirtualMemoryAvailable, std::uint64_t{1} << 46);
    EXPECT_FLOAT_EQ(sample.VirtualMemoryAvailablePercent, 50);
    EXPECT_EQ(labels.Label2_0, "30720 Mb");
    EXPECT_EQ(labels.Label2_10, "(93%)");
}

// A total of 0 leaves nothing to divide by, so the label falls back to 0% and the share is not
// written.
TEST(ReadMemoryLevels, WithoutPageFileTheLabelsShowZeroAndTheShareKeepsItsValue) {
    auto sim = monitortest::Machine();
    sim->machine().memory.totalPageFile = 0;
    sim->machine().memory.availPageFile = 0;
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    monitor::SystemLevelSample sample;
    sample.PageFileAvailablePercent = 12.5f; // the previous sample's
    monitor::PageFileLabels labels;
    sampling.ReadMemoryLevels(sample, labels);
    EXPECT_EQ(labels.Label2_0, "0 Mb");
    EXPECT_EQ(labels.Label2_10, "(0%)");
    // Compared exactly, since the value must be untouched and not merely recalculated to something
    // close.
    EXPECT_EQ(sample.PageFileAvailablePercent, 12.5f);
    EXPECT_EQ(sample.PageFileTotal, 0u);
    // The other shares are still taken.
    EXPECT_FLOAT_EQ(sample.PhysicalMemoryAvailablePercent, 75);
}

TEST(ReadDiskLevels, SizesAndTheFreeShareOfTheDrive) {
    struct Case {
        const char* name;
        std::string drive;
        std::uint64_t total, free, available;
        // Used is the total less what is available, not less what is free: 1000 - 300 = 700 for
        // drive C, although 400 bytes are free.
        std::uint64_t used;
        // Rounded, unlike the page file label: two thirds give 66.6667. A drive of 0 bytes gives 0
        // without a division.
        float percent;
    } cases[] = {
        {"drive C", "C:\\", 1000, 400, 300, 700, 30},
        {"letter in lower case", "c:\\", 1000, 400, 300, 700, 30},
        // A / T x 100 kept with four decimals.
        {"a third available", "C:\\", 3, 1, 1, 2, 33.3333f},
        {"two thirds available", "C:\\", 3, 2, 2, 1, 66.6667f},
        {"4 TiB drive", "C:\\", std::uint64_t{4} << 40, std::uint64_t{1} << 40, std::uint64_t{1} << 40,
         std::uint64_t{3} << 40, 25},
        {"drive of 0 bytes", "C:\\", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto sim = monitortest::Machine();
        sim->machine().drives['C'] = {c.total, c.free, c.available};
        monitor::LevelSampling sampling(sim->system(), sim->memory());
        monitor::SystemLevelSample sample;
        sampling.ReadDiskLevels(c.drive, sample);
        EXPECT_EQ(sample.HDTotalBytes, c.total) << c.name;
        EXPECT_EQ(sample.HDTotalFreeBytes, c.free) << c.name;
        EXPECT_EQ(sample.HDAvailableFreeBytes, c.available) << c.name;
        EXPECT_EQ(sample.HDTotalBytesUsed, c.used) << c.name;
        EXPECT_EQ(sample.HDAvailablePercent, c.percent) << c.name;
    }
}

// The sample is first filled from drive C, so zeros afterwards can only come from the failed read
// clearing the old values.
TEST(ReadDiskLevels, ADriveThatCannotBeReadSetsAllFiveFieldsToZero) {
    for (const std::string drive : {"Q:\\", ""}) {
        auto sim = monitortest::Machine();
        monitor::LevelSampling sampling(sim->system(), sim->memory());
        monitor::SystemLevelSample sample;
        sampling.ReadDiskLevels("C:\\", sample);
        ASSERT_EQ(sample.HDTotalBytes, 1000u);
        sampling.ReadDiskLevels(drive, sample);
        EXPECT_EQ(sample.HDTotalBytes, 0u) << drive;
        EXPECT_EQ(sample.HDTotalFreeBytes, 0u) << drive;
        EXPECT_EQ(sample.HDAvailableFreeBytes, 0u) << drive;
        EXPECT_EQ(sample.HDTotalBytesUsed, 0u) << drive;
        EXPECT_EQ(sample.HDAvailablePercent, 0) << drive;
    }
}

TEST(GetWindowsFolder, TheFolderWhenItFitsTheBuffer) {
    auto sim = monitortest::Machine();
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    EXPECT_EQ(sampling.GetWindowsFolder(), "C:\\WINDOWS");
    const std::string longest = "C:\\" + std::string(251, 'w'); // 254 characters and the NUL
    // Set after the sampling was built: the folder is read from the machine on each call, not kept
    // from the first one.
    sim->machine().windowsFolder = longest;
    EXPECT_EQ(sampling.GetWindowsFolder(), longest);
    // One more does not fit: the call writes nothing, so no garbage comes back.
    sim->machine().windowsFolder = longest + "w";
    EXPECT_EQ(sampling.GetWindowsFolder(), "");
}
