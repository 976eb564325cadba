// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/StyleButton.h"
#include "controls/ButtonCaption.h"

#include <QFontMetrics>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace quenvary;
using namespace quenvary::controls;
using namespace quenvary::draw;
using support::PropertyBag;

namespace {

// The window around the button, recording what the button asks of it.
class FakeHost : public StyleButtonHost {
public:
    bool pointerOver = false;
    // Holds the last request. No clock runs behind it, so ticks come from the tests calling
    // OverTimerTick by hand.
    bool overTimer = false;
    int shownNow = 0;
    int captures = 0;
    std::vector<bool> focusMoves; // true: backwards
    std::vector<std::string> changed;
    QRegion region;
    // Starts at a value no test expects, so a check for pointer 1 proves that SetPointer was
    // really called.
    std::int16_t pointerKind = -1;
    bool windowEnabled = true;
    QChar accessKey;

    bool IsPointerOver() override { return pointerOver; }
    void SetOverTimer(bool running) override { overTimer = running; }
    void ShowSurfaceNow() override { ++shownNow; }
    void SetWindowEnabled(bool enabled) override { windowEnabled = enabled; }
    void SetWindowRegion(const QRegion& r) override { region = r; }
    void SetPointer(std::int16_t kind, const std::optional<ButtonPicture>&) override { pointerKind = kind; }
    void SetAccessKey(QChar key) override { accessKey = key; }
    void MoveFocus(bool backwards) override { focusMoves.push_back(backwards); }
    void CaptureMouse() override { ++captures; }
    void PropertyChanged(std::string_view key) override { changed.emplace_back(key); }
};

// A button as the main window stores it, made and shown at a size.
struct Fixture {
    FakeHost host;
    // Declared after host because it is constructed with a reference to it: members are built in
    // this order and destroyed in reverse, so the host lives at least as long as the button.
    StyleButton button{host};
    std::vector<std::string> events;

    // The stored values are read before the handlers are attached, so nothing raised by the
    // reading lands in events. The handlers capture this and the button refers to host, so a
    // Fixture must stay where it was made and not be copied or moved.
    Fixture(const char* layout, int width, int height) {
        button.ReadProperties(support::ReadStoredLayout(layout).PropertiesOf("B"));
        button.events.Click = [this] { events.push_back("Click"); };
        button.events.MouseOver = [this] { events.push_back("MouseOver"); };
        button.events.MouseOut = [this] { events.push_back("MouseOut"); };
        // The arguments come by reference so that a handler can change them; this one just reads
        // them. Positions are cut to whole numbers, so button 2 with shift 0 at 30, 45 is recorded
        // as "MouseDown 2 0 30 45".
        button.events.MouseDown = [this](std::int16_t& b, std::int16_t& s, float& x, float& y) {
            events.push_back("MouseDown " + std::to_string(b) + " " + std::to_string(s) + " " +
                             std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
        };
        button.events.MouseUp = [this](std::int16_t& b, std::int16_t&, float&, float&) {
            events.push_back("MouseUp " + std::to_string(b));
        };
        button.Resized(width, height);
        button.Shown();
    }
    Colour At(int x, int y) const { return button.surface().PixelAt(x, y); }
};

// The page buttons' stored values, without a caption so every pixel is the look's own.
constexpr char kFlatHot[] = R"(
Begin StyleButton B
   btype = 8
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0
   bcol = 16777215
   bcolo = 14614270
   fcol = 16777215
   fcolo = 16777215
   mcol = 16777215
   picn = "Fill 125 37 &HB78F77"
   pich = "Fill 125 37 &HCDA996"
   picpos = 4
End
)";

// In hexadecimal bcol is FFFFFF and bcolo is E0E0E0, so the normal and the hovered look differ
// enough for a single pixel to tell them apart.
constexpr char kGradient[] = R"(
Begin StyleButton B
   btype = 14
   font = "Arial, 8.25, Bold"
   coltype = 2
   focusr = 0
   bcol = 16777215
   bcolo = 14737632
   fcol = 0
   fcolo = 12582912
   mcol = 16777215
   soft = -1
   picpos = 4
End
)";

// No colours and no picpos are stored, so both come from the defaults; picture position 0 puts the
// icon to the left of the caption in the layout test.
constexpr char kStandard[] = R"(
Begin StyleButton B
   btype = 2
   font = "Verdana, 8.25"
   coltype = 1
   focusr = 0
End
)";

TEST(StyleButtonProperties, AbsentKeysTakeTheirDefaultsAndHandPointerRulesThePointer) {
    FakeHost host;
    SystemColours system = ClassicSystemColours();
    StyleButton button(host);
    PropertyBag bag;
    bag.Write("MPTR", "5");
    bag.Write("BTYPE", "fourteen"); // not a number: the default
    bag.Write("FONT", "\"nonsense\"");
    bag.Write("PICN", "\"Fill 0 37 &HFF\""); // no picture of zero width
    button.ReadProperties(bag);
    const StyleButtonProperties& p = button.properties();
    EXPECT_EQ(p.ButtonType, 2);
    EXPECT_EQ(p.Caption, "");
    EXPECT_TRUE(p.Enabled);
    EXPECT_EQ(p.ColorScheme, 1);
    EXPECT_TRUE(p.ShowFocusRect);
    EXPECT_EQ(p.BackColor, system[COLOR_BTNFACE]);
    EXPECT_EQ(p.BackOver, p.BackColor);
    EXPECT_EQ(p.ForeColor, system[COLOR_BTNTEXT]);
    EXPECT_EQ(p.ForeOver, p.ForeColor);
    EXPECT_EQ(p.MaskColor, 0xC0C0C0u);
    EXPECT_FALSE(p.PictureNormal);
    EXPECT_TRUE(p.UseMaskColor);
    EXPECT_EQ(p.PicturePosition, 0);
    // HAND False replaces the stored pointer by the arrow.
    EXPECT_EQ(p.MousePointer, 1);
    EXPECT_FALSE(p.MouseIcon);
    EXPECT_EQ(host.pointerKind, 1);
    EXPECT_EQ(std::string(StyleButton::kVersion), "2.0.6");
}

TEST(StyleButtonProperties, SavingWritesEveryKeyAndReadsBackTheSame) {
    Fixture f(kFlatHot, 57, 25);
    f.button.SetCaption("&Optimize");
    f.button.SetValue(true);
    // A system colour in OLE form: the top bit marks an index, and 0x0F is COLOR_BTNFACE. Saving
    // must keep the index and not the colour it stands for at the moment, or the copy would no
    // longer name a system colour.
    f.button.SetBackColor(0x8000000F);
    PropertyBag bag;
    f.button.WriteProperties(bag);
    // The count and the names below together pin the exact set: 23 names, 23 entries. Keys that
    // kFlatHot lacks, such as NGREY, must be written as well.
    EXPECT_EQ(bag.entries().size(), 23u);
    for (const char* key : {"BTYPE", "TX",     "ENAB",  "FONT", "COLTYPE", "FOCUSR", "BCOL", "BCOLO",
                            "FCOL",  "FCOLO",  "MCOL",  "MPTR", "MICON",   "PICN",   "PICH", "UMCOL",
                            "SOFT",  "PICPOS", "NGREY", "FX",   "HAND",    "CHECK",  "VALUE"})
        EXPECT_TRUE(bag.Contains(key)) << key;

    FakeHost host;
    StyleButton copy(host);
    copy.ReadProperties(bag);
    const StyleButtonProperties& a = f.button.properties();
    const StyleButtonProperties& b = copy.properties();
    EXPECT_EQ(b.ButtonType, 8);
    EXPECT_EQ(b.Caption, "&Optimize");
    EXPECT_EQ(b.Font.family(), "Arial");
    EXPECT_TRUE(b.Font.bold());
    EXPECT_DOUBLE_EQ(b.Font.pointSizeF(), 8.25);
    EXPECT_EQ(b.BackColor, 0x8000000Fu);
    EXPECT_EQ(b.BackOver, a.BackOver);
    EXPECT_EQ(b.PicturePosition, 4);
    ASSERT_TRUE(b.PictureNormal && b.PictureOver);
    EXPECT_EQ(b.PictureNormal->source, "Fill 125 37 &HB78F77");
    // The stored number has red in its lowest byte: &HB78F77 splits into blue B7 = 183, green 8F =
    // 143 and red 77 = 119, the reverse of the order qRgb takes.
    EXPECT_EQ(b.PictureNormal->image.pixel(0, 0), qRgb(119, 143, 183));
    EXPECT_TRUE(b.Value);
    // None of the saved keys holds the access key, so the copy must derive it from the caption:
    // the letter after the ampersand, in lower case.
    EXPECT_EQ(copy.accessKey(), QChar('o'));
}

// Buttons naming one colour block share its pixels; a changed copy is its own.
TEST(StoredPicture, OneBlockOfOneSizeAndColourIsSharedUntilChanged) {
    const auto first = LoadStoredPicture("Fill 125 37 &HB78F77", {});
    // Other case and spacing on purpose: sharing has to go by the parsed size and colour, not by
    // the text.
    const auto second = LoadStoredPicture("fill  125 37 &HB78F77", {});
    const auto other = LoadStoredPicture("Fill 125 37 &HCDA996", {});
    const auto taller = LoadStoredPicture("Fill 125 38 &HB78F77", {});
    ASSERT_TRUE(first && second && other && taller);
    // Equal addresses mean shared pixels. constBits is needed for this, since bits would detach a
    // shared QImage and give it an address of its own.
    EXPECT_EQ(first->image.constBits(), second->image.constBits());
    EXPECT_NE(first->image.constBits(), other->image.constBits());
    EXPECT_NE(first->image.constBits(), taller->image.constBits());
    EXPECT_EQ(other->image.pixel(124, 36), qRgb(150, 169, 205));
    EXPECT_EQ(taller->image.size(), QSize(125, 38));

    ButtonPicture changed = *second;
    // setPixel detaches first, because the pixel data is shared, and then writes to a private
    // copy. The two checks after it cover the picture already handed out and a fresh load of the
    // same text.
    changed.image.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(first->image.pixel(0, 0), qRgb(119, 143, 183));
    EXPECT_EQ(LoadStoredPicture("Fill 125 37 &HB78F77", {})->image.pixel(0, 0), qRgb(119, 143, 183));
}

TEST(StyleButtonProperties, SettersNotifyAndColoursFollowOnlyInDesignMode) {
    FakeHost host;
    StyleButton running(host);
    running.Resized(40, 20);
    running.SetBackColor(0x112233);
    running.SetForeColor(0x445566);
    EXPECT_NE(running.properties().BackOver, 0x112233u);
    EXPECT_NE(running.properties().ForeOver, 0x445566u);
    // The whole list is compared, so a notification for BCOLO or FCOLO, or one caused by Resized,
    // would fail here too.
    EXPECT_EQ(host.changed, (std::vector<std::string>{"BCOL", "FCOL"}));

    FakeHost designHost;
    ButtonAmbient design;
    design.userMode = false;
    design.displayName = "StyleButton13";
    StyleButton designed(designHost, design);
    designed.InitNew();
    EXPECT_EQ(designed.properties().Caption, "StyleButton13");
    designed.SetBackColor(0x112233);
    EXPECT_EQ(designed.properties().BackOver, 0x112233u);
    designed.SetButtonType(5); // Etched is bold in a designer
    EXPECT_TRUE(designed.properties().Font.bold());
}

TEST(StyleButtonInteraction, MouseKeysAndAccessKeys) {
    Fixture f(kGradient, 67, 25);
    f.button.SetCaption("&End");
    EXPECT_EQ(f.host.accessKey, QChar('e'));

    // A right press and release change nothing and click nothing.
    f.button.ButtonPressed(2, 0, 30, 45);
    EXPECT_FALSE(f.button.IsDown());
    f.button.ButtonReleased(2, 0, 30, 45);
    f.button.HostClick();
    // The handlers still get both events, with the position passed on unchanged although 45 lies
    // below the 25 pixel high button. HostClick raises no Click, because the last button was the
    // right one.
    EXPECT_EQ(f.events, (std::vector<std::string>{"MouseDown 2 0 30 45", "MouseUp 2"}));

    // Left: down while held, then up, then one Click after the surface was shown.
    f.events.clear();
    f.button.ButtonPressed(1, 1, 15, 15);
    EXPECT_TRUE(f.button.IsDown());
    f.button.ButtonReleased(1, 1, 15, 15);
    EXPECT_FALSE(f.button.IsDown());
    // Taken after the release, so that a surface shown by the press or the release is not counted
    // as the one belonging to the click.
    const int shownBefore = f.host.shownNow;
    f.button.HostClick();
    EXPECT_EQ(f.host.shownNow, shownBefore + 1);
    EXPECT_EQ(f.events, (std::vector<std::string>{"MouseDown 1 1 15 15", "MouseUp 1", "Click"}));

    // A double click presses again (with 1, 0, 0, 0) and holds the mouse, but clicks no more.
    f.events.clear();
    f.button.DoubleClick();
    EXPECT_TRUE(f.button.IsDown());
    EXPECT_EQ(f.host.captures, 1);
    f.button.ButtonReleased(1, 0, 0, 0);
    EXPECT_EQ(f.events, (std::vector<std::string>{"MouseDown 1 0 0 0", "MouseUp 1"}));

    // Space: down on the press, Click on the release.
    f.events.clear();
    f.button.KeyPressed(32, 0);
    EXPECT_TRUE(f.button.IsDown());
    f.button.KeyReleased(32, 0);
    EXPECT_FALSE(f.button.IsDown());
    EXPECT_EQ(f.events, (std::vector<std::string>{"Click"}));
    // A KeyDown handler that changes the key changes the reaction.
    f.events.clear();
    f.button.events.KeyDown = [](std::int16_t& key, std::int16_t&) { key = 0; };
    f.button.KeyPressed(32, 0);
    // The release still carries 32, since the handler changed the key of the press alone. It must
    // do nothing, because the button did not take that press.
    f.button.KeyReleased(32, 0);
    EXPECT_TRUE(f.events.empty());
    // Removed again, or the arrow keys below would reach the button as 0.
    f.button.events.KeyDown = nullptr;

    // Arrows move the focus: left and up back, right and down on.
    for (std::int16_t key : {37, 38, 39, 40})
        f.button.KeyPressed(key, 0);
    EXPECT_EQ(f.host.focusMoves, (std::vector<bool>{true, true, false, false}));

    // The access key clicks whatever the last mouse button was; a disabled button never clicks.
    f.events.clear();
    f.button.ButtonPressed(4, 0, 0, 0);
    f.button.ButtonReleased(4, 0, 0, 0);
    f.button.HostClick();
    f.button.AccessKeyPressed();
    EXPECT_EQ(f.events, (std::vector<std::string>{"MouseDown 4 0 0 0", "MouseUp 4", "Click"}));
    f.events.clear();
    f.button.SetEnabled(false);
    EXPECT_FALSE(f.host.windowEnabled);
    f.button.AccessKeyPressed();
    EXPECT_TRUE(f.events.empty());
}

TEST(StyleButtonInteraction, HoverEntersOnMoveAndLeavesOnTheTimer) {
    Fixture f(kGradient, 67, 25);
    // The over-timer runs from creation; its first tick with the pointer elsewhere says MouseOut once.
    EXPECT_TRUE(f.host.overTimer);
    f.button.OverTimerTick();
    EXPECT_FALSE(f.host.overTimer);
    EXPECT_EQ(f.events, (std::vector<std::string>{"MouseOut"}));

    f.events.clear();
    f.host.pointerOver = true;
    f.button.PointerMoved(0, 0, 10, 10);
    f.button.PointerMoved(0, 0, 20, 10); // still over: nothing new
    EXPECT_TRUE(f.button.hovering());
    EXPECT_TRUE(f.host.overTimer);
    EXPECT_EQ(f.events, (std::vector<std::string>{"MouseOver"}));
    // Hovered with custom colours: drawn from BackOver, the property stays.
    EXPECT_EQ(f.At(0, 0), 0xA7A7A7u);
    EXPECT_EQ(f.button.properties().BackColor, 0xFFFFFFu);
    f.button.OverTimerTick(); // still over
    EXPECT_TRUE(f.host.overTimer);

    f.host.pointerOver = false;
    f.button.OverTimerTick();
    EXPECT_FALSE(f.button.hovering());
    EXPECT_FALSE(f.host.overTimer);
    // The corner is 0xC6 (198) here and was 0xA7 (167) while hovered. The 31 between them is also
    // the distance from bcol, 0xFF, to bcolo, 0xE0. The surface has this pixel even though the
    // window shape of type 14 cuts it off.
    EXPECT_EQ(f.At(0, 0), 0xC6C6C6u);
    EXPECT_EQ(f.events, (std::vector<std::string>{"MouseOver", "MouseOut"}));

    // Held and dragged off the button it pops up; back on, it goes down again, unhovered after.
    f.button.ButtonPressed(1, 0, 0, 0);
    f.button.PointerMoved(1, 0, 2000, 0);
    EXPECT_FALSE(f.button.IsDown());
    f.host.pointerOver = true;
    f.button.PointerMoved(1, 0, 10, 10);
    EXPECT_TRUE(f.button.IsDown());
    EXPECT_FALSE(f.button.hovering());
}

TEST(StyleButtonInteraction, ACheckBoxStaysDownWhileItsValueIsTrue) {
    Fixture f(kGradient, 67, 25);
    f.button.SetCheckBoxBehaviour(true);
    f.button.ButtonPressed(1, 0, 0, 0);
    f.button.ButtonReleased(1, 0, 0, 0);
    f.button.HostClick();
    EXPECT_TRUE(f.button.properties().Value);
    EXPECT_TRUE(f.button.IsDown());
    f.host.pointerOver = true;
    // The 0 says that no button is held, so this is a plain hover move; it must not pop up a
    // button that is down through its Value.
    f.button.PointerMoved(0, 0, 1, 1);
    EXPECT_TRUE(f.button.IsDown());
    f.button.KeyPressed(32, 0);
    f.button.KeyReleased(32, 0);
    // A completed click flips Value, by mouse or by Space, so this second one takes it from true
    // to false and lets the button up.
    EXPECT_FALSE(f.button.properties().Value);
    EXPECT_FALSE(f.button.IsDown());
}

TEST(StyleButtonInteraction, AButtonWithoutHeightNeverDraws) {
    FakeHost host;
    StyleButton button(host);
    button.ReadProperties(support::ReadStoredLayout(kGradient).PropertiesOf("B"));
    button.Resized(67, 0);
    button.Shown();
    button.ButtonPressed(1, 0, 0, 0);
    EXPECT_FALSE(button.IsDown());
    button.Resized(67, 25);
    // Getting a height is enough to draw: Shown is not called again.
    EXPECT_EQ(button.surface().PixelAt(0, 0), 0xC6C6C6u);
}

TEST(StyleButtonLayout, CaptionCentredAndPictureBesideOrBehindIt) {
    // The stored picpos 4 puts the picture behind the caption. Its 125 x 37 block is larger than
    // the button, so centring gives negative offsets: (57 - 125) / 2 = -34 and (25 - 37) / 2 = -6.
    Fixture f(kFlatHot, 57, 25);
    f.button.SetCaption("Optimize");
    // Measured with the font the surface uses, so the expected numbers hold whatever font the
    // machine puts in place of Arial.
    const QFontMetrics metrics(SurfaceFont(f.button.properties().Font));
    const int w = metrics.horizontalAdvance("Optimize");
    const int h = metrics.height();
    // The text starts 1 pixel in, and what is left over is halved. A text of 50 x 14 would give dx
    // = (57 - 51) / 2 = 3 and dy = (25 - 15) / 2 = 5, so the rectangle 4, 6, 54, 20.
    const int dx = (57 - (1 + w)) / 2, dy = (25 - (1 + h)) / 2;
    EXPECT_EQ(f.button.captionRect(), (PixelRect{1 + dx, 1 + dy, 1 + w + dx, 1 + h + dy}));
    EXPECT_EQ(f.button.pressedRect(), f.button.captionRect().Moved(1, 1));
    // The 125 x 37 block is centred behind the caption of the smaller button.
    EXPECT_EQ(f.button.picturePosition(), QPoint(-34, -6));

    // A 16 x 16 icon left of the caption: 4 pixels before it, centred in height.
    Fixture s(kStandard, 115, 29);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    s.button.SetPictureNormal(MakePicture(ButtonPicture::Kind::Icon, icon, "icon"));
    s.button.SetCaption("Save Settings");
    const QFontMetrics verdana(SurfaceFont(s.button.properties().Font));
    const int sw = verdana.horizontalAdvance("Save Settings");
    // 17 is the 1 pixel start used above plus the icon's width of 16. With a text 90 wide, (115 -
    // 107) / 2 = 4 pixels are added and left is 21; the icon then starts at 21 - 16 - 4 = 1.
    const int left = 17 + (115 - (17 + sw)) / 2;
    EXPECT_EQ(s.button.captionRect().left, left);
    EXPECT_EQ(s.button.picturePosition(), QPoint(left - 16 - 4, (29 - 16) / 2));
    // (29 - 16) / 2 is cut to 6, so this is the icon's top left pixel.
    EXPECT_EQ(s.At(left - 20, 6), Rgb(255, 0, 0));

    // Focus rectangles: 3 for Thin to Oval, 5 moved by one for Gradient, 4 for the rest.
    const struct {
        std::int32_t type;
        // Right and bottom are positions, not distances. On the 40 x 20 button an inset of 3 gives
        // 3, 3, 37, 17; Gradient's inset of 5 gives 5, 5, 35, 15 and, moved by one, 6, 6, 36, 16.
        PixelRect focus;
    } insets[] = {{7, {3, 3, 37, 17}}, {13, {3, 3, 37, 17}}, {14, {6, 6, 36, 16}},
                  {2, {4, 4, 36, 16}}, {0, {4, 4, 36, 16}},  {15, {4, 4, 36, 16}}};
    for (const auto& c : insets) {
        FakeHost host;
        StyleButton button(host);
        button.SetButtonType(c.type);
        button.Resized(40, 20);
        EXPECT_EQ(button.focusRect(), c.focus) << c.type;
    }
}

TEST(StyleButtonLayout, TheWindowShapeCutsCornersPerType) {
    const struct {
        std::int32_t type;
        // Points outside the shape, paired with points in kept that lie inside it: for type 3
        // pixel 1, 0 is cut and 2, 0 remains. The bottom right pixel of the 40 x 20 button is 39,
        // 19.
        std::vector<QPoint> cut;
        std::vector<QPoint> kept;
    } cases[] = {
        {14, {{0, 0}, {39, 0}, {0, 19}, {39, 19}}, {{1, 0}, {0, 1}}},
        {1, {{0, 0}, {39, 19}}, {{1, 1}}},
        {5, {{0, 19}, {39, 0}}, {{0, 0}, {39, 19}}},
        {3,
         {{0, 0}, {1, 0}, {0, 1}, {38, 0}, {39, 1}, {1, 19}, {0, 18}, {38, 19}, {39, 18}},
         {{1, 1}, {2, 0}}},
        {4, {{1, 0}, {39, 18}}, {{2, 0}}},
        {13, {{0, 0}, {39, 0}, {2, 2}}, {{20, 10}, {2, 10}, {20, 1}}},
        {8, {}, {{0, 0}, {39, 19}}},
        {0, {}, {{0, 0}, {39, 19}}},
    };
    for (const auto& c : cases) {
        // A new host and button for each type, so a region left from the case before cannot
        // satisfy the checks.
        FakeHost host;
        StyleButton button(host);
        button.SetButtonType(c.type);
        button.Resized(40, 20);
        for (const QPoint& p : c.cut)
            EXPECT_FALSE(host.region.contains(p)) << c.type << " " << p.x() << "," << p.y();
        for (const QPoint& p : c.kept)
            EXPECT_TRUE(host.region.contains(p)) << c.type << " " << p.x() << "," << p.y();
    }
}

} // namespace
