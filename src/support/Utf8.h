// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What of a text is UTF-8: names and data from outside carry any bytes, and what is written
// for a person or another program must say which bytes were not text.
#include <cstddef>
#include <string_view>

namespace quenvary::support {

// Length of the well-formed UTF-8 sequence at text[i] (1 for ASCII), or 0 when there is none:
// a stray or cut sequence, an overlong form, a surrogate or a value past U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// Orders two texts as a list orders its rows: letters compared without their case (each
// character folded to one case, so "ä" meets "Ä" and "ſ" meets "s"), in UTF-16 order, as the
// window's toolkit orders them; a byte that is not UTF-8 counts as U+FFFD. Negative, 0 or
// positive, as strcmp.
int CompareWithoutCase(std::string_view a, std::string_view b);

} // namespace quenvary::support
