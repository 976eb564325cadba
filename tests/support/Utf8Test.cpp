// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using quenvary::support::CompareWithoutCase;

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(Utf8, TextsCompareWithoutTheirCase) {
    const struct {
        std::string a, b;
        int order;
    } cases[] = {
        {"Explorer.exe", "explorer.EXE", 0},
        {"alg.exe", "Explorer.exe", -1}, // letters, not their codes: "E" sorts after "a"
        {"svchost", "svchost.exe", -1},  // a text before its continuations
        {"", "", 0},
        {"_x", "ax", -1},                    // "_" sorts below the letters, as lower case has it
        {"\xC3\x84rger", "\xC3\xA4rger", 0}, // Ä and ä
        {"\xC3\xA4rger", "zebra", 1},        // ä after z: characters by their value
        {"stra\xC3\x9F"
         "e",
         "STRASSE", 1},                              // ß is one character; it does not become "ss"
        {"\xC5\xBF", "S", 0},                        // long s
        {"\xCE\xA3\xCF\x82", "\xCF\x83\xCE\xA3", 0}, // Greek sigma, final and capital
        {"\xD0\x96", "\xD0\xB6", 0},                 // Cyrillic Zhe
        // A character past U+FFFF sorts by its surrogates, below U+E000, as the toolkit has it.
        {"\xF0\x9F\x98\x80", "\xEE\x80\x80", -1},
        // A byte that is not UTF-8 stands for U+FFFD, after every character below it.
        {"\xFF", "\xEF\xBF\xBD", 0},
        {"a\xFF", "a\xE4\xB8\x80", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareWithoutCase(c.a, c.b)), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(CompareWithoutCase(c.b, c.a)), -c.order) << c.b << " / " << c.a;
    }
}

} // namespace
