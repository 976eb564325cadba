// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Json.h"

#include "support/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace quenvary::support {

// Builds JSON values and reads them from text by recursive descent. ParseJson makes a Parser for
// one text, Document reads one value and demands the end of the text after it, and Value picks a
// reader by the next character; lists and objects call Value again, one level deeper. The readers
// share at_, the next unread byte, and leave it just past what they have read. A failure that ends
// the reading goes through Fail, which fills the caller's error, and the empty result is then
// handed up unchanged.
JsonValue JsonValue::Null() {
    JsonValue v;
    v.kind_ = Kind::Null;
    return v;
}

JsonValue JsonValue::Flag(bool value) {
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.flag_ = value;
    return v;
}

JsonValue JsonValue::Number(double value) {
    JsonValue v;
    v.kind_ = Kind::Number;
    v.number_ = value;
    return v;
}

JsonValue JsonValue::Text(std::string value) {
    JsonValue v;
    v.kind_ = Kind::Text;
    v.text_ = std::move(value);
    return v;
}

JsonValue JsonValue::List(std::vector<JsonValue> items) {
    JsonValue v;
    v.kind_ = Kind::List;
    v.items_ = std::move(items);
    return v;
}

// The name order is what lets operator[] search by halves. Members b:1, a:2, b:3 sort to a:2, b:1,
// b:3 and end as a:2, b:3.
JsonValue JsonValue::Object(std::vector<Member> members) {
    JsonValue v;
    v.kind_ = Kind::Object;
    // Stable, so that of equal names the last given is the last of its run and is the one kept.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Looking ahead works because a member is moved out only at its own turn, so the next name
        // is still intact here.
        if (i + 1 < members.size() && members[i + 1].first == members[i].first)
            continue;
        v.members_.push_back(std::move(members[i]));
    }
    return v;
}

const JsonValue& JsonValue::operator[](std::string_view name) const {
    // Static, so the returned reference stays valid after the call. A chain such as v["a"]["b"]
    // therefore works even when "a" is absent: the second lookup searches an empty member list.
    static const JsonValue missing;
    const auto at = std::lower_bound(members_.begin(), members_.end(), name,
                                     [](const Member& m, std::string_view n) { return m.first < n; });
    return at != members_.end() && at->first == name ? at->second : missing;
}

namespace {

// Reads one text once. It holds a view and a reference, so the text and the error object must
// outlive it.
class Parser {
public:
    Parser(std::string_view text, JsonError& error) : text_(text), error_(error) {}

    std::optional<JsonValue> Document() {
        SkipBlanks();
        // A text of nothing but blanks gets its own message here; Value would report it as a text
        // that ends too early.
        if (at_ == text_.size())
            return Fail("the text holds no value");
        auto value = Value(0);
        if (!value)
            return std::nullopt;
        SkipBlanks();
        if (at_ != text_.size())
            return Fail("text after the value");
        return value;
    }

private:
    // Records at_ as it stands now, so a reader that wants the error to point at the start of a
    // construct puts at_ back before the call. The nullopt_t result converts to the optional of
    // whichever reader returns it.
    std::nullopt_t Fail(const char* message) {
        error_.offset = at_;
        error_.message = message;
        return std::nullopt;
    }

    void SkipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // Moves at_ only on a match. What follows the word is not looked at: of "truex" the x is left
    // over, and the caller refuses it.
    bool Take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    // depth is the number of lists and objects already open around this value: 0 for the
    // document's own value, 1 for an item of its outermost list.
    std::optional<JsonValue> Value(int depth) {
        if (at_ >= text_.size())
            return Fail("the text ends before the value");
        switch (text_[at_]) {
        case '{':
            return ObjectValue(depth + 1);
        case '[':
            return ListValue(depth + 1);
        case '"': {
            auto text = String();
            if (!text)
                return std::nullopt;
            return JsonValue::Text(std::move(*text));
        }
        case 't':
            if (Take("true"))
                return JsonValue::Flag(true);
            break;
        case 'f':
            if (Take("false"))
                return JsonValue::Flag(false);
            break;
        case 'n':
            if (Take("null"))
                return JsonValue::Null();
            break;
        default:
            if (text_[at_] == '-' || IsDigit(text_[at_]))
                return NumberValue();
        }
        return Fail("not a value");
    }

    // Called with at_ on the "[". The empty list is handled before the loop because the loop wants
    // a value after each comma: "[1,]" fails in Value, which finds "]" where an item should start.
    std::optional<JsonValue> ListValue(int depth) {
        if (depth > kMaxJsonDepth)
            return Fail("lists and objects nest too deep");
        ++at_; // [
        std::vector<JsonValue> items;
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return JsonValue::List(std::move(items));
        }
        for (;;) {
            SkipBlanks();
            auto item = Value(depth);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
            SkipBlanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return JsonValue::List(std::move(items));
            }
            return Fail("a list needs \",\" or \"]\" here");
        }
    }

    std::optional<JsonValue> ObjectValue(int depth) {
        if (depth > kMaxJsonDepth)
            return Fail("lists and objects nest too deep");
        ++at_; // {
        std::vector<JsonValue::Member> members;
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return JsonValue::Object(std::move(members));
        }
        for (;;) {
            SkipBlanks();
            if (at_ >= text_.size() || text_[at_] != '"')
                return Fail("a member's name must be a text in double quotes");
            auto name = String();
            if (!name)
                return std::nullopt;
            SkipBlanks();
            if (at_ >= text_.size() || text_[at_] != ':')
                return Fail("a member's name needs \":\" after it");
            ++at_;
            SkipBlanks();
            auto value = Value(depth);
            if (!value)
                return std::nullopt;
            members.emplace_back(std::move(*name), std::move(*value));
            SkipBlanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return JsonValue::Object(std::move(members));
            }
            return Fail("an object needs \",\" or \"}\" here");
        }
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Walks the JSON number form by hand first, because from_chars alone accepts more than JSON
    // does, such as "01" or "1.". The conversion then runs over exactly the characters that
    // passed.
    std::optional<JsonValue> NumberValue() {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && IsDigit(text_[at_]))
                ++at_;
            return at_ > from;
        };
        if (text_[at_] == '-')
            ++at_;
        // A leading zero stands alone: in "012" the number ends after the 0, and the caller then
        // refuses the 1.
        if (at_ < text_.size() && text_[at_] == '0')
            ++at_;
        else if (!digits())
            return Fail("a number needs a digit here");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits())
                return Fail("a number needs a digit after \".\"");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (!digits())
                return Fail("a number needs a digit in its exponent");
        }
        double number = 0;
        const auto [end, problem] = std::from_chars(text_.data() + start, text_.data() + at_, number);
        // "1e999" has the right form but no finite double, so it ends here. at_ goes back to the
        // start so that the error points at the number and not behind it.
        if (problem != std::errc() || end != text_.data() + at_ || !std::isfinite(number)) {
            at_ = start;
            return Fail("a number past the range of the format's numbers");
        }
        return JsonValue::Number(number);
    }

    // Four hexadecimal digits of a \u escape.
    std::optional<std::uint32_t> Hex4() {
        if (text_.size() - at_ < 4)
            return std::nullopt;
        std::uint32_t unit = 0;
        const auto [end, problem] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, unit, 16);
        // from_chars stops at the first character that is no hexadecimal digit, so the end has to
        // be compared too: "12G4" converts without a problem but ends after two characters. at_
        // stays put on failure.
        if (problem != std::errc() || end != text_.data() + at_ + 4)
            return std::nullopt;
        at_ += 4;
        return unit;
    }

    // Reads values and member names alike, with at_ on the opening quote. The result is the
    // decoded text without its quotes; plain characters are copied one whole UTF-8 sequence at a
    // time.
    std::optional<std::string> String() {
        ++at_; // "
        std::string out;
        for (;;) {
            if (at_ >= text_.size())
                return Fail("a text is not closed by \"");
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return out;
            }
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // would pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a text holds a control character; write it as an escape such as \\n");
            if (c != '\\') {
                const std::size_t length = Utf8SequenceLength(text_, at_);
                if (length == 0)
                    return Fail("a text holds bytes that are not UTF-8");
                out.append(text_.substr(at_, length));
                at_ += length;
                continue;
            }
            // Kept so that errors about an escape point at its backslash, although at_ has moved
            // on by then.
            const std::size_t escape = at_;
            ++at_;
            if (at_ >= text_.size())
                return Fail("a text is not closed by \"");
            const char kind = text_[at_++];
            switch (kind) {
            case '"':
            case '\\':
            case '/':
                out += kind;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto unit = Hex4();
                if (!unit) {
                    at_ = escape;
                    return Fail("\\u needs four hexadecimal digits");
                }
                std::uint32_t c32 = *unit;
                // The branch below consumes a pair in one go, so a trailing half that arrives here
                // has no leading one before it.
                if (c32 >= 0xDC00 && c32 <= 0xDFFF) {
                    at_ = escape;
                    return Fail("a \\u escape of a trailing surrogate without its leading one");
                }
                if (c32 >= 0xD800 && c32 <= 0xDBFF) {
                    std::optional<std::uint32_t> low;
                    if (Take("\\u"))
                        low = Hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                        at_ = escape;
                        return Fail("a \\u escape of a leading surrogate without its trailing one");
                    }
                    c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*low - 0xDC00);
                }
                AppendUtf8(out, c32);
                break;
            }
            default:
                at_ = escape;
                return Fail("an unknown escape in a text");
            }
        }
    }

    std::string_view text_;
    JsonError& error_;
    std::size_t at_ = 0;
};

} // namespace

// Writes error only on failure; after a success it still holds whatever the caller had in it.
std::optional<JsonValue> ParseJson(std::string_view text, JsonError& error) {
    return Parser(text, error).Document();
}

} // namespace quenvary::support
