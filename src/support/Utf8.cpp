// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Utf8.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

namespace quenvary::support {

// Checks and writes UTF-8, compares texts without regard to case in UTF-16 order, and converts
// between UTF-8 and little-endian UTF-16. Utf8SequenceLength is the one judge of what is well
// formed, with 0 for anything that is not; DecodeAt builds on it and feeds both the comparison and
// Utf8ToUtf16Le. A byte that is not UTF-8 travels through UTF-16 as a lone low surrogate from
// 0xDC80 to 0xDCFF, which Utf16LeToUtf8 turns back into that byte, so the two conversions must
// keep to the same mapping.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    if (i >= text.size())
        return 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Does not check c: the caller must keep it within U+10FFFF and away from surrogates. U+20AC takes
// the three-byte branch: 0x20AC >> 12 is 2, giving E2, and the two lower groups of six bits give
// 82 and AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// The character at text[i], and the bytes it takes; U+FFFD for one byte that is not UTF-8.
std::uint32_t DecodeAt(std::string_view text, std::size_t i, std::size_t& length) {
    length = Utf8SequenceLength(text, i);
    if (length == 0) {
        // A length of 1 instead of 0 keeps the callers' loops moving past a bad byte.
        length = 1;
        return 0xFFFD;
    }
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    // Indexed by the sequence length, 1 to 4: the bits of the lead byte that belong to the
    // character. The bytes were checked above, so the loop only gathers six bits from each.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t code = byte(0) & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (byte(k) & 0x3F);
    return code;
}

// One case for every letter: the lower case of its upper case, by the C library's Unicode
// tables (the C.UTF-8 locale, whatever the user's locale), so that "ſ" and "s" or "ς" and "σ"
// meet. Without those tables only A to Z fold.
std::uint32_t Fold(std::uint32_t c) {
    // ASCII is folded without the tables, so it works the same whether or not the locale could be
    // made.
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    // Made once, on the first character past ASCII, and kept for the life of the program.
    static const locale_t tables = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!tables)
        return c;
    const auto wide = static_cast<wint_t>(c);
    // Going up first is what joins variants: "ς" is lower case already, but its upper case "Σ"
    // goes down to "σ".
    return static_cast<std::uint32_t>(::towlower_l(::towupper_l(wide, tables), tables));
}

// The UTF-16 units of a text, one at a time: the toolkit's strings are in UTF-16, and a
// character past U+FFFF sorts by its surrogates, below U+E000.
class Utf16Units {
public:
    explicit Utf16Units(std::string_view text) : text_(text) {}
    bool Next(std::uint32_t& unit) {
        // The second half of a split character is handed out before more text is read. Zero can
        // mean "none pending" because a low surrogate is at least 0xDC00.
        if (pendingLow_) {
            unit = pendingLow_;
            pendingLow_ = 0;
            return true;
        }
        if (at_ >= text_.size())
            return false;
        std::size_t length = 0;
        // Folding comes before the split, since a single surrogate has no case. Bytes that are not
        // UTF-8 all arrive as U+FFFD and so compare equal to one another.
        const std::uint32_t c = Fold(DecodeAt(text_, at_, length));
        at_ += length;
        if (c < 0x10000) {
            unit = c;
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D now, and its lower
            // ten, 0x200, give 0xDE00 on the next call.
            unit = 0xD800 + ((c - 0x10000) >> 10);
            pendingLow_ = 0xDC00 + ((c - 0x10000) & 0x3FF);
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::uint32_t pendingLow_ = 0;
};

} // namespace

// Gives -1, 0 or 1 by the first unit that differs; a text that is the start of the other comes
// first. Zero means equal after folding, not the same bytes.
int CompareWithoutCase(std::string_view a, std::string_view b) {
    Utf16Units left(a), right(b);
    for (;;) {
        std::uint32_t x = 0, y = 0;
        // Both sides are advanced before either result is tested, which tells a shorter text from
        // two that end together.
        const bool more = left.Next(x);
        const bool moreRight = right.Next(y);
        if (!more || !moreRight)
            return more ? 1 : moreRight ? -1 : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
}

namespace {

// The low byte goes first, so 0x20AC becomes AC 20. The unit must fit in 16 bits.
void AppendUnit(std::string& out, std::uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

} // namespace

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    // Two bytes of output for each byte of input is the most that can be needed, reached by ASCII
    // and by bad bytes.
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const std::uint32_t c = DecodeAt(text, i, length);
        // The length is asked for again because DecodeAt gives U+FFFD both for a bad byte and for
        // a real U+FFFD in the text; only the former may become a surrogate.
        if (Utf8SequenceLength(text, i) == 0) {
            AppendUnit(out, 0xDC00 | static_cast<unsigned char>(text[i])); // one byte, 0x80 or more
        } else if (c >= 0x10000) {
            AppendUnit(out, 0xD800 + ((c - 0x10000) >> 10));
            AppendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            AppendUnit(out, c);
        }
        i += length;
    }
    return out;
}

std::optional<std::string> Utf16LeToUtf8(std::string_view utf16le, std::size_t& badUnit) {
    const std::size_t units = utf16le.size() / 2;
    const auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(utf16le[2 * i]) |
                                          static_cast<unsigned char>(utf16le[2 * i + 1]) << 8);
    };
    const auto isLow = [](std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = unit(i);
        // Pairs are tested first, because the low half of a proper pair may itself lie between
        // 0xDC80 and 0xDCFF and would otherwise be taken for a kept byte.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && isLow(unit(i + 1))) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // The reverse of Utf8ToUtf16Le: 0xDCFF becomes the single byte FF again.
            out += static_cast<char>(u & 0xFF);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Any other lone surrogate fails the whole conversion. The position counts 16-bit
            // units, not bytes, and badUnit is left alone on success.
            badUnit = i;
            return std::nullopt;
        } else {
            AppendUtf8(out, u);
        }
    }
    // Checked after the loop, so an earlier bad surrogate is reported first. With 5 bytes there
    // are 2 whole units, and badUnit 2 points at the half one.
    if (utf16le.size() % 2 != 0) {
        badUnit = units;
        return std::nullopt;
    }
    return out;
}

} // namespace quenvary::support
