// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/LinkLabel.h"
#include "platform/ShellApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenvary;
using controls::LinkLabel;
using support::StoredFont;

namespace {

// Records what the link hands to the shell, in the order of everything else in the log.
struct LoggingShell : platform::ShellApi {
    // A reference to the log owned by the Link fixture. Click events and shell calls land in one
    // list, which is what lets a test check their order.
    std::vector<std::string>& log;
    explicit LoggingShell(std::vector<std::string>& l) : log(l) {}
    int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                     const std::string& directory, int showCommand) override {
        // The parameters stand in brackets so that an empty string still shows in the log, as
        // "[]".
        log.push_back("shell " + verb + " " + file + " [" + parameters + "] " + directory + " " +
                      std::to_string(showCommand));
        return 42;
    }
    std::optional<platform::FileIcons> SHGetFileInfo(const std::string&) override { return std::nullopt; }
};

// The size is the same for every font made here, so two of them differ only in name, weight and
// underline. Weight decides boldness: 700 counts as bold and 400 does not.
StoredFont Font(const char* name, int weight, bool underline) {
    StoredFont font;
    font.Name = name;
    font.Size = 8.25;
    font.Weight = weight;
    font.Underline = underline;
    return font;
}

// The font of the surroundings, used as the default for both link fonts. It differs from the
// stored Arial in name and underline, so a test can tell a value that was read from one that fell
// back.
const StoredFont kAmbient = Font("Tahoma", 400, false);

// The main window's links as the window stores them.
constexpr char kStoredLink[] = R"(
Begin LinkLabel LinkLabel3
   BackColor = 16777215
   ForeColor = 16711680
   BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Weight = 400
      Underline = -1   'True
   EndProperty
   Caption = "Save Logfile"
   MouseIcon = "PointingHand"
   MousePointer = 99
   BeginProperty FontActive {0BE35203-8F91-11CE-9DE3-00AA004BB851}
      Name = "Arial"
      Size = 8.25
      Weight = 700
      Underline = -1   'True
   EndProperty
   ForeColorActive = 8388608
   BackColorActive = 16777215
End
)";

// A link without a window: the test plays the host by calling the mouse, timer and resize methods
// itself. The members are built in the order written, so the log exists before the shell refers to
// it, and the shell before the link receives it.
struct Link {
    std::vector<std::string> log;
    LoggingShell shell{log};
    LinkLabel link{shell, "/opt/quenvary", kAmbient};
    int timerStarts = 0;
    int timerStops = 0;

    Link() {
        link.Click = [this] { log.push_back("Click"); };
        // The hook is set after the link is constructed, so the timer start that belongs to
        // creation is not counted; timerStarts counts later starts only.
        link.SetMouseTimer = [this](bool running) { ++(running ? timerStarts : timerStops); };
        link.Resized(67, 13);
    }
    void Move() {
        controls::LinkMouseArgs args;
        link.LabelMouseMove(args);
    }
};

} // namespace

// Reads the stored text into a property bag, the bag into properties, and then takes the
// properties through a write and a second read. The stored colours are decimal: 16711680 is
// 0xFF0000 and 8388608 is 0x800000. An underline stored as -1 means true.
TEST(LinkLabelProperties, TheWindowsStoredLinkReadsAndWritesBackTheSame) {
    const auto layout = support::ReadStoredLayout(kStoredLink);
    ASSERT_TRUE(layout.problems.empty());
    const support::PropertyBag& stored = layout.PropertiesOf("LinkLabel3");
    const controls::LinkLabelProperties p = controls::ReadLinkLabelProperties(stored, kAmbient);
    EXPECT_EQ(p.BackColor, 0xFFFFFFu);
    EXPECT_EQ(p.ForeColor, 0xFF0000u);
    EXPECT_EQ(p.Font, Font("Arial", 400, true));
    EXPECT_EQ(p.FontActive, Font("Arial", 700, true));
    EXPECT_TRUE(p.FontActive.Bold());
    EXPECT_EQ(p.ForeColorActive, 0x800000u);
    EXPECT_EQ(p.BackColorActive, 0xFFFFFFu);
    EXPECT_EQ(p.MousePointer, controls::kMousePointerCustom);
    EXPECT_EQ(p.MouseIcon, "PointingHand");
    EXPECT_EQ(p.Caption, "Save Logfile");
    // From here on the stored text has no such key, so these are the defaults for a missing value.
    EXPECT_EQ(p.HyperLink, "");
    EXPECT_FALSE(p.AutoSize);
    EXPECT_TRUE(p.UseMnemonic);

    support::PropertyBag written;
    // Writing needs the same ambient font as reading. A font value equal to the ambient one is
    // left out, and reading it back against another font would give a different result.
    controls::WriteLinkLabelProperties(p, kAmbient, written);
    EXPECT_EQ(controls::ReadLinkLabelProperties(written, kAmbient), p);
    // Values at their defaults are left out.
    EXPECT_FALSE(written.Contains("HyperLink"));
    EXPECT_FALSE(written.Contains("Enabled"));
    // Nested font values are kept under dotted keys. This one is written because Arial differs
    // from the ambient Tahoma.
    EXPECT_TRUE(written.Contains("Font.Name"));
}

// Loading from an empty bag and creating a new control are two separate paths with different
// defaults: only the new control gets an underlined hover font and takes its caption from its
// name.
TEST(LinkLabelProperties, MissingKeysGiveTheAmbientFontAndLabel1WhileANewControlUnderlinesItsHoverFont) {
    const controls::LinkLabelProperties missing = controls::ReadLinkLabelProperties({}, kAmbient);
    EXPECT_EQ(missing.Font, kAmbient);
    EXPECT_EQ(missing.FontActive, kAmbient);
    EXPECT_EQ(missing.Caption, "Label1");
    EXPECT_EQ(missing.BackColor, controls::kButtonFace);
    EXPECT_EQ(missing.ForeColor, controls::kWindowText);
    EXPECT_EQ(missing.ForeColorActive, 255u);
    EXPECT_EQ(missing.Appearance, 1);
    support::PropertyBag written;
    controls::WriteLinkLabelProperties(missing, kAmbient, written);
    // Each property equals its default here, so the writer leaves out all of them and the bag
    // stays empty.
    EXPECT_TRUE(written.entries().empty());

    Link fresh;
    fresh.link.InitNewControl("LinkLabel7");
    EXPECT_EQ(fresh.link.properties().Caption, "LinkLabel7");
    EXPECT_TRUE(fresh.link.properties().FontActive.Underline);
    EXPECT_EQ(fresh.link.properties().FontActive.Name, "Tahoma");
    // A damaged stored value keeps its default.
    support::PropertyBag damaged;
    // Neither "navy" nor "huge" is a number. Each value falls back on its own, so the readable
    // font name next to the bad size is still taken.
    damaged.Write("ForeColorActive", "navy");
    damaged.Write("Font.Size", "huge");
    damaged.Write("Font.Name", "\"Arial\"");
    const auto read = controls::ReadLinkLabelProperties(damaged, kAmbient);
    EXPECT_EQ(read.ForeColorActive, 255u);
    EXPECT_EQ(read.Font.Name, "Arial");
    EXPECT_EQ(read.Font.Size, kAmbient.Size);
}

// The running timer doubles as the hover state. A move starts a hover only while the timer is
// stopped, and a tick with the pointer outside puts back the normal look and stops the timer.
TEST(LinkLabel, HoverStartsAtTheFirstMoveAndEndsAtTheFirstTickWithThePointerOutside) {
    Link l;
    // Kept as a copy, because the layout it comes from is a temporary that is gone after this
    // statement.
    support::PropertyBag stored = support::ReadStoredLayout(kStoredLink).PropertiesOf("LinkLabel3");
    l.link.ReadProperties(stored);
    const LinkLabel::Look normal{0xFFFFFF, 0xFF0000, Font("Arial", 400, true)};
    const LinkLabel::Look hover{0xFFFFFF, 0x800000, Font("Arial", 700, true)};

    // tmrMouse runs from creation, so a move before its first tick changes nothing.
    EXPECT_TRUE(l.link.MouseTimerRunning());
    l.Move();
    EXPECT_EQ(l.link.look(), normal);
    // The argument says whether the pointer is inside. This first tick clears the state left from
    // creation; without it the next move would be ignored like the one before.
    l.link.MouseTimerTick(false);
    EXPECT_FALSE(l.link.MouseTimerRunning());
    EXPECT_EQ(l.timerStops, 1);

    l.Move();
    EXPECT_EQ(l.link.look(), hover);
    EXPECT_TRUE(l.link.MouseTimerRunning());
    // Moving within the link restarts nothing; a tick with the pointer inside keeps the look.
    l.Move();
    l.link.MouseTimerTick(true);
    // Two moves and one tick inside have passed since the hover began, yet the timer was started
    // once.
    EXPECT_EQ(l.timerStarts, 1);
    EXPECT_EQ(l.link.look(), hover);
    // A caption changed while hovered keeps the hover look until the pointer leaves.
    l.link.SetCaption("Terminate svchost.exe Process");
    EXPECT_EQ(l.link.look(), hover);
    l.link.MouseTimerTick(false);
    EXPECT_EQ(l.link.look(), normal);
    EXPECT_FALSE(l.link.MouseTimerRunning());
    EXPECT_EQ(l.timerStops, 2);

    // Hover colours set now show at the next hover only.
    l.link.SetForeColorActive(0x0000FF);
    EXPECT_EQ(l.link.look(), normal);
    l.Move();
    EXPECT_EQ(l.link.look().ForeColor, 0x0000FFu);
}

// With AutoSize the label measures itself in the font being shown, then asks the host for that
// size through ResizeControl. For "Save" that is 4 x 6 = 24 pixels in the regular font and 4 x 7 =
// 28 in the bold hover font.
TEST(LinkLabel, WithAutoSizeTheControlGrowsForABoldHoverFontAndShrinksBack) {
    Link l;
    std::vector<std::pair<int, int>> sizes;
    // A bold letter is a pixel wider than a regular one.
    l.link.MeasureLabel = [](int& w, int& h, const std::string& caption, const StoredFont& font) {
        w = static_cast<int>(caption.size()) * (font.Bold() ? 7 : 6);
        h = 14;
    };
    // The host answers by calling Resized from inside the request, so the link has to cope with
    // being re-entered while it fits itself.
    l.link.ResizeControl = [&](int w, int h) {
        sizes.emplace_back(w, h);
        l.link.Resized(w, h); // the label stays as it measured itself while fitting
    };
    l.link.SetFontActive(Font("Arial", 700, true));
    l.link.SetCaption("Save");
    l.link.SetAutoSize(true);
    // Ends the state left from creation, so that the move below counts as the start of a hover.
    l.link.MouseTimerTick(false);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), std::pair(24, 14));
    l.Move();
    EXPECT_EQ(sizes.back(), std::pair(28, 14));
    EXPECT_EQ(l.link.labelWidth(), 28);
    l.link.MouseTimerTick(false);
    EXPECT_EQ(sizes.back(), std::pair(24, 14));

    // Without AutoSize a resize puts the label over the whole control.
    l.link.SetAutoSize(false);
    l.link.Resized(100, 20);
    EXPECT_EQ(l.link.labelWidth(), 100);
}

// The log is never cleared, so the second expectation holds the first click as well. The last
// entry shows the link's own directory being passed on, with empty parameters.
TEST(LinkLabel, AClickRaisesClickAndThenOpensTheAddressUnlessThereIsNone) {
    Link l;
    l.link.LabelClick();
    EXPECT_EQ(l.log, (std::vector<std::string>{"Click"}));

    l.link.SetHyperLink("https://example.org/");
    l.link.LabelClick();
    EXPECT_EQ(l.log, (std::vector<std::string>{"Click", "Click",
                                               "shell Open https://example.org/ [] /opt/quenvary 1"}));
}

// The control's corner is at (100, 200). Its size comes in twips and is turned into whole pixels:
// 1005 / 15 = 67 and 195 / 15 = 13. Both far edges count as inside, so x runs from 100 to 167 and
// y from 200 to 213. With 15.4 twips per pixel left unrounded, the width would be 65 and x = 167
// would fall outside. A factor of 0.2 rounds to zero, and the answer must then be false without
// dividing by it.
TEST(LinkLabel, PointerTestCountsTheColumnRightOfAndTheRowBelowTheControlAsInside) {
    const struct {
        int px, py;
        double scaleWidth, scaleHeight, perPixel;
        bool inside;
    } cases[] = {
        {100, 200, 1005, 195, 15, true},   // the corner itself
        {167, 213, 1005, 195, 15, true},   // 67 x 13 pixels: x0 + 67, y0 + 13 still inside
        {168, 205, 1005, 195, 15, false},  // two columns to the right
        {150, 214, 1005, 195, 15, false},  // two rows below
        {99, 205, 1005, 195, 15, false},   // left of it
        {150, 199, 1005, 195, 15, false},  // above it
        {166, 205, 1004.4, 195, 15, true}, // 1004 \ 15 = 66 wide
        {167, 205, 1004.4, 195, 15, false},
        {167, 205, 1005, 195, 15.4, true}, // twips per pixel rounded to 15 before dividing
        {150, 205, 1005, 195, 0.2, false}, // a screen without twips per pixel
    };
    for (const auto& c : cases)
        EXPECT_EQ(controls::PointerInsideControl(c.px, c.py, 100, 200, c.scaleWidth, c.scaleHeight,
                                                 c.perPixel, c.perPixel),
                  c.inside)
            << c.px << "," << c.py << " " << c.scaleWidth << " " << c.perPixel;
}

// With mnemonics on, a single mark disappears, a doubled one leaves one, and a mark at the very
// end is dropped although no letter follows it. With them off, the caption passes through
// unchanged.
TEST(LinkLabel, MnemonicMarksAreHiddenOnlyWithUseMnemonic) {
    const struct {
        const char* caption;
        bool useMnemonic;
        const char* shown;
    } cases[] = {
        {"&Save Logfile", true, "Save Logfile"},
        {"Tom && Jerry", true, "Tom & Jerry"},
        {"a&b.exe", false, "a&b.exe"},
        {"trailing&", true, "trailing"},
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controls::ShownCaption(c.caption, c.useMnemonic), c.shown) << c.caption;
}
