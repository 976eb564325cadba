// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Numbers.h"

#include <gtest/gtest.h>

using namespace quenvary::support;

// Pins down reading a number from the start of a text, where blanks are skipped even between
// digits and 0 stands for no number or one too large, and two rules for rounding halves.
TEST(LeadingNumber, ReadsTheNumberAtTheStartOfAText) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"512 Mb", 512},     {"123.40 MB", 123.4}, {"", 0},          {"Total :", 0},
        {" 1", 1},           {"1.5", 1.5},         {"-3.25x", -3.25}, {"1 2 3", 123},
        {"\t4\n5", 45},      {"1E3", 1000},        {"2e-1kb", 0.2},  {"7E", 7},
        {".5", 0.5},         {"-", 0},             {"+.", 0},        {"1e999", 0},
        {"abc12", 0},        {"12abc", 12},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Rounding, HalvesGoToEvenOrUpByRule) {
    const struct {
        double value;
        std::int64_t even;
        std::int64_t up;
    } cases[] = {
        {0.5, 0, 1}, {1.5, 2, 2}, {2.5, 2, 3}, {-0.5, 0, 0}, {-1.5, -2, -1}, {2.4, 2, 2}, {2.6, 3, 3},
    };
    // The rules part only on halves: 2.5 gives 2 to even and 3 up. Up means towards positive
    // infinity, so -1.5 gives -1.
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.value), c.even) << c.value;
        EXPECT_EQ(RoundHalfUp(c.value), c.up) << c.value;
    }
}
