// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/CtlIo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quenvary::ctl {
namespace {

// The expected text includes the enclosing quotes. Bytes that are not UTF-8 are replaced one by
// one: the cut sequence E2 82 gives two U+FFFD, not one. The NUL row passes its length, 5, because
// a plain literal would end at the NUL.
TEST(CtlIo, JsonStringEscapesWhatWouldBreakADocument) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"bash", "\"bash\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\nline\rcr", "\"tab\\there\\nline\\rcr\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1b[31m\x7f", "\"\\u001b[31m\\u007f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Bytes that are not UTF-8: a stray continuation, a cut sequence, an overlong slash, a surrogate.
        {"a\x80z", "\"a\xEF\xBF\xBDz\""},
        {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

// The backslash is doubled as well, so a name holding a backslash and a `t` stays distinct from
// one holding a tab.
TEST(CtlIo, TsvFieldNeverSplitsALineOrAColumn) {
    EXPECT_EQ(TsvField("plain name"), "plain name");
    EXPECT_EQ(TsvField("a\tb\nc\rd\\e"), "a\\tb\\nc\\rd\\\\e");
}

TEST(CtlIo, FailWritesOnePrefixedLineToStandardError) {
    std::ostringstream out, err;
    std::istringstream in;
    CtlIo io{out, err, in};
    // Fail hands back the status it was given, which lets a command return its result directly.
    EXPECT_EQ(Fail(io, "no such key", kExitUsage), kExitUsage);
    EXPECT_EQ(err.str(), "quenvaryctl: no such key\n");
    EXPECT_TRUE(out.str().empty());
}

} // namespace
} // namespace quenvary::ctl
