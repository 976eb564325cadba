// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/ByteUnits.h"

#include "support/Numbers.h"

namespace quenvary::process {

namespace {
// n / d rounded with halves to even, for a power-of-two d. Only the parity of the quotient
// and the fraction decide the rounding, and both are exact in a double, whereas n itself
// is not once it passes 2^53.
std::int64_t DivideRounded(std::uint64_t n, std::uint64_t d) {
    const std::uint64_t q = n / d;
    const std::uint64_t odd = q & 1u;
    const double tail = static_cast<double>(odd) + static_cast<double>(n % d) / static_cast<double>(d);
    return static_cast<std::int64_t>(q - odd) + support::RoundHalfEven(tail);
}
} // namespace

std::int64_t KilobytesOf(std::uint64_t bytes) {
    return DivideRounded(bytes, 1024u);
}
std::int64_t MegabytesOf(std::uint64_t bytes) {
    return DivideRounded(bytes, 1048576u);
}

} // namespace quenvary::process
