// SPDX-License-Identifier: GPL-3.0-or-later
// .reg text: the store's keys written out and read back into an empty store give the same rows,
// the lines are those regedit writes and reads, and a bad line is named by its number.
#include "registry/RegFile.h"

#include "platform/store/HiveRows.h"
#include "platform/store/SqliteRegistry.h"
#include "support/TempFolder.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace quenvary::registry {
namespace {

using namespace platform;
using quenvary::testing::HiveRows;
using quenvary::testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Covers the way from registry store to .reg text and back, in both the REGEDIT4 and the version 5
// form. Put fills a SqliteRegistry and Export turns a key tree into text; ParseRegFile turns text
// into a list of changes with a matching list of line numbers, which ApplyChanges replays into
// another store. Further tests hold the writer and the reader separately to exact lines, so that a
// mistake made alike in both can't cancel out. Data is handled as raw bytes throughout, and B
// builds it from text without adding a NUL.
Bytes B(std::string_view text) {
    return {text.begin(), text.end()};
}

// UTF-16LE of UTF-16 units, and of ASCII text.
std::string U16(std::u16string_view units) {
    std::string out;
    for (const char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}
// Widens each char to one unit, which is right for ASCII only: a byte above 0x7F would not become
// the character it belongs to.
std::string U16(std::string_view ascii) {
    return U16(std::u16string(ascii.begin(), ascii.end()));
}

// The data is stored exactly as given, so a text value has a terminating NUL only where its row
// spells one out.
struct Value {
    std::string name;
    std::uint32_t type;
    Bytes data;
};

// Names and data that a careless writer or reader would change.
std::vector<std::string> AwkwardKeyNames() {
    // The percent sign starts an escape in key paths, so a name that already holds "%25" must be
    // escaped again, or it would come back as "%". The name of 255 characters is the longest the
    // reader takes. Other names hold the characters that give a .reg line its structure, control
    // characters, or a byte that isn't UTF-8.
    return {"quote\"key",
            "bracket]key",
            "[open",
            "equals=key",
            "line\nbreak",
            "cr\rkey",
            "caf\xC3\xA9 \xE2\x82\xAC",
            "bad\xFFutf8",
            "per%25cent",
            "%",
            "-dash",
            " space ",
            "tab\tkey",
            "semi;colon",
            std::string(255, 'k'),
            "@",
            "end]",
            "\x01\x7F"};
}

std::vector<Value> AwkwardValues() {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. At this size
    // the hex data is wrapped over thousands of lines.
    Bytes big(200 * 1024);
    std::mt19937 random(7);
    for (auto& byte : big)
        byte = static_cast<std::uint8_t>(random());
    using namespace std::string_literals;
    // The round trip test picks entries 1 and 9 by position, so new rows belong at the end. The
    // value named "@" must stay apart from the unnamed default value, which is written as a bare
    // @. Texts without a NUL, with two, or with one inside can't be written as a quoted string
    // without loss. The name "\x01" "ctl" is split because the c would otherwise be read as a hex
    // digit.
    return {
        {"", REG_SZ, B("the default\0"s)},
        {"quote\"name", REG_SZ, B("say \"hi\" \\ back\0"s)},
        {"back\\slash", REG_SZ, B("C:\\dir\\\0"s)},
        {"equals=name", REG_SZ, B("a=b\0"s)},
        {"]", REG_SZ, B("\0"s)},
        {"line\nname", REG_SZ, B("line\nbreak\0"s)},
        {"cr\rname", REG_SZ, B("cr\r\0"s)},
        {"caf\xC3\xA9", REG_SZ, B("\xE2\x82\xAC 5\0"s)},
        {"bad\xFE", REG_SZ, B("\xC3(\0"s)},
        {"@", REG_SZ, B("nul\0inside\0"s)},
        {"tab\tname", REG_SZ, B("tab\there\0"s)},
        {"\x01"
         "ctl",
         REG_SZ, B("no terminating nul"s)},
        {"empty sz", REG_SZ, {}},
        {"trailing \\", REG_SZ, B("two nuls\0\0"s)},
        {"expand", REG_EXPAND_SZ, B("%SystemRoot%\\x\0"s)},
        {"multi", REG_MULTI_SZ, B("one\0two\0\0"s)},
        {"dword", REG_DWORD, {0x2a, 0, 0, 0x80}},
        {"short dword", REG_DWORD, {1, 2, 3}},
        {"empty dword", REG_DWORD, {}},
        {"binary", REG_BINARY, {0, 1, 0xff}},
        {"empty binary", REG_BINARY, {}},
        {"big", REG_BINARY, big},
        {"none", REG_NONE, {0xde, 0xad}},
        {"qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"any kind", 0xFFFFFFFF, B("x")},
    };
}

// An empty path puts the values on the root itself. A failed ASSERT leaves only this helper, and
// the calling test goes on.
void Put(SqliteRegistry& store, HKEY root, const std::string& path, const std::vector<Value>& values) {
    HKEY key = 0;
    ASSERT_EQ(store.RegCreateKeyEx(root, path, REG_OPTION_NON_VOLATILE, KEY_WRITE, key), ERROR_SUCCESS)
        << path;
    for (const Value& value : values)
        ASSERT_EQ(store.RegSetValueEx(key, value.name, value.type, value.data), ERROR_SUCCESS) << value.name;
    store.RegCloseKey(key);
}

// The status is checked with EXPECT, so after a failure the caller still gets the text written so
// far and can show the difference.
std::string Export(SqliteRegistry& store, HKEY root, const std::string& path,
                   RegFileForm form = RegFileForm::Regedit4) {
    std::ostringstream text;
    EXPECT_EQ(ExportKeyTree(store, root, path, text, form), ERROR_SUCCESS);
    return text.str();
}

// The UTF-8 text of a version 5 file: its mark, then whole UTF-16 with CRLF line ends.
std::string Version5Text(std::string_view file) {
    EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
    std::size_t badUnit = 0;
    const std::optional<std::string> text = support::Utf16LeToUtf8(file.substr(2), badUnit);
    EXPECT_TRUE(text.has_value()) << "not UTF-16 at unit " << badUnit;
    std::string lf;
    // Carriage returns are dropped once each is known to stand before a line feed, so "a\r\nb"
    // gives "a\nb" and can be checked like the REGEDIT4 text. When decoding failed, the test of
    // text skips the loop and the result is empty.
    for (std::size_t i = 0; text && i < text->size(); ++i) {
        if ((*text)[i] == '\r') {
            EXPECT_EQ(text->substr(i, 2), "\r\n") << "a lone CR at " << i;
            continue;
        }
        EXPECT_TRUE((*text)[i] != '\n' || (i > 0 && (*text)[i - 1] == '\r')) << "a lone LF at " << i;
        lf += (*text)[i];
    }
    return lf;
}

TEST(RegFileRoundTrip, AnyStoreComesBackRowForRowInAnEmptyStore) {
    TempFolder from;
    std::string exported, exported5;
    {
        // The inner block ends the life of this store before its hive file is read from the folder
        // below.
        SqliteRegistry source({from.str(), nullptr});
        const std::vector<Value> values = AwkwardValues();
        Put(source, HKEY_CURRENT_USER, "", {{"on the root", REG_SZ, B(std::string("top\0", 4))}});
        Put(source, HKEY_CURRENT_USER, "Software\\Awkward", values);
        // Each name is used twice, once in the middle of a path and once at its end, so an escape
        // that works only in the last part is noticed. The two values are the name with a quote
        // and the one called "@" with a NUL inside its data.
        for (const std::string& name : AwkwardKeyNames())
            Put(source, HKEY_CURRENT_USER, "Software\\Awkward\\" + name + "\\" + name,
                {values[1], values[9]});
        // A store the program used: one of the keys a new store starts with is gone.
        ASSERT_EQ(source.DeleteKeyTree(HKEY_CURRENT_USER, "Control Panel\\Desktop\\WindowMetrics"),
                  ERROR_SUCCESS);
        // Both forms are taken from the same unchanged store, so both can be compared with one set
        // of rows.
        exported = Export(source, HKEY_CURRENT_USER, "");
        exported5 = Export(source, HKEY_CURRENT_USER, "", RegFileForm::Version5);
    }

    // What is written is text: UTF-8 lines with no control character but tab; in version 5 the
    // same in UTF-16 with CRLF.
    for (const std::string& text : {exported, Version5Text(exported5)}) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t length = support::Utf8SequenceLength(text, i);
            // The length is 0 where no valid sequence starts. Stopping here also keeps the loop
            // from standing still, since it moves on by this length.
            ASSERT_GT(length, 0u) << "not UTF-8 at byte " << i;
            const auto c = static_cast<unsigned char>(text[i]);
            ASSERT_TRUE(length > 1 || c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) << "byte " << i;
            i += length;
        }
    }

    const std::string hive = SqliteRegistry::HiveFileName(HKEY_CURRENT_USER);
    const std::vector<std::string> before = HiveRows(from.path() / hive);
    // With 18 key names used twice and 25 values there must be more than 61 rows. Without this
    // check two empty lists would compare equal and the test would prove nothing.
    EXPECT_GT(before.size(), AwkwardKeyNames().size() * 2 + AwkwardValues().size());
    for (const std::string& file : {exported, exported5}) {
        const ParsedRegFile parsed = ParseRegFile(file);
        ASSERT_TRUE(parsed.ok()) << "line " << parsed.errorLine << ": " << parsed.error;
        // A fresh folder for each form, so the second import can't profit from the rows of the
        // first.
        TempFolder to;
        {
            SqliteRegistry target({to.str(), nullptr});
            // Empty: not even the keys a new store starts with.
            ASSERT_EQ(target.DeleteKeyTree(HKEY_CURRENT_USER, "Control Panel"), ERROR_SUCCESS);
            ASSERT_EQ(target.DeleteKeyTree(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS);
            // An index into the changes, not a line number; the list of lines runs parallel to the
            // changes and turns it into one.
            std::size_t failedAt = 0;
            ASSERT_EQ(target.ApplyChanges(parsed.changes, failedAt), ERROR_SUCCESS)
                << "line " << parsed.lines[failedAt];
        }
        // The first two characters tell the forms apart in a failure message: "RE" for REGEDIT4,
        // the bytes FF FE for version 5.
        EXPECT_EQ(HiveRows(to.path() / hive), before) << file.substr(0, 2);
    }
}

TEST(RegFileRoundTrip, ASubTreeIsWrittenUnderItsOwnPath) {
    SqliteRegistry store({"", nullptr});
    Put(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\App\\Sub", {{"v", REG_DWORD, {1, 0, 0, 0}}});
    Put(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Other", {{"v", REG_DWORD, {2, 0, 0, 0}}});
    // The heading repeats the path as the caller typed it, in lower case, while the key below it
    // keeps its stored name "Sub". App has no values but still gets its heading, and its sibling
    // Other is left out.
    EXPECT_EQ(Export(store, HKEY_LOCAL_MACHINE, "software\\vendor\\app"),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\software\\vendor\\app]\n\n"
              "[HKEY_LOCAL_MACHINE\\software\\vendor\\app\\Sub]\n\"v\"=dword:00000001\n\n");
    // A key that doesn't exist is reported by its status, so it can't be mistaken for one that is
    // empty.
    std::ostringstream none;
    EXPECT_EQ(ExportKeyTree(store, HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", none), ERROR_FILE_NOT_FOUND);
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    while (times-- > 0)
        out += text;
    return out;
}

// The lines regedit users know, and the escapes of what regedit has no form for.
TEST(RegFileWriter, WritesTheLinesRegeditWrites) {
    using namespace std::string_literals;
    // The quoted form is used only when nothing gets lost. Data of just a NUL becomes "", but no
    // data at all becomes hex(1): with nothing after it, and a line feed in the text also forces
    // hex. Likewise dword: needs exactly four bytes, lowest first, so 2a 00 00 00 is 0000002a
    // while two bytes become hex(4). In names, control characters and stray bytes turn into \x
    // escapes, but tab and valid UTF-8 stay.
    const struct {
        Value value;
        // Expected line without its line end. In the long row the start takes 11 columns and 22
        // bytes take 66, so the backslash is column 78. One more byte would push it to 81, so the
        // other 8 bytes go to the next line.
        std::string line;
    } cases[] = {
        {{"", REG_SZ, B("x\0"s)}, "@=\"x\""},
        {{"a\"b\\c", REG_SZ, B("q\"\\\0"s)}, R"("a\"b\\c"="q\"\\")"},
        {{"n\n\x01\xFF\t\xC3\xA9", REG_SZ, B("\0"s)}, "\"n\\x0a\\x01\\xff\t\xC3\xA9\"=\"\""},
        {{"d", REG_DWORD, {0x2a, 0, 0, 0}}, "\"d\"=dword:0000002a"},
        {{"d", REG_DWORD, {0x2a, 0}}, "\"d\"=hex(4):2a,00"},
        {{"b", REG_BINARY, {0, 0xAB}}, "\"b\"=hex:00,ab"},
        {{"e", REG_EXPAND_SZ, B("%A%\0"s)}, "\"e\"=hex(2):25,41,25,00"},
        {{"m", REG_MULTI_SZ, B("a\0\0"s)}, "\"m\"=hex(7):61,00,00"},
        {{"s", REG_SZ, B("a\nb\0"s)}, "\"s\"=hex(1):61,0a,62,00"},
        {{"s", REG_SZ, {}}, "\"s\"=hex(1):"},
        {{"q", 11, {1, 0, 0, 0, 0, 0, 0, 0}}, "\"q\"=hex(b):01,00,00,00,00,00,00,00"},
        {{"k", 0xFFFFFFFF, {}}, "\"k\"=hex(ffffffff):"},
        {{"n", REG_NONE, {}}, "\"n\"=hex(0):"},
        // Wrapped before the 80th column, the rest indented by two spaces.
        {{"long", REG_BINARY, Bytes(30, 0x11)},
         "\"long\"=hex:" + Repeat("11,", 22) + "\\\n  " + Repeat("11,", 7) + "11"},
    };
    for (const auto& c : cases) {
        std::ostringstream text;
        RegFileWriter writer(text);
        writer.Key(HKEY_CURRENT_USER, "K");
        writer.Value(c.value.name, c.value.type, c.value.data);
        // The blank line that ends a key in a full export isn't there after a value alone.
        EXPECT_EQ(text.str(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n" + c.line + "\n") << c.line;
    }
    // Key paths have their own escapes, a percent sign and two hex digits. Brackets stay as they
    // are, the backslash stays as separator, and the last byte C3 is escaped because it doesn't
    // complete a UTF-8 character, unlike the C3 A9 before it.
    EXPECT_EQ(KeyPathText(HKEY_CURRENT_USER, "a]\n\\%b[\\\xC3\xA9\xC3"),
              "HKEY_CURRENT_USER\\a]%0a\\%25b[\\\xC3\xA9%c3");
}

TEST(RegFileReader, ReadsWhatRegeditWrites) {
    // Freedoms that the writer doesn't use but the reader must accept: a UTF-8 mark, comments,
    // spaces around the equals sign and at the line end, a dword with fewer than eight digits, and
    // a short root in lower case.
    const std::string text = "\xEF\xBB\xBFREGEDIT4\r\n"
                             "\r\n"
                             "; a comment\r\n"
                             "[HKEY_CURRENT_USER\\Software\\App]\r\n"
                             "@=\"default\"\r\n"
                             "\"Size\"=dword:2a\r\n"
                             "\"List\"=hex(7):61,00,\\\r\n"
                             "  62,00,00\r\n"
                             "\"Path\" = \"C:\\\\x\\\\\"   \r\n"
                             "\"Old\"=-\r\n"
                             "\r\n"
                             "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n"
                             "[hkcu\\a%25b%zz%4]\r\n";
    const ParsedRegFile parsed = ParseRegFile(text);
    ASSERT_TRUE(parsed.ok()) << "line " << parsed.errorLine << ": " << parsed.error;
    using Kind = RegistryChange::Kind;
    // One change per heading or value, in file order, since a later line may rely on an earlier
    // one. A minus sign makes the difference between setting and deleting. In the last key only
    // %25 is an escape; %zz and %4 lack two hex digits and stay as text.
    const std::vector<RegistryChange> expected = {
        {Kind::CreateKey, HKEY_CURRENT_USER, "Software\\App", "", REG_NONE, {}},
        {Kind::SetValue, HKEY_CURRENT_USER, "Software\\App", "", REG_SZ, B(std::string("default\0", 8))},
        {Kind::SetValue, HKEY_CURRENT_USER, "Software\\App", "Size", REG_DWORD, {0x2a, 0, 0, 0}},
        {Kind::SetValue, HKEY_CURRENT_USER, "Software\\App", "List", REG_MULTI_SZ, {0x61, 0, 0x62, 0, 0}},
        {Kind::SetValue, HKEY_CURRENT_USER, "Software\\App", "Path", REG_SZ, B(std::string("C:\\x\\\0", 6))},
        {Kind::DeleteValue, HKEY_CURRENT_USER, "Software\\App", "Old", REG_NONE, {}},
        {Kind::DeleteKeyTree, HKEY_LOCAL_MACHINE, "SOFTWARE\\Gone", "", REG_NONE, {}},
        {Kind::CreateKey, HKEY_CURRENT_USER, "a%b%zz%4", "", REG_NONE, {}},
    };
    // Stops here on a different count, as the loop below indexes both lists.
    ASSERT_EQ(parsed.changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const RegistryChange& got = parsed.changes[i];
        const RegistryChange& want = expected[i];
        EXPECT_TRUE(got.kind == want.kind && got.root == want.root && got.subKey == want.subKey &&
                    got.valueName == want.valueName && got.type == want.type && got.data == want.data)
            << "change " << i << ": " << got.subKey << " / " << got.valueName;
    }
    // A value that runs over two lines counts at its first, so List is 7 and Path is 9. Blank and
    // comment lines are counted though they make no change.
    EXPECT_EQ(parsed.lines, (std::vector<std::size_t>{4, 5, 6, 7, 9, 10, 12, 13}));
}

TEST(RegFileReader, ABadLineIsNamedAndNothingIsKept) {
    const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"ok\"=\"fine\"\n";
    const std::string head5 = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\T]\r\n";
    // Bad hex data is reported at the line it stands on, not where the value began: the digits 0x
    // on the second continuation line give 7. An escaped backslash is refused in a key name
    // because it would then read as a separator. Version 5 checks its text kinds as UTF-16, so an
    // odd number of bytes or half a surrogate pair is an error there.
    const struct {
        std::string text;
        std::size_t line;
        // Only a part of the message is compared, so its wording can change around these words.
        std::string says;
    } cases[] = {
        {"", 1, "REGEDIT4"},
        {"\n\nWindows Registry Editor Version 4.00\n", 3, "REGEDIT4 or Windows Registry Editor Version 5.00"},
        {head + "\"a\"=\"unclosed\n", 5, "not closed"},
        {head + "\"a\"=\"bad \\q escape\"\n", 5, "unknown escape"},
        {head + "\"a\"=\"x\" trailing\n", 5, "after the closing quote"},
        {head + "\"a\"\"b\"\n", 5, "followed by ="},
        {head + "\"a\"=dword:123456789\n", 5, "dword"},
        {head + "\"a\"=dword:xyz\n", 5, "dword"},
        {head + "\"a\"=hex:01,2g\n", 5, "hex data"},
        {head + "\"a\"=hex:012\n", 5, "hex data"},
        {head + "\"a\"=hex(zz):01\n", 5, "kind"},
        {head + "\"a\"=hex(1:01\n", 5, "kind"},
        {head + "\"a\"=hex:01,\\\n  02,\\\n  0x\n", 7, "hex data"},
        {head + "\"a\"=hex:01,\\\n", 5, "no line follows"},
        {head + "\"a\"=text\n", 5, "data must be"},
        {head + "\"a\\x00b\"=\"v\"\n", 5, "NUL"},
        {head + "plain words\n", 5, "neither"},
        {head + "[HKEY_CURRENT_USER\\Software\n", 5, "end with ]"},
        {head + "[HKEY_NOWHERE\\Software]\n", 5, "unknown root"},
        {head + "[HKEY_CURRENT_USER\\\\Software]\n", 5, "empty key name"},
        {head + "[HKEY_CURRENT_USER\\Software\\\\]\n", 5, "empty key name"},
        {head + "[HKEY_CURRENT_USER\\a%5Cb]\n", 5, "backslash"},
        {head + "[HKEY_CURRENT_USER\\a%00b]\n", 5, "NUL"},
        {head + "[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\n", 5, "255"},
        {head + "[-HKEY_CURRENT_USER]\n", 5, "whole root"},
        {head + "[-HKEY_CURRENT_USER\\Software\\T]\n\"a\"=\"b\"\n", 6, "deletes its key"},
        {"REGEDIT4\n\n\"a\"=\"b\"\n", 3, "before the first"},
        // Version 5: its text is UTF-16LE, and so is the data of its text kinds.
        {U16(head5 + "\"a\"=\"b\"\r\n") + "x", 5, "half a UTF-16 character"},
        {U16(head5 + "\"a") + std::string("\x00\xD8", 2) + U16("\"=\"b\"\r\n"), 4, "lone surrogate"},
        {U16(head5 + "\"a") + std::string("\x00\xDC", 2) + U16("\"=\"b\"\r\n"), 4, "lone surrogate"},
        {U16(head5 + "\"a\"=hex(2):41,00,42\r\n"), 4, "odd number of bytes"},
        {U16(head5 + "\"a\"=hex(7):00,d8,41,00,00,00\r\n"), 4, "lone surrogate"},
        {head5 + "\"a\"=hex(1):41,00,\\\n  00,dc\n", 5, "lone surrogate"},
    };
    for (const auto& c : cases) {
        const ParsedRegFile parsed = ParseRegFile(c.text);
        EXPECT_EQ(parsed.errorLine, c.line) << c.text;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error << "\n" << c.text;
        // Changes from the good lines before the error must not be handed out, or a caller could
        // apply half a file.
        EXPECT_TRUE(parsed.changes.empty() && parsed.lines.empty()) << c.text;
    }
}

// Version 5 as regedit and Wine write it (UTF-16LE with its mark), without the mark, and in
// UTF-8 as an editor saves it: the data of the text kinds is UTF-16 and is kept as UTF-8.
TEST(RegFileReader, ReadsVersion5InUtf16AndUtf8) {
    // List holds 3d,d8,00,de, the surrogate pair D83D DE00 of one emoji, which becomes four UTF-8
    // bytes. In Raw the unit DCC3 stands for the single byte C3, which isn't UTF-8 by itself. Bin
    // has the byte c3 too, but binary data is not converted. Half shows that a dword of two bytes
    // keeps its length.
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n"
                                u"\r\n"
                                u"[HKEY_CURRENT_USER\\Software\\App\\]\r\n"
                                u"@=\"caf\u00e9\"\r\n"
                                u"\"Path\"=hex(2):25,00,53,00,79,00,73,00,\\\r\n"
                                u"  00,00\r\n"
                                u"\"List\"=hex(7):61,00,3d,d8,00,de,00,00,62,00,00,00,00,00\r\n"
                                u"\"Raw\"=hex(1):41,00,c3,dc,00,00\r\n"
                                u"\"Size\"=dword:0000002a\r\n"
                                u"\"Bin\"=hex:c3,00\r\n"
                                u"\"Half\"=hex(4):01,00\r\n";
    std::string utf8; // the same text in UTF-8: ASCII but for one e-acute
    // The cast keeps only the low byte, so another character outside ASCII in the text would need
    // its own case here.
    for (const char16_t unit : text)
        utf8 += unit == u'\u00e9' ? std::string("\xC3\xA9") : std::string(1, static_cast<char>(unit));
    using namespace std::string_literals;
    using Kind = RegistryChange::Kind;
    // The heading above ends in a backslash, which is not part of the key's name.
    const std::string key = "Software\\App";
    const std::vector<RegistryChange> expected = {
        {Kind::CreateKey, HKEY_CURRENT_USER, key, "", REG_NONE, {}},
        {Kind::SetValue, HKEY_CURRENT_USER, key, "", REG_SZ, B("caf\xC3\xA9\0"s)},
        {Kind::SetValue, HKEY_CURRENT_USER, key, "Path", REG_EXPAND_SZ, B("%Sys\0"s)},
        {Kind::SetValue, HKEY_CURRENT_USER, key, "List", REG_MULTI_SZ, B("a\xF0\x9F\x98\x80\0b\0\0"s)},
        {Kind::SetValue, HKEY_CURRENT_USER, key, "Raw", REG_SZ, B("A\xC3\0"s)},
        {Kind::SetValue, HKEY_CURRENT_USER, key, "Size", REG_DWORD, {0x2a, 0, 0, 0}},
        {Kind::SetValue, HKEY_CURRENT_USER, key, "Bin", REG_BINARY, {0xc3, 0}},
        {Kind::SetValue, HKEY_CURRENT_USER, key, "Half", REG_DWORD, {1, 0}},
    };
    // The same changes and line numbers are expected for each form, so the encoding of the file
    // must not alter how its hex data is understood.
    const struct {
        const char* form;
        std::string file;
    } files[] = {
        {"UTF-16LE with its mark", U16(u"\uFEFF" + text)},
        {"UTF-16LE without a mark", U16(text)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8 without a mark", utf8},
    };
    for (const auto& f : files) {
        const ParsedRegFile parsed = ParseRegFile(f.file);
        ASSERT_TRUE(parsed.ok()) << f.form << ": line " << parsed.errorLine << ": " << parsed.error;
        ASSERT_EQ(parsed.changes.size(), expected.size()) << f.form;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const RegistryChange& got = parsed.changes[i];
            const RegistryChange& want = expected[i];
            EXPECT_TRUE(got.kind == want.kind && got.root == want.root && got.subKey == want.subKey &&
                        got.valueName == want.valueName && got.type == want.type && got.data == want.data)
                << f.form << ", change " << i << ": " << got.valueName;
        }
        EXPECT_EQ(parsed.lines, (std::vector<std::size_t>{3, 4, 5, 7, 8, 9, 10, 11})) << f.form;
    }

    // REGEDIT4 keeps its meaning in UTF-16: hex(2) data is the bytes as they are.
    const ParsedRegFile old = ParseRegFile(U16(u"\uFEFFREGEDIT4\r\n\r\n[HKCU\\T]\r\n\"e\"=hex(2):41,00\r\n"));
    ASSERT_TRUE(old.ok()) << old.error;
    // The key heading is the first change and the value the second, so the line below needs both.
    ASSERT_EQ(old.changes.size(), 2u);
    // Read as UTF-16 these two bytes would shrink to the single letter A.
    EXPECT_EQ(old.changes[1].data, (Bytes{0x41, 0}));
}

// What regedit /E writes: the mark, the version 5 line, CRLF, and the text kinds' data in UTF-16.
// The store lists values by name.
TEST(RegFileWriter, WritesVersion5AsRegeditDoes) {
    using namespace std::string_literals;
    SqliteRegistry store({"", nullptr});
    // Stored as UTF-8, and in another order than they are expected back. "long" has no NUL, and x
    // is a single byte that isn't UTF-8.
    Put(store, HKEY_CURRENT_USER, "K",
        {{"", REG_SZ, B("caf\xC3\xA9\0"s)},
         {"e", REG_EXPAND_SZ, B("%A%\0"s)},
         {"m", REG_MULTI_SZ, B("\xF0\x9F\x98\x80\0\0"s)},
         {"s", REG_SZ, B("a\nb\0"s)},
         {"x", REG_SZ, B("\xC3\0"s)},
         {"d", REG_DWORD, {0x2a, 0, 0, 0}},
         {"b", REG_BINARY, {0xc3}},
         {"long", REG_EXPAND_SZ, B(std::string(12, 'a'))}});
    Put(store, HKEY_CURRENT_USER, "K\\Sub", {});
    // The 12 letters of "long" become 24 bytes with no NUL added. Its start takes 14 columns, so
    // 21 bytes fit before the break, which falls inside a UTF-16 unit; the reader must therefore
    // join the lines before it converts. The byte C3 of x is written as c3,dc, the form that the
    // reader turns back into one byte.
    EXPECT_EQ(Export(store, HKEY_CURRENT_USER, "k", RegFileForm::Version5),
              U16(u"\uFEFFWindows Registry Editor Version 5.00\r\n"
                  u"\r\n"
                  u"[HKEY_CURRENT_USER\\k]\r\n"
                  u"@=\"caf\u00e9\"\r\n"
                  u"\"b\"=hex:c3\r\n"
                  u"\"d\"=dword:0000002a\r\n"
                  u"\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                  u"\"long\"=hex(2):61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,\\\r\n"
                  u"  00,61,00\r\n"
                  u"\"m\"=hex(7):3d,d8,00,de,00,00,00,00\r\n"
                  u"\"s\"=hex(1):61,00,0a,00,62,00,00,00\r\n"
                  u"\"x\"=hex(1):c3,dc,00,00\r\n"
                  u"\r\n"
                  u"[HKEY_CURRENT_USER\\k\\Sub]\r\n"
                  u"\r\n"));
}

TEST(RegFileKeyPath, ReadsFullAndShortRootsAndRefusesWhatNamesNoKey) {
    // Root names match in any case and in their short form. %0A and %41 are decoded to a line feed
    // and A, while the percent sign at the end of 100% has no digits after it and stays.
    const struct {
        std::string text;
        HKEY root;
        std::string subKey;
    } good[] = {
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER, ""},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\x", HKEY_LOCAL_MACHINE, "SOFTWARE\\x"},
        {"hkcu\\Software", HKEY_CURRENT_USER, "Software"},
        {"hkey_Local_Machine\\x", HKEY_LOCAL_MACHINE, "x"},
        {"HKLM\\a b", HKEY_LOCAL_MACHINE, "a b"},
        {"HKCR\\.txt", HKEY_CLASSES_ROOT, ".txt"},
        {"HKU\\x%0Ay%41", HKEY_USERS, "x\nyA"},
        {"HKEY_DYN_DATA\\100%", HKEY_DYN_DATA, "100%"},
        // One backslash at the end, as Windows takes it.
        {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER, ""},
        {"HKCU\\Software\\Quenvary\\", HKEY_CURRENT_USER, "Software\\Quenvary"},
    };
    for (const auto& c : good) {
        std::string error;
        const std::optional<KeyPath> path = ParseKeyPath(c.text, error);
        // Checked with ASSERT because the next lines read through the optional.
        ASSERT_TRUE(path.has_value()) << c.text << ": " << error;
        EXPECT_EQ(path->root, c.root) << c.text;
        EXPECT_EQ(path->subKey, c.subKey) << c.text;
    }
    // HKCU2 only begins like a root and must not match it. One backslash at the end is accepted,
    // but two leave an empty key name, as does a doubled one in the middle.
    for (const std::string bad :
         {"", "HKCU2", "Software\\x", "HKEY_CURRENT_USER\\\\", "\\HKCU", "HKCU\\a\\\\b", "HKCU\\a\\\\"}) {
        std::string error;
        EXPECT_FALSE(ParseKeyPath(bad, error).has_value()) << bad;
        // A refusal has to come with a reason that can be shown to the user.
        EXPECT_FALSE(error.empty()) << bad;
    }
}

} // namespace
} // namespace quenvary::registry
