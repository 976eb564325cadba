// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/FormatFilesize.h"

#include <gtest/gtest.h>

using namespace quenvary;

// Pins the text a byte count becomes under an explicitly passed QLocale, from the unit boundaries
// and rounding to the separators.
TEST(FormatFilesize, UnitsJoinWithoutAGap) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The boundaries differ: exactly 1024 still prints as bytes and 1025 is the first K, whereas
    // 1048576 and 1073741824 already take the larger unit.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1024, "1,024 B"},
        {1025, "1 K"},
        {1536, "2 K"}, // halves upward
        {2048, "2 K"},
        {1048575, "1,024 K"},
        {1048576, "1.00 MB"},
        {1073741823, "1,024.00 MB"},
        {1073741824, "1.00 GB"},
        {5368709120.0, "5.00 GB"},
        {1073741824.0 * 1234567.891, "1,234,567.89 GB"},
        {1073741824.0 * 1.125, "1.13 GB"}, // halves upward
        {-5, "-5 B"},
        {0.4, "0 B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(monitor::FormatFilesize(c.value, english), c.text) << c.value;
}

// Both symbols must follow the locale argument: 1234.5 GB needs the German point for grouping and
// comma for decimals.
TEST(FormatFilesize, TheLocalesGroupingAndDecimalSymbols) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(monitor::FormatFilesize(1024, german), "1.024 B");
    EXPECT_EQ(monitor::FormatFilesize(1073741824.0 * 1234.5, german), "1.234,50 GB");
    const QLocale french(QLocale::French, QLocale::France);
    EXPECT_EQ(monitor::FormatFilesize(1048576.0 * 1.25, french), "1,25 MB");
}
