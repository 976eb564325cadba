// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/IniFile.h"

#include <gtest/gtest.h>

#include <stdexcept>

using quenvary::support::SetIniEntry;

// Pins down how SetIniEntry changes one entry in a text held in memory: the text, section, key and
// value go in, and the whole new text comes back. The first test compares complete results for
// edits and additions, the second covers the line end a caller may ask for, and the third covers
// arguments refused with an exception. The first and last run from tables, and a failing row
// prints enough to be found there.
TEST(SetIniEntry, EditsTheTextAsTheProfileCallDoes) {
    const struct {
        const char* what;
        const char* content;
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"empty text gets the section and entry", "", "Opt", "k", "v", "[Opt]\r\nk=v\r\n"},
        {"existing key replaced, names compared without case", "[opt]\nKEY=old\nother=1\n", "OPT", "key",
         "new", "[opt]\nKEY=new\nother=1\n"},
        {"blanks around names are ignored, the line keeps its key text", "[ Opt ]\n  Key = old\n", "opt",
         "key", "x", "[ Opt ]\n  Key =x\n"},
        {"missing key goes after the section's last entry, before the blank line", "[a]\nx=1\n\n[b]\ny=2\n",
         "A", "z", "3", "[a]\nx=1\nz=3\n\n[b]\ny=2\n"},
        {"missing section appended at the end", "[a]\r\nx=1\r\n", "b", "y", "2",
         "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
        {"text without a final line end gets one before the addition", "[a]\nx=1", "a", "y", "2",
         "[a]\nx=1\ny=2\n"},
        {"a text without any line end takes the default CRLF", "[a]", "a", "y", "2", "[a]\r\ny=2\r\n"},
        {"LF text keeps LF for added lines", "; note\n", "s", "k", "v", "; note\n[s]\nk=v\n"},
        {"CRLF text keeps CRLF; other lines byte for byte", "[s]\r\n;k=commented\r\nj = 1 \r\n", "s", "k",
         "v", "[s]\r\n;k=commented\r\nj = 1 \r\nk=v\r\n"},
        {"empty value leaves the entry with nothing after =", "[s]\nk=v\n", "s", "k", "", "[s]\nk=\n"},
        {"only the first of two equal sections is edited", "[s]\nk=1\n[S]\nk=2\n", "s", "k", "9",
         "[s]\nk=9\n[S]\nk=2\n"},
        {"an entry before every section is no match", "k=0\n[s]\n", "s", "k", "1", "k=0\n[s]\nk=1\n"},
        {"key of another section is no match", "[a]\nk=1\n[b]\n", "b", "k", "2", "[a]\nk=1\n[b]\nk=2\n"},
        {"section name is a prefix of another: no match", "[ab]\nk=1\n", "a", "k", "2",
         "[ab]\nk=1\n[a]\nk=2\n"},
        {"byte-order mark kept, first header still found", "\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "2",
         "\xEF\xBB\xBF[s]\nk=2\n"},
        {"header without closing bracket still names its section", "[s\nk=1\n", "s", "k", "2", "[s\nk=2\n"},
        {"value with = and ; kept as given", "[s]\n", "s", "k", "a=b;c", "[s]\nk=a=b;c\n"},
    };
    // Comparing the whole text also catches a change to a line that should have stayed. In the row
    // with "  Key = old", the indent and the blank before = survive and only what follows = is
    // replaced, giving "  Key =x".
    for (const auto& c : cases)
        EXPECT_EQ(SetIniEntry(c.content, c.section, c.key, c.value), c.expected) << c.what;
}

TEST(SetIniEntry, NewTextUsesTheLineEndAsked) {
    // An empty text has no line end to copy, so the last argument decides; without it the first
    // test expects CRLF.
    EXPECT_EQ(SetIniEntry("", "s", "k", "v", "\n"), "[s]\nk=v\n");
    // A text that has line ends of its own keeps them.
    EXPECT_EQ(SetIniEntry("[s]\r\n", "s", "k", "v", "\n"), "[s]\r\nk=v\r\n");
}

// A line break would split the entry: the value "v\nw=1" would add an entry w. A key "a=b" would
// read back as key a, since the first = ends the key.
TEST(SetIniEntry, RefusesNamesThatCouldNotBeReadBack) {
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"s\n", "k", "v"}, {"s", "k\r", "v"}, {"s", "k", "v\nw=1"},
        {"s", "", "v"},    {"s", "  ", "v"},  {"s", "a=b", "v"},
    };
    // Each row spoils one argument and keeps the other two valid, so a missing exception points at
    // that argument.
    for (const auto& c : cases)
        EXPECT_THROW(SetIniEntry("[s]\n", c.section, c.key, c.value), std::invalid_argument)
            << c.section << '|' << c.key << '|' << c.value;
}
