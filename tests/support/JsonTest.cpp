// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Json.h"

#include <gtest/gtest.h>

#include <string>

using quenvary::support::JsonError;
using quenvary::support::JsonValue;
using quenvary::support::kMaxJsonDepth;
using quenvary::support::ParseJson;

namespace {

// Checks ParseJson from both sides: which texts it accepts and what values they give, and which it
// refuses and at what offset. Parsed serves the tests of accepted texts; it records a refusal as a
// failure with its message and place, then hands back a default JsonValue so the calling test can
// go on. The tests of refusals and of the nesting limit call ParseJson themselves, because they
// need the empty result and the JsonError.
JsonValue Parsed(const std::string& text) {
    JsonError error;
    const auto value = ParseJson(text, error);
    EXPECT_TRUE(value.has_value()) << text << ": " << error.message << " at " << error.offset;
    return value.value_or(JsonValue());
}

TEST(Json, ValuesOfEveryKindAreRead) {
    const JsonValue v = Parsed(R"( {"list": [1, -2.5e2, 0.125, true, false, null, "x"], "object": {"a": {}},
                                   "empty": [], "zero": -0} )");
    ASSERT_TRUE(v.isObject());
    const auto& items = v["list"].items();
    // Stops the test here when the count is wrong, since the lines below index up to items[6].
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].number(), 1);
    // -2.5e2 is -250. This and 0.125 are exact in a double, so plain equality needs no tolerance.
    EXPECT_EQ(items[1].number(), -250);
    EXPECT_EQ(items[2].number(), 0.125);
    EXPECT_TRUE(items[3].isBool() && items[3].flag());
    EXPECT_TRUE(items[4].isBool() && !items[4].flag());
    EXPECT_TRUE(items[5].isNull());
    EXPECT_EQ(items[6].text(), "x");
    EXPECT_TRUE(v["object"]["a"].isObject());
    EXPECT_TRUE(v["empty"].isList() && v["empty"].items().empty());
    EXPECT_TRUE(v["zero"].isNumber());
    // A member that is not there, or a lookup in what is not an object, is missing, not null.
    EXPECT_TRUE(v["absent"].isMissing());
    EXPECT_TRUE(v["list"]["a"].isMissing());
    EXPECT_FALSE(v.has("absent"));
    // Presence is what counts: a member holding an empty list is still there.
    EXPECT_TRUE(v.has("empty"));
}

TEST(Json, TextsAreDecodedToUtf8) {
    const struct {
        const char* json;
        // A std::string and not a C string, because one row expects a single NUL byte, at which a
        // C string would end. In the surrogate row, d83d and de00 combine to 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600, which takes four bytes in UTF-8.
        std::string text;
    } cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e4\u20AC")", "\xC3\xA4\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"}, // a surrogate pair is one character
        {R"("\u0000")", std::string(1, '\0')},
        {"\"\xC3\xA4 as it stands\"", "\xC3\xA4 as it stands"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.json).text(), c.text) << c.json;
}

TEST(Json, ANameGivenTwiceKeepsItsLastValueAndMembersComeInNameOrder) {
    const JsonValue v = Parsed(R"({"b": 1, "a": 2, "b": 3, "c": 4, "b": 5})");
    // Five members are written but b comes three times, so three remain. b is written first, yet a
    // leads the list: the order is by name, not by appearance.
    ASSERT_EQ(v.members().size(), 3u);
    EXPECT_EQ(v.members()[0].first, "a");
    EXPECT_EQ(v.members()[1].first, "b");
    EXPECT_EQ(v.members()[2].first, "c");
    EXPECT_EQ(v["b"].number(), 5);
}

TEST(Json, TextThatIsNotJsonIsRefusedWhereItGoesWrong) {
    const struct {
        const char* what;
        std::string json;
        // Counted in bytes from 0. A text that is cut short fails at its length, as {"a": does at
        // 6. A bad escape is placed at its backslash, and a number too large for a double at its
        // first digit.
        std::size_t offset;
    } cases[] = {
        {"nothing", "", 0},
        {"blanks only", "  \n ", 4},
        {"cut object", R"({"a": )", 6},
        {"cut text", R"(["abc)", 5},
        {"missing comma", R"([1 2])", 3},
        {"trailing comma", R"([1,])", 3},
        {"name without quotes", R"({a: 1})", 1},
        {"no colon", R"({"a" 1})", 5},
        {"second value", R"({} {})", 3},
        {"leading zero", "012", 1},
        {"plus sign", "+1", 0},
        {"dot without digits", "1.", 2},
        {"exponent without digits", "1e+", 3},
        {"number past a double", "1e400", 0},
        {"misspelt word", "nul", 0},
        {"control character in a text", "\"a\tb\"", 2},
        {"unknown escape", R"("\x41")", 1},
        {"short \\u", R"("\u12")", 1},
        {"lone trailing surrogate", R"("\udc00")", 1},
        {"lone leading surrogate", R"("\ud800x")", 1},
        {"leading surrogate and no trailing", R"("\ud800\u0041")", 1},
        {"bytes that are not UTF-8", "\"\xC3(\"", 1},
        {"overlong form", "\"\xC0\xAF\"", 1},
        {"a text's NUL byte as it stands", std::string("\"a\0b\"", 5), 2},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a message left by an earlier row cannot satisfy the check
        // below.
        JsonError error;
        EXPECT_FALSE(ParseJson(c.json, error).has_value()) << c.what;
        EXPECT_EQ(error.offset, c.offset) << c.what << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << c.what;
    }
}

TEST(Json, NestingIsBoundedBeforeTheStackIs) {
    // nested(2) gives [[]], a complete text, so depth alone decides whether it is accepted.
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    JsonError error;
    EXPECT_TRUE(ParseJson(nested(kMaxJsonDepth), error).has_value()) << error.message;
    EXPECT_FALSE(ParseJson(nested(kMaxJsonDepth + 1), error).has_value());
    // The allowed brackets take offsets 0 to kMaxJsonDepth - 1, so the first one too many stands
    // at kMaxJsonDepth.
    EXPECT_EQ(error.offset, static_cast<std::size_t>(kMaxJsonDepth));
    // Far deeper than any stack would take, objects as well as lists.
    std::string objects;
    // The objects are never closed, so the text is refused in any case; what matters is that the
    // call returns instead of running out of stack.
    for (int i = 0; i < 200000; ++i)
        objects += "{\"a\":";
    EXPECT_FALSE(ParseJson(objects, error).has_value());
}

} // namespace
