// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace quenvary::support {

// The leading number of a text, as every figure read back from a label, a text box, a list
// cell or a stored text is read: blanks, tabs and line feeds are ignored wherever they stand;
// an optional sign, digits, an optional "." and digits, an optional exponent; reading stops at
// the first character that cannot continue the number. A text that does not begin with a
// number gives 0. "." is the decimal point whatever the locale.
double LeadingNumber(std::string_view text);

// Converting a computed number to a whole number: halves go to the even neighbour.
std::int64_t RoundHalfEven(double value);

// Formatting with the pattern "0": halves go upward.
std::int64_t RoundHalfUp(double value);

// Decimal text of a whole number.
std::string DecimalText(std::int64_t value);

} // namespace quenvary::support
