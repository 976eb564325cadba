// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/FormatFilesize.h"

#include "support/Numbers.h"

#include <cmath>
#include <cstdio>

namespace quenvary::monitor {

namespace {

// value with the given decimals, halves upward, its whole part grouped by threes.
std::string Grouped(double value, int decimals, const std::string& group, const std::string& point) {
    // Scaling first lets one whole-number rounding do the work: 1.4648 with two decimals becomes
    // 146.48, rounds to 146 and is split into 1 and 46 further down.
    const double scaled = value * std::pow(10.0, decimals);
    std::string digits;
    bool negative = false;
    // The bound lies just under 2^53, so the rounded value also fits std::int64_t.
    if (std::fabs(scaled) < 9e15) {
        const std::int64_t whole = support::RoundHalfUp(scaled);
        negative = whole < 0;
        digits = std::to_string(negative ? -whole : whole);
    } else {
        // Beyond 2^53 a double holds no fraction to round.
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", std::fabs(scaled));
        digits = text;
        negative = scaled < 0;
    }
    // Pads so that at least one digit stands before the decimals: 5 with two decimals becomes 005,
    // which reads 0.05.
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    const std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    const std::string integer = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    std::string text;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // A separator goes in where a multiple of three digits remains: 1234567 is cut before the
        // 2 and before the 5.
        if (i > 0 && (integer.size() - i) % 3 == 0)
            text += group;
        text += integer[i];
    }
    if (decimals > 0)
        text += point + fraction;
    return (negative ? "-" : "") + text;
}

} // namespace

std::string FormatFilesize(double nValue, const QLocale& locale) {
    if (!std::isfinite(nValue))
        nValue = 0;
    const std::string group = locale.groupSeparator().toStdString();
    const std::string point = locale.decimalPoint().toStdString();
    // Negative values and exactly 1024 end here, as bytes; 1025 is already 1 K.
    if (nValue <= 1024)
        return Grouped(nValue, 0, group, point) + " B";
    // The unit is chosen before rounding, so 1048575 still counts as kilobytes and rounds to 1024
    // K.
    if (nValue < 1048576)
        return Grouped(nValue / 1024, 0, group, point) + " K";
    if (nValue < 1073741824)
        return Grouped(nValue / 1048576, 2, group, point) + " MB";
    return Grouped(nValue / 1073741824, 2, group, point) + " GB";
}

} // namespace quenvary::monitor
