// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostSystem.h"
#include "platform/host/VmText.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quenvary::platform::host {
namespace {

// A counter is matched by its whole name and holds a value only if the text after the name is an
// unsigned 64-bit whole number. Otherwise it stays empty, which keeps "not given" apart from a
// count of zero. The page size does not come from the text: it is the second argument, handed back
// in the result.
TEST(VmText, VmstatCountersAreReadByNameAndRefusedWhenTheyAreNotWholeNumbers) {
    const PageCounters c = ParseVmstat("nr_free_pages 4000\n"
                                       "pgmajfault 969\n"
                                       "workingset_refault_anon 7\n"
                                       "workingset_refault_file 23989\n"
                                       "pswpin 3\n"
                                       "pswpout 18446744073709551615\n",
                                       16384);
    EXPECT_EQ(c.majorFaults, 969u);
    EXPECT_EQ(c.refaultsAnon, 7u);
    EXPECT_EQ(c.refaultsFile, 23989u);
    EXPECT_EQ(c.swapIns, 3u);
    // 2^64 - 1, the largest count that fits; the table below gives pgmajfault one more, and that
    // is refused rather than wrapped to 0.
    EXPECT_EQ(c.swapOuts, 18446744073709551615u);
    EXPECT_EQ(c.pageBytes, 16384u);

    // In the rows, {} means the counter must be empty, not zero.
    const struct {
        const char* text;
        std::optional<std::uint64_t> file;
        std::optional<std::uint64_t> major;
    } cases[] = {
        {"workingset_refault 40\npgmajfault 2", 40, 2},                  // kernels before 5.9
        {"workingset_refault_file 5\nworkingset_refault 40\n", 5, {}},   // the newer field wins
        {"pgmajfault -1\n", {}, {}},
        {"pgmajfault 18446744073709551616\n", {}, {}},                   // past 64 bits
        {"pgmajfault 12x\n", {}, {}},
        {"pgmajfault\n", {}, {}},
        {"pgmajfault_x 5\n", {}, {}},
        {"", {}, {}},
    };
    // Both counters are checked on every row, so a row that names only one also shows that the
    // other stays empty.
    for (const auto& k : cases) {
        const PageCounters p = ParseVmstat(k.text, 4096);
        EXPECT_EQ(p.refaultsFile, k.file) << k.text;
        EXPECT_EQ(p.majorFaults, k.major) << k.text;
    }
}

// The "some" line comes first and carries a different avg10, so taking the wrong line shows: the
// first row must give 23.45, not 1.00. Values outside 0 to 100 give nothing.
TEST(VmText, PressureIsTheFullLinesTenSecondAverage) {
    const struct {
        const char* text;
        // 0.0 is a real answer, no stall in the last ten seconds; nullopt means the text gave no
        // usable figure.
        std::optional<double> percent;
    } cases[] = {
        {"some avg10=1.00 avg60=0.50 avg300=0.10 total=100\nfull avg10=23.45 avg60=0.00 avg300=0.00 total=5\n",
         23.45},
        {"some avg10=50.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0", 0.0},
        {"some avg10=50.00 avg60=0 avg300=0 total=0\n", std::nullopt}, // kernels with no "full" line
        {"full avg10=100.00 total=1\n", 100.0},
        {"full avg10=100.01 total=1\n", std::nullopt},
        {"full avg10=-1 total=1\n", std::nullopt},
        {"full avg10=nan total=1\n", std::nullopt},
        {"full avg10= total=1\n", std::nullopt},
        {"full avg60=3.00\n", std::nullopt},
        {"", std::nullopt},
    };
    // The doubles are compared exactly, so the parsed text must round to the same double as the
    // literal in the table.
    for (const auto& c : cases)
        EXPECT_EQ(PressureFullAvg10(c.text), c.percent) << c.text;
}

TEST(VmText, ThisMachinesCountersAndPageCacheAreRead) {
    HostMemory memory;
    // Opened only to learn whether the file is there; the counters are read through HostMemory.
    std::ifstream vmstat("/proc/vmstat");
    if (!vmstat)
        GTEST_SKIP() << "no /proc/vmstat";
    const PageCounters counters = memory.ReadPageCounters();
    // The live counts differ by machine and may be zero, so only their presence is checked.
    EXPECT_TRUE(counters.majorFaults.has_value());
    EXPECT_GT(counters.pageBytes, 0u);
    EXPECT_TRUE(memory.PageCacheBytes().has_value());
    // A kernel with pressure accounting gives a share; one without gives nothing, never a guess.
    if (std::ifstream("/proc/pressure/memory"))
        EXPECT_TRUE(memory.MemoryStallPercent().has_value());
    else
        EXPECT_FALSE(memory.MemoryStallPercent().has_value());
}

} // namespace
} // namespace quenvary::platform::host
