// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What of a text is UTF-8: names and data from outside carry any bytes, and what is written
// for a person or another program must say which bytes were not text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenvary::support {

// Length of the well-formed UTF-8 sequence at text[i] (1 for ASCII), or 0 when there is none:
// a stray or cut sequence, an overlong form, a surrogate or a value past U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// Appends character c (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, std::uint32_t c);

// Text as UTF-16LE, as Windows keeps it. Any bytes come back from Utf16LeToUtf8: a byte that is
// not UTF-8 (0x80 to 0xFF) is carried by the lone surrogate U+DC80 to U+DCFF.
std::string Utf8ToUtf16Le(std::string_view text);

// UTF-16LE as UTF-8: a surrogate pair is its character, a lone U+DC80 to U+DCFF the byte it
// carries. Nothing for an odd byte count or another lone surrogate; badUnit is then the unit
// where the text stops being UTF-16 (the count of whole units for an odd byte at the end).
std::optional<std::string> Utf16LeToUtf8(std::string_view utf16le, std::size_t& badUnit);

// Orders two texts as a list orders its rows: letters compared without their case (each
// character folded to one case, so "ä" meets "Ä" and "ſ" meets "s"), in UTF-16 order, as the
// window's toolkit orders them; a byte that is not UTF-8 counts as U+FFFD. Negative, 0 or
// positive, as strcmp.
int CompareWithoutCase(std::string_view a, std::string_view b);

} // namespace quenvary::support
