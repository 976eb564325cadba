// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/SmapsRollup.h"

#include <gtest/gtest.h>

#include <string>

namespace quenvary::platform::host {
namespace {

// As a 6.x kernel writes it (this machine's cat, then a ccache run).
constexpr const char* kCat =
    "555fb3be1000-7ffdd5fd3000 ---p 00000000 00:00 0                          [rollup]\n"
    "Rss:                1728 kB\n"
    "Pss:                 215 kB\n"
    "Pss_Dirty:           112 kB\n"
    "Pss_Anon:            112 kB\n"
    "Pss_File:            103 kB\n"
    "Pss_Shmem:             0 kB\n"
    "Shared_Clean:       1576 kB\n"
    "Shared_Dirty:          0 kB\n"
    "Private_Clean:        40 kB\n"
    "Private_Dirty:       112 kB\n"
    "Referenced:         1728 kB\n"
    "Anonymous:           112 kB\n"
    "KSM:                   0 kB\n"
    "LazyFree:              0 kB\n"
    "AnonHugePages:         0 kB\n"
    "ShmemPmdMapped:        0 kB\n"
    "FilePmdMapped:         0 kB\n"
    "Shared_Hugetlb:        0 kB\n"
    "Private_Hugetlb:       0 kB\n"
    "Swap:                  0 kB\n"
    "SwapPss:               0 kB\n"
    "Locked:                0 kB\n";

// As a 4.19 kernel writes it, for a process partly swapped out: no Pss_ breakdown yet.
constexpr const char* kOlderKernelSwapped =
    "00400000-7ffc8f1fe000 ---p 00000000 00:00 0                              [rollup]\n"
    "Rss:              182340 kB\n"
    "Pss:              151207 kB\n"
    "Shared_Clean:      40212 kB\n"
    "Shared_Dirty:       1204 kB\n"
    "Private_Clean:      8120 kB\n"
    "Private_Dirty:    132804 kB\n"
    "Referenced:       180020 kB\n"
    "Anonymous:        133508 kB\n"
    "LazyFree:              0 kB\n"
    "AnonHugePages:     67584 kB\n"
    "ShmemPmdMapped:        0 kB\n"
    "Shared_Hugetlb:        0 kB\n"
    "Private_Hugetlb:       0 kB\n"
    "Swap:              20488 kB\n"
    "SwapPss:           20488 kB\n"
    "Locked:                0 kB\n";

// Takes the first match out of a copy. Text that does not contain the line comes back unchanged,
// so the argument must match the sample to the blank; a slip shows up as a failed case, because
// the untouched sample parses. Passing the line end too removes the line whole, leaving no empty
// one.
std::string Without(std::string text, const std::string& line) {
    const std::size_t at = text.find(line);
    return at == std::string::npos ? text : text.erase(at, line.size());
}

// Here the callers leave the line end out of both arguments, so the one in the sample stays and
// the next line still starts on its own. The new text may be shorter or longer than the old.
std::string Replaced(std::string text, const std::string& line, const std::string& by) {
    const std::size_t at = text.find(line);
    return at == std::string::npos ? text : text.replace(at, line.size(), by);
}

// The unique figure is Private_Clean plus Private_Dirty: for the first sample 40 + 112 = 152 kB,
// or 155648 bytes. The swapped figure comes from Swap, not SwapPss; both samples hold equal values
// for those two, so it is the cases that alter the Swap line alone that tell them apart.
TEST(SmapsRollup, ReadsProportionalUniqueAndSwappedBytes) {
    struct Case {
        std::string name;
        std::string text;
        // All three figures or none: one line that is absent or unreadable refuses the whole text,
        // so a caller does not get a partial result that looks like a small process.
        std::optional<MemoryFigures> figures;
    };
    const std::string cat = kCat;
    // The limit in kB is 2^54 - 1, as 2^54 * 1024 is 2^64. In the last case each half is 2^64 -
    // 1024 bytes and fits, but the sum would wrap to 2^64 - 2048 and look like a valid figure, so
    // the addition needs its own check.
    const Case cases[] = {
        {"6.x kernel", cat, MemoryFigures{215 * 1024, (40 + 112) * 1024, 0}},
        {"4.19 kernel, swapped", kOlderKernelSwapped,
         MemoryFigures{151207ull * 1024, (8120ull + 132804) * 1024, 20488ull * 1024}},
        {"no final line end", cat.substr(0, cat.size() - 1), MemoryFigures{215 * 1024, (40 + 112) * 1024, 0}},
        // The breakdown lines start like the figures' own and must not stand in for them.
        {"no Pss line", Without(cat, "Pss:                 215 kB\n"), std::nullopt},
        {"no Swap line", Without(cat, "Swap:                  0 kB\n"), std::nullopt},
        {"no Private_Clean", Without(cat, "Private_Clean:        40 kB\n"), std::nullopt},
        {"no Private_Dirty", Without(cat, "Private_Dirty:       112 kB\n"), std::nullopt},
        {"empty", "", std::nullopt},
        {"header only", "00400000-7ffc8f1fe000 ---p 00000000 00:00 0 [rollup]\n", std::nullopt},
        {"no unit", Replaced(cat, "Pss:                 215 kB", "Pss: 215"), std::nullopt},
        {"pages, not kB", Replaced(cat, "Swap:                  0 kB", "Swap: 0 pages"), std::nullopt},
        {"negative", Replaced(cat, "Private_Dirty:       112 kB", "Private_Dirty: -112 kB"), std::nullopt},
        {"letters in the number", Replaced(cat, "Pss:                 215 kB", "Pss: 2x5 kB"), std::nullopt},
        {"past 64 bits", Replaced(cat, "Pss:                 215 kB", "Pss: 99999999999999999999 kB"),
         std::nullopt},
        {"bytes past 64 bits", Replaced(cat, "Swap:                  0 kB", "Swap: 18014398509481984 kB"),
         std::nullopt},
        {"largest kB that fits", Replaced(cat, "Swap:                  0 kB", "Swap: 18014398509481983 kB"),
         MemoryFigures{215 * 1024, (40 + 112) * 1024, 18014398509481983ull * 1024}},
        // Each private half fits, their sum does not.
        {"unique sum past 64 bits",
         Replaced(Replaced(cat, "Private_Clean:        40 kB", "Private_Clean: 18014398509481983 kB"),
                  "Private_Dirty:       112 kB", "Private_Dirty: 18014398509481983 kB"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto figures = ParseSmapsRollup(c.text);
        // Ends the test at the first mismatch, so the block below dereferences c.figures only when
        // both sides hold a value.
        ASSERT_EQ(figures.has_value(), c.figures.has_value());
        if (figures) {
            // Comparing the figures one by one lets a failure name the one that differs.
            EXPECT_EQ(figures->pss, c.figures->pss);
            EXPECT_EQ(figures->uss, c.figures->uss);
            EXPECT_EQ(figures->swap, c.figures->swap);
        }
    }
}

} // namespace
} // namespace quenvary::platform::host
