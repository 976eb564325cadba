// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON text read into values, for the files the program is given by hand (the simulated
// machine's fixtures). The command-line program links no toolkit, so it cannot use one's reader.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenvary::support {

class JsonValue {
public:
    // Missing is what a lookup gives for a member an object does not have.
    enum class Kind { Missing, Null, Bool, Number, Text, List, Object };
    using Member = std::pair<std::string, JsonValue>;

    JsonValue() = default;
    static JsonValue Null();
    static JsonValue Flag(bool value);
    static JsonValue Number(double value);
    static JsonValue Text(std::string value);
    static JsonValue List(std::vector<JsonValue> items);
    // Members in name order; a name given twice keeps the value given last.
    static JsonValue Object(std::vector<Member> members);

    Kind kind() const { return kind_; }
    bool isMissing() const { return kind_ == Kind::Missing; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isText() const { return kind_ == Kind::Text; }
    bool isList() const { return kind_ == Kind::List; }
    bool isObject() const { return kind_ == Kind::Object; }

    // Each gives its kind's value, or the empty one of it for a value of another kind.
    bool flag() const { return flag_; }
    double number() const { return number_; }
    const std::string& text() const { return text_; }
    const std::vector<JsonValue>& items() const { return items_; }
    const std::vector<Member>& members() const { return members_; }

    // The member of that name; Missing when there is none or this is not an object.
    const JsonValue& operator[](std::string_view name) const;
    bool has(std::string_view name) const { return !(*this)[name].isMissing(); }

private:
    Kind kind_ = Kind::Missing;
    bool flag_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<Member> members_;
};

struct JsonError {
    std::size_t offset = 0; // byte of the text where reading stopped
    std::string message;
};

// Lists and objects nest at most this deep: deeper text is refused before it can exhaust the
// stack.
constexpr int kMaxJsonDepth = 512;

// One JSON document (RFC 8259): UTF-8 text, numbers as doubles (a number past their range is
// refused), \u escapes with their surrogate pairs; nothing but blanks after the value. Nothing,
// and error filled, when the text is not that.
std::optional<JsonValue> ParseJson(std::string_view text, JsonError& error);

} // namespace quenvary::support
