// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace quenvary::support {

namespace {
// Reads numbers out of free text and turns doubles into whole numbers. LeadingNumber drops the
// blanks, copies only the characters that fit a number's form, and hands that copy to strtod.
// RoundHalfUp does its own shift and floor, then leaves the range and finiteness checks to
// RoundHalfEven.
bool IsIgnoredBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

// "1 234.5 kB" is kept as "1234.5kB", of which "1234.5" is copied and converted.
double LeadingNumber(std::string_view text) {
    // Gather the characters that take part, dropping blanks wherever they stand.
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (!IsIgnoredBlank(c))
            kept.push_back(c);

    std::size_t i = 0;
    std::string number;
    if (i < kept.size() && (kept[i] == '+' || kept[i] == '-'))
        number.push_back(kept[i++]);
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while "-" and "."
    // give 0.
    std::size_t digits = 0;
    while (i < kept.size() && IsDigit(kept[i])) {
        number.push_back(kept[i++]);
        ++digits;
    }
    if (i < kept.size() && kept[i] == '.') {
        number.push_back(kept[i++]);
        while (i < kept.size() && IsDigit(kept[i])) {
            number.push_back(kept[i++]);
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    if (i < kept.size() && (kept[i] == 'E' || kept[i] == 'e')) {
        // The exponent is gathered apart and joined only if it has a digit: "3em" stays 3.
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < kept.size() && (kept[j] == '+' || kept[j] == '-'))
            exponent.push_back(kept[j++]);
        std::size_t expDigits = 0;
        while (j < kept.size() && IsDigit(kept[j])) {
            exponent.push_back(kept[j++]);
            ++expDigits;
        }
        if (expDigits > 0)
            number += exponent;
    }
    // strtod is locale-dependent for the decimal point; the C locale is never changed here.
    const double value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

std::int64_t RoundHalfEven(double value) {
    if (!std::isfinite(value))
        return 0;
    const double r = std::nearbyint(value); // default rounding mode: to nearest, ties to even
    // Converting a double outside the range of int64 is undefined, so values are clamped from
    // 9.2e18 on, a little short of the real limit near 9.223e18.
    if (r >= 9.2e18 || r <= -9.2e18)
        return r > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// 2.5 gives 3 and -2.5 gives -2, where RoundHalfEven alone would give 2 and -2.
std::int64_t RoundHalfUp(double value) { return RoundHalfEven(std::floor(value + 0.5)); }

std::string DecimalText(std::int64_t value) { return std::to_string(value); }

} // namespace quenvary::support
