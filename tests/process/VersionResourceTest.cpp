// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/VersionResource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using quenvary::process::Utf16LeToUtf8;
using quenvary::process::VersionResource;

namespace {

// Checks that version strings come out of Windows programs correctly and that broken input yields
// nothing. Some tests pass whole fixture images to FromImage; others pass hand-built blocks to
// FromBlock, so that one odd length or key can be tried on its own. U16 and Pad4 serve Block,
// which Text and the tree lambda use to nest strings, table and root. A fixture that can't be
// opened fails its test and reads as an empty string.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QUENVARY_FIXTURES_DIR) + "/pe/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds version blocks by hand: header, UTF-16 key, value and children on 4-byte boundaries.
std::string U16(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        // Low byte first, so the euro sign 0x20AC becomes AC 20.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}
// Padding counts from the start of the given string. Nested blocks are still aligned within the
// root, because Block puts each child on a 4-byte boundary of its parent.
void Pad4(std::string& s) {
    while (s.size() % 4)
        s += '\0';
}
// Total length, value length and type take two bytes each, then the key starts at offset 6. For
// Text(u"FileVersion", u"1.0") the key and its NUL end at 30, padding leads to 32 and the 8-byte
// value to 40, so the first byte is 0x28. Padding between children belongs to the parent and isn't
// in a child's own length.
std::string Block(const std::u16string& key, std::uint16_t type, const std::string& value, std::uint16_t valueLength,
                  const std::vector<std::string>& children) {
    std::string b(6, '\0');
    b += U16(key) + std::string(2, '\0');
    Pad4(b);
    b += value;
    for (const std::string& child : children) {
        Pad4(b);
        b += child;
    }
    // Filled in last, since the total is known only once the children are appended. It has 16
    // bits, so a block must stay under 65536 bytes.
    b[0] = static_cast<char>(b.size() & 0xFF);
    b[1] = static_cast<char>(b.size() >> 8);
    b[2] = static_cast<char>(valueLength & 0xFF);
    b[3] = static_cast<char>(valueLength >> 8);
    b[4] = static_cast<char>(type);
    return b;
}
// The value length counts UTF-16 units with the NUL, not bytes: 4 for "1.0".
std::string Text(const std::u16string& key, const std::u16string& value) {
    return Block(key, 1, U16(value) + std::string(2, '\0'), static_cast<std::uint16_t>(value.size() + 1), {});
}

} // namespace

TEST(VersionResource, ReadsTheVersionBlockOfPe32AndPe32PlusFiles) {
    // Translation bytes 09 04 B0 04 are the little-endian words 0409 and 04B0, which name the
    // table 040904B0. The german32.exe row asking for 040904B0 shows that the path alone picks the
    // table, whatever the translation says.
    const struct {
        const char* file;
        const char* translation; // the first entry's bytes as hex
        const char* path;
        const char* text;
    } cases[] = {
        {"english64.exe", "0904B004", "\\StringFileInfo\\040904B0\\CompanyName", "Quenvary Test Works"},
        {"english64.exe", "0904B004", "\\StringFileInfo\\040904b0\\originalfilename", "english64.exe"},
        {"german32.exe", "0704E404", "\\StringFileInfo\\040704E4\\CompanyName", "M\xC3\xBCller & S\xC3\xB6hne GmbH"},
        {"german32.exe", "0704E404", "\\StringFileInfo\\040904B0\\CompanyName", "Wrong Table Inc"},
        {"nocompany64.exe", "0904B004", "\\StringFileInfo\\040904B0\\LegalCopyright", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.path);
        // The image is a temporary that ends with this statement, so the queries below must not
        // depend on it.
        const auto resource = VersionResource::FromImage(Fixture(c.file));
        ASSERT_TRUE(resource.has_value());
        const auto translation = resource->QueryValue("\\VarFileInfo\\Translation");
        ASSERT_TRUE(translation.has_value());
        ASSERT_GE(translation->size(), 4u);
        char hex[9];
        // Without the casts a byte such as B0 would be sign-extended where char is signed, and
        // print as FFFFFFB0.
        std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", static_cast<unsigned char>((*translation)[0]),
                      static_cast<unsigned char>((*translation)[1]), static_cast<unsigned char>((*translation)[2]),
                      static_cast<unsigned char>((*translation)[3]));
        EXPECT_EQ(hex, std::string(c.translation));
        // Compared as an optional, so the empty LegalCopyright must be found and empty, not
        // missing.
        EXPECT_EQ(resource->QueryString(c.path), std::optional<std::string>(c.text));
        // The root's value is the fixed file information, starting with its signature.
        const auto root = resource->QueryValue("\\");
        ASSERT_TRUE(root.has_value());
        ASSERT_EQ(root->size(), 52u);
        EXPECT_EQ(root->substr(0, 4), std::string_view("\xBD\x04\xEF\xFE", 4));
    }
}

TEST(VersionResource, MissingEntriesAndFilesWithoutResourceGiveNothing) {
    const auto english = VersionResource::FromImage(Fixture("english64.exe"));
    ASSERT_TRUE(english.has_value());
    // The search has to fail at different depths: no such string, no such table, a step below a
    // value, a key that is only the start of a real one, and no such block.
    for (const char* path : {"\\StringFileInfo\\040904B0\\Comments", "\\StringFileInfo\\040704E4\\CompanyName",
                             "\\VarFileInfo\\Translation\\More", "\\StringFileInfo\\040904B0\\CompanyNam",
                             "\\NoSuchBlock"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(english->QueryValue(path).has_value());
        EXPECT_FALSE(english->QueryString(path).has_value());
    }
    EXPECT_FALSE(VersionResource::FromImage(Fixture("nocompany64.exe"))
                     ->QueryString("\\StringFileInfo\\040904B0\\CompanyName")
                     .has_value());

    // The DOS header is 64 bytes long and its last four give the place of the PE header, which no
    // longer fits here.
    std::string mzOnly = Fixture("english64.exe").substr(0, 64);
    const struct {
        const char* name;
        std::string bytes;
    } none[] = {
        {"no version resource", Fixture("noversion64.exe")},
        {"empty file", ""},
        {"not an executable", std::string(4096, 'x')},
        {"MZ header only", mzOnly},
        {"ELF program", "\x7F" "ELF" + std::string(4092, '\0')},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(VersionResource::FromImage(c.bytes).has_value());
    }
}

TEST(VersionResource, CutAndDamagedCopiesAnswerWithoutFault) {
    // Each answer is either a correct prefix-independent value or nothing; the sanitizers of
    // the test build catch any read outside the buffer.
    for (const char* name : {"english64.exe", "german32.exe", "nocompany64.exe", "noversion64.exe"}) {
        SCOPED_TRACE(name);
        const std::string whole = Fixture(name);
        const auto full = VersionResource::FromImage(whole);
        // Seven shares no factor with 4, so the cuts reach each offset within a 4-byte unit:
        // lengths 0, 7, 14 and 21 leave 0, 3, 2 and 1.
        for (std::size_t length = 0; length < whole.size(); length += 7) {
            const auto cut = VersionResource::FromImage(whole.substr(0, length));
            // A cut before the end of the resource data can never yield it.
            if (cut) {
                ASSERT_TRUE(full.has_value());
                EXPECT_EQ(cut->bytes(), full->bytes()) << "cut at " << length;
            }
        }
        // Flipping all eight bits changes the byte whatever it was. The answers are dropped,
        // because damage may hit a part that doesn't matter or the text itself.
        for (std::size_t at = 0; at < whole.size(); ++at) {
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
            if (const auto r = VersionResource::FromImage(damaged)) {
                (void)r->QueryValue("\\VarFileInfo\\Translation");
                (void)r->QueryString("\\StringFileInfo\\040904B0\\CompanyName");
                (void)r->QueryString("\\StringFileInfo\\040704E4\\LegalCopyright");
            }
        }
    }
}

TEST(VersionResource, BlockTreeEdgeCases) {
    const std::string fixed(52, '\x11');
    const auto tree = [&](const std::vector<std::string>& strings) {
        return Block(u"VS_VERSION_INFO", 0, fixed, 52,
                     {Block(u"StringFileInfo", 1, "", 0, {Block(u"040904B0", 1, "", 0, strings)})});
    };
    // Length 0 at a child would keep the search on the same spot, so it ends there and B is never
    // reached. The value length 8 for "2.0" claims 16 bytes where 8 exist, and the NUL stops it.
    // In the 10-byte block the key AB fills offsets 6 to 9, leaving no room for its NUL.
    const struct {
        const char* name;
        std::string block;
        const char* path;
        // Empty text means found but empty; nullopt means not found.
        std::optional<std::string> text;
    } cases[] = {
        {"plain text", tree({Text(u"FileVersion", u"1.0")}), "\\StringFileInfo\\040904B0\\FileVersion", "1.0"},
        {"second child after an odd-length first",
         tree({Text(u"A", u"x"), Text(u"ProductName", u"Name")}), "\\StringFileInfo\\040904B0\\ProductName", "Name"},
        {"zero value length is an empty text",
         tree({Block(u"FileVersion", 1, U16(u"ignored"), 0, {})}), "\\StringFileInfo\\040904B0\\FileVersion", ""},
        {"value length counted in bytes stops at the NUL",
         tree({Block(u"FileVersion", 1, U16(u"2.0") + std::string(2, '\0'), 8, {})}),
         "\\StringFileInfo\\040904B0\\FileVersion", "2.0"},
        {"text without NUL ends with its block",
         tree({Block(u"FileVersion", 1, U16(u"3.0"), 3, {})}), "\\StringFileInfo\\040904B0\\FileVersion", "3.0"},
        {"surrogate pair and lone surrogate", tree({Text(u"X", u"\U0001F600\xD800z")}),
         "\\StringFileInfo\\040904B0\\X", "\xF0\x9F\x98\x80\xEF\xBF\xBDz"},
        {"key without NUL inside its block",
         tree({std::string("\x0A\x00\x00\x00\x01\x00" "A\0B\0", 10)}), "\\StringFileInfo\\040904B0\\AB",
         std::nullopt},
        {"child length 0 ends the search", tree({std::string(8, '\0'), Text(u"B", u"b")}),
         "\\StringFileInfo\\040904B0\\B", std::nullopt},
        {"child longer than its parent is cut to it",
         Block(u"VS_VERSION_INFO", 0, fixed, 52, {std::string("\xFF\xFF\x02\x00\x01\x00", 6) + U16(u"K") + std::string(4, '\0') +
                                                      U16(u"v") + std::string(2, '\0')}),
         "\\K", "v"},
        {"repeated backslashes", tree({Text(u"FileVersion", u"4")}), "\\\\StringFileInfo\\\\040904B0\\FileVersion\\",
         "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VersionResource::FromBlock(c.block).QueryString(c.path), c.text);
    }
    // Even the root needs more than its 6-byte header. The explicit sizes keep the zero bytes, at
    // which a plain literal would end.
    for (const std::string& tiny : {std::string(), std::string("\x06", 1), std::string("\x06\x00\x00\x00\x00\x00", 6)})
        EXPECT_FALSE(VersionResource::FromBlock(tiny).QueryValue("\\").has_value());
}

TEST(VersionResource, Utf16Conversion) {
    EXPECT_EQ(Utf16LeToUtf8(U16(u"A\u00E9\u20AC")), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(Utf16LeToUtf8(U16(u"ab") + std::string(2, '\0') + U16(u"cd")), "ab");
    EXPECT_EQ(Utf16LeToUtf8(std::string("a\0b", 3)), "a"); // an odd last byte is no unit
    // A low surrogate with no high one before it becomes U+FFFD, and the text goes on after it.
    EXPECT_EQ(Utf16LeToUtf8(U16(u"\xDC00x")), "\xEF\xBF\xBDx");
}
