// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PropertyBag.h"

#include <gtest/gtest.h>

using namespace quenvary::support;

// Checks the reading of a stored window layout and the property bags it yields. ReadStoredLayout
// splits the text into Begin and End blocks, files each readable block's entries under its
// control's name, and lists what it could not use in problems instead of giving up. A bag is then
// asked for integers, truth values, texts or fonts, with a fallback passed in by the caller. Font
// blocks end up in the same bag under dotted names such as Font.Name. Names of controls and
// properties match in any case.
TEST(StoredLayout, ReadsEachControlsPropertiesWithCommentsQuotesAndAnyCase) {
    const StoredLayout layout = ReadStoredLayout("' the window\n"
                                                 "Begin LevelMonitor LevelMonitor1\r\n"
                                                 "   Appearance = 0   'Flat\r\n"
                                                 "   HDDriveLetter = \"C:\\\"  ' the drive\r\n"
                                                 "   Caption = \"say \"\"hi\"\" 'there\"\r\n"
                                                 "End\r\n"
                                                 "begin LevelMonitor levelmonitor2\n"
                                                 "  colour = &HFF80FF&\n"
                                                 "end\n");
    EXPECT_TRUE(layout.problems.empty());
    const PropertyBag& one = layout.PropertiesOf("LEVELMONITOR1");
    EXPECT_EQ(one.ReadInteger("appearance", 1, 0, 1), 0);
    // A backslash is no escape here, so the quote after it closes the text.
    EXPECT_EQ(one.ReadText("HDDriveLetter", ""), "C:\\");
    // Inside quotes a doubled quote stands for one, and an apostrophe is part of the text instead
    // of starting a comment.
    EXPECT_EQ(one.ReadText("Caption", ""), "say \"hi\" 'there");
    EXPECT_EQ(layout.PropertiesOf("LevelMonitor2").ReadInteger("Colour", 0, 0, 0xFFFFFF), 0xFF80FF);
    // A control the layout does not have gives an empty bag, so typed reads on it yield their
    // fallbacks.
    EXPECT_TRUE(layout.PropertiesOf("LevelMonitor3").entries().empty());
}

TEST(StoredLayout, DamagedLinesAreSkippedAndNamed) {
    const StoredLayout layout = ReadStoredLayout("Orphan = 1\n"
                                                 "Begin LevelMonitor\n"
                                                 "Begin LevelMonitor Good\n"
                                                 "   Width = 5\n"
                                                 "   no equals sign\n"
                                                 "   Text = \"unclosed\n"
                                                 "   = 3\n"
                                                 "End\n"
                                                 "End\n"
                                                 "Begin LevelMonitor Open\n"
                                                 "   Width = 7\n");
    EXPECT_EQ(
        layout.problems,
        (std::vector<std::string>{
            "line 1: skipped: Orphan = 1", "line 2: a block that cannot be read: Begin LevelMonitor",
            "line 5: skipped: no equals sign", "line 6: skipped: Text = \"unclosed", "line 7: skipped: = 3",
            "line 9: End without Begin", "line 11: the block of Open has no End"}));
    EXPECT_EQ(layout.PropertiesOf("good").ReadInteger("width", 0, 0, 100), 5);
    EXPECT_FALSE(layout.PropertiesOf("good").Contains("Text"));
    // A block without its End still keeps the entries read so far.
    EXPECT_EQ(layout.PropertiesOf("Open").ReadInteger("Width", 0, 0, 100), 7);
}

TEST(PropertyBag, TypedReadsFallBackOnAbsentOrUnreadableTexts) {
    PropertyBag bag;
    bag.Write("Number", " 42 ");
    bag.Write("number", "43"); // the same key
    bag.Write("Hex", "&H7FFFFFFF");
    bag.Write("Junk", "12abc");
    bag.Write("Yes", "-1");
    bag.Write("No", "false");
    // Six writes leave five entries, because "number" replaced the value of "Number".
    EXPECT_EQ(bag.entries().size(), 5u);
    EXPECT_EQ(bag.ReadInteger("NUMBER", 0, 0, 100), 43);
    // The stored 43 is above the limit of 10; the result is the fallback 7, not the value clamped
    // to 10.
    EXPECT_EQ(bag.ReadInteger("Number", 7, 0, 10), 7); // out of range
    EXPECT_EQ(bag.ReadInteger("Hex", 0, 0, 0xFFFFFFFF), 0x7FFFFFFF);
    // The whole text must be a number: the leading 12 of "12abc" is not taken.
    EXPECT_EQ(bag.ReadInteger("Junk", 9, 0, 100), 9);
    EXPECT_EQ(bag.ReadInteger("Missing", 9, 0, 100), 9);
    EXPECT_TRUE(bag.ReadBoolean("yes", false));
    EXPECT_FALSE(bag.ReadBoolean("NO", true));
    EXPECT_TRUE(bag.ReadBoolean("Junk", true));
    bag.Remove("HEX");
    EXPECT_FALSE(bag.Contains("Hex"));
}

TEST(StoredLayout, FontBlocksAreReadAsOneFontAndWrittenBack) {
    const StoredLayout layout =
        ReadStoredLayout("Begin LinkLabel LinkLabel1\n"
                         "   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851}\n"
                         "      Name = \"Arial\"\n"
                         "      Size = 8.25\n"
                         "      Weight = 700\n"
                         "      Underline = -1   'True\n"
                         "   EndProperty\n"
                         "   Caption = \"Save Logfile\"\n"
                         "   BeginProperty FontActive\n"
                         "      Size = huge\n"
                         "   EndProperty\n"
                         "End\n");
    EXPECT_TRUE(layout.problems.empty());
    const PropertyBag& bag = layout.PropertiesOf("LinkLabel1");
    // Ambient supplies whatever a font block leaves out. Its name differs from the stored "Arial",
    // so a name wrongly taken from the fallback would show.
    StoredFont ambient;
    ambient.Name = "Tahoma";
    const StoredFont font = bag.ReadFont("font", ambient);
    EXPECT_EQ(font.Name, "Arial");
    EXPECT_EQ(font.Size, 8.25);
    // The block has no entry for bold; Weight = 700 is what makes this true.
    EXPECT_TRUE(font.Bold());
    EXPECT_TRUE(font.Underline);
    EXPECT_FALSE(font.Italic); // missing: the fallback's
    // Caption follows EndProperty, so it is filed under its plain name again, without the font's
    // prefix.
    EXPECT_EQ(bag.ReadText("Caption", ""), "Save Logfile");
    // An unreadable size keeps the fallback's; no entries at all give the fallback.
    EXPECT_EQ(bag.ReadFont("FontActive", ambient), ambient);
    EXPECT_EQ(bag.ReadFont("OtherFont", ambient), ambient);

    // Writing and reading back must give an equal font. Removing it under another case must then
    // leave nothing, so each entry WriteFont makes has to be one that RemoveFont finds.
    PropertyBag written;
    written.WriteFont("Font", font);
    EXPECT_EQ(written.ReadFont("Font", ambient), font);
    written.RemoveFont("FONT");
    EXPECT_TRUE(written.entries().empty());
}

TEST(StoredLayout, BrokenFontBlocksAreNamed) {
    const StoredLayout layout = ReadStoredLayout("BeginProperty Font\n"
                                                 "Begin LinkLabel A\n"
                                                 "   BeginProperty Font\n"
                                                 "   BeginProperty Inner\n"
                                                 "      Name = \"Arial\"\n"
                                                 "End\n"
                                                 "Begin LinkLabel B\n"
                                                 "   EndProperty\n"
                                                 "End\n");
    EXPECT_EQ(layout.problems,
              (std::vector<std::string>{"line 1: a property block that cannot be read: BeginProperty Font",
                                        "line 4: a property block that cannot be read: BeginProperty Inner",
                                        "line 6: the property block Font has no EndProperty",
                                        "line 8: EndProperty without BeginProperty"}));
    // The refused Inner block leaves Font open, so the Name on the line after it still goes to
    // Font.
    EXPECT_EQ(layout.PropertiesOf("A").ReadText("Font.Name", ""), "Arial");
    EXPECT_TRUE(layout.PropertiesOf("B").entries().empty());
}
