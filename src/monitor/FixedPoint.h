// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exact decimal arithmetic of the processor and disk figures: numbers kept with four decimal
// places as whole numbers of ten-thousandths, wide enough that no 64-bit reading overflows.

namespace quenvary::monitor {

using Wide = __int128;

inline constexpr Wide kFourDecimals = 10000;

// numerator / denominator as a whole number, halves to the even neighbour. denominator != 0.
constexpr Wide DivideHalfEven(Wide numerator, Wide denominator) {
    const bool negative = (numerator < 0) != (denominator < 0);
    const Wide a = numerator < 0 ? -numerator : numerator;
    const Wide b = denominator < 0 ? -denominator : denominator;
    Wide quotient = a / b;
    const Wide twice = 2 * (a % b);
    if (twice > b || (twice == b && quotient % 2 != 0))
        ++quotient;
    return negative ? -quotient : quotient;
}

} // namespace quenvary::monitor
