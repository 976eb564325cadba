// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/SkinProgressBar.h"
#include "platform/DialogApi.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenvary;
using controls::Colour;
using controls::Rgb;
using controls::SkinProgressBar;

namespace {

// Answers at once with Ok and keeps what it was asked to show. A rejected value can thus be tested
// without a box waiting for the user.
struct RecordingDialogs : platform::DialogApi {
    struct Box {
        std::string text, title;
        platform::MessageBoxButtons buttons;
        platform::MessageBoxIcon icon;
    };
    std::vector<Box> boxes;
    platform::MessageBoxResult MessageBox(const std::string& text, const std::string& title,
                                          platform::MessageBoxButtons buttons,
                                          platform::MessageBoxIcon icon) override {
        boxes.push_back({text, title, buttons, icon});
        return platform::MessageBoxResult::Ok;
    }
};

constexpr Colour kWhite = Rgb(255, 255, 255);
// The frame is three pixels thick: this ring lies outermost, then the inner dark one, then the
// inner light one next to the trough.
constexpr Colour kOuter = Rgb(107, 105, 107);
constexpr Colour kInnerDark = Rgb(115, 117, 115);
constexpr Colour kInnerLight = Rgb(239, 239, 239);

// The bar of the main window: 4755 x 150 twips, loaded with no stored properties.
struct Bar {
    // Declared before the bar, which is constructed with it.
    RecordingDialogs dialogs;
    SkinProgressBar bar{dialogs};
    explicit Bar(int width = 317, int height = 10) {
        // Loading comes first because a new bar has no look; reading an empty bag selects the
        // default one, whose blocks the tests compare against.
        bar.ReadProperties({});
        bar.Resize(width, height);
    }
    // Reading the surface first draws the copies the bar still holds, so a test sees the finished
    // picture even though this looks like a plain read.
    Colour At(int x, int y) const { return bar.surface().PixelAt(x, y); }
    // The full-strength block's colour on trough row y (3 ..): 4 rows drawn from the picture's 10.
    Colour Block(int y, int picture = 2, int look = 0) const {
        // The block picture is 10 rows high and is squeezed into the trough, which is the bar's
        // height less 3 frame pixels at top and bottom. On a 10 pixel bar, rows 3, 4, 5 and 6 take
        // picture rows 0, 2, 5 and 7.
        return controls::LookPictures(look)[picture].PixelAt(0, (y - 3) * 10 / (bar.surface().Height() - 6));
    }
    // The columns of the trough's first row that carry the full-strength block.
    std::vector<int> BlockColumns() const {
        // A column counts only when its colour matches exactly, so the gaps, the trough and the
        // paler marquee blocks are left out.
        std::vector<int> columns;
        for (int x = 3; x < bar.surface().Width() - 3; ++x)
            if (At(x, 3) == Block(3))
                columns.push_back(x);
        return columns;
    }
};

// Columns x0 .. x0 + 7 for each block start.
std::vector<int> BlocksAt(std::initializer_list<int> starts, int width = 8) {
    std::vector<int> columns;
    for (int start : starts)
        for (int x = start; x < start + width; ++x)
            columns.push_back(x);
    return columns;
}

// Blocks are 8 columns wide and start 10 apart, which leaves a gap of 2. The last start is
// included: 4 to 154 makes 16 blocks.
std::vector<int> BlocksFrom(int first, int last) {
    std::vector<int> columns;
    for (int start = first; start <= last; start += 10)
        for (int x = start; x < start + 8; ++x)
            columns.push_back(x);
    return columns;
}

} // namespace

// The points follow the three rings on all four sides. On a 317 x 10 bar the trough is x 3 to 313
// and y 3 to 6, so (313, 6) is its last pixel and (314, 5) already belongs to the frame. The
// corner pixels stay white.
TEST(SkinProgressBar, TheFrameIsDrawnInNinePiecesAroundAnEmptyTrough) {
    Bar b;
    const struct {
        int x, y;
        Colour colour;
    } pixels[] = {
        {0, 0, kWhite},        {1, 0, kOuter},       {0, 1, kOuter},       {1, 1, kInnerDark},
        {2, 2, kInnerLight},   {158, 0, kOuter},     {158, 1, kInnerDark}, {158, 2, kInnerLight},
        {316, 0, kWhite},      {315, 0, kOuter},     {316, 5, kOuter},     {315, 5, kInnerDark},
        {314, 5, kInnerLight}, {0, 5, kOuter},       {1, 5, kInnerDark},   {2, 5, kInnerLight},
        {158, 7, kInnerLight}, {158, 8, kInnerDark}, {158, 9, kOuter},     {316, 9, kWhite},
        {0, 9, kWhite},        {3, 3, kWhite},       {313, 6, kWhite},     {158, 4, kWhite},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(b.At(p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_EQ(b.bar.nextX(), 4);
    EXPECT_EQ(b.bar.marqueeNext(), 4);
}

// A block is drawn once the filled length passes its start. At 50 the length is 317 x 50 / 100 =
// 158.5, which passes 154 but not 164. The first assignment after loading draws all blocks up to
// its value at once.
TEST(SkinProgressBar, FiftyOnA317PixelBarDrawsSixteenBlocksFrom4To154AndTheSameValueAgainNothing) {
    Bar b;
    b.bar.SetValue(50);
    EXPECT_EQ(b.BlockColumns(), BlocksFrom(4, 154));
    for (int y = 3; y <= 6; ++y) {
        EXPECT_EQ(b.At(4, y), b.Block(y)) << y;
        EXPECT_EQ(b.At(12, y), kWhite) << y; // the gap between two blocks
    }
    EXPECT_EQ(b.At(164, 3), kWhite);
    // The start of the next block, not the end of the last one.
    EXPECT_EQ(b.bar.nextX(), 164);

    const QImage before = b.bar.surface().image();
    b.bar.SetValue(50);
    EXPECT_EQ(b.bar.surface().image(), before);
    // 51 reaches 161.67 pixels: still no block; 52 reaches 164.84 and draws the one at 164.
    b.bar.SetValue(51);
    EXPECT_EQ(b.bar.surface().image(), before);
    b.bar.SetValue(52);
    EXPECT_EQ(b.BlockColumns(), BlocksFrom(4, 164));

    // A lower value redraws the frame and restarts from it: 3.17 x 30 = 95.1.
    b.bar.SetValue(30);
    EXPECT_EQ(b.BlockColumns(), BlocksFrom(4, 94));
    EXPECT_TRUE(b.dialogs.boxes.empty());
}

// Once something has been drawn, an assignment moves the drawn progress by one unit, however far
// the value has jumped. Here a unit is 320 / 100 = 3.2 pixels.
TEST(SkinProgressBar, AssignmentsFollowTheValueOneUnitAtATimeUpToTheSqueezedLastBlock) {
    // 320 pixels: after the block at 304 the next would reach the edge, so the last one is
    // squeezed into 314 .. 316 and the bar is complete.
    Bar b(320, 10);
    b.bar.SetValue(0);
    EXPECT_TRUE(b.BlockColumns().empty());
    b.bar.SetValue(1);
    EXPECT_TRUE(b.BlockColumns().empty()); // 3.2 pixels: not yet past x = 4
    b.bar.SetValue(2);
    EXPECT_EQ(b.BlockColumns(), BlocksAt({4}));
    // A jump is caught up one unit per assignment: units 3 and 4 reach 9.6 and 12.8 pixels,
    // unit 5 reaches 16 and draws the block at 14.
    b.bar.SetValue(90);
    b.bar.SetValue(90);
    EXPECT_EQ(b.BlockColumns(), BlocksAt({4}));
    b.bar.SetValue(90);
    EXPECT_EQ(b.BlockColumns(), BlocksAt({4, 14}));
    for (int value = 91; value <= 100; ++value)
        b.bar.SetValue(value);
    // The ten assignments above bring the drawn progress from unit 5 to unit 15 only, about 48
    // pixels, although the value itself is now 100.
    EXPECT_FALSE(b.bar.complete());

    // A new bar given 100 as its first value draws the full length in one go, which is the only
    // quick way to reach the squeezed block.
    Bar full(320, 10);
    full.bar.SetValue(100);
    EXPECT_TRUE(full.bar.complete());
    std::vector<int> expected = BlocksFrom(4, 304);
    // A full block at 314 would need columns up to 321. The trough ends at 316, so the last block
    // gets 3 columns and the light frame ring at 317 stays whole.
    for (int x = 314; x <= 316; ++x)
        expected.push_back(x);
    EXPECT_EQ(full.BlockColumns(), expected);
    EXPECT_EQ(full.At(317, 5), kInnerLight);
}

// A unit is 317 / 200 = 1.585 pixels here. Unlike a bar with the maximum of 100, where repeating a
// value that is fully drawn changes nothing, this one moves on even though the value stays at 10.
TEST(SkinProgressBar, WithAMaximumOtherThan100EveryAssignmentAddsAUnit) {
    Bar b;
    b.bar.SetMax(200);
    b.bar.SetValue(10); // the first assignment draws up to 1.585 x 10 = 15.85
    EXPECT_EQ(b.BlockColumns(), BlocksAt({4, 14}));
    for (int i = 0; i < 5; ++i)
        b.bar.SetValue(10); // units 11 .. 15: up to 23.78
    EXPECT_EQ(b.BlockColumns(), BlocksAt({4, 14}));
    b.bar.SetValue(10); // unit 16: 25.36 passes 24
    EXPECT_EQ(b.BlockColumns(), BlocksAt({4, 14, 24}));
}

// In this style the value does not set a length: each assignment draws a group of three blocks, 4
// columns wide and 5 apart, from the palest picture to the full one. The next group starts 5
// pixels further on. Only the maximum has a meaning of its own, clearing the trough and putting
// the start back to 4.
TEST(SkinProgressBar, MarqueeRunsFivePixelsPerAssignmentWrapsToTwoAndMaxClearsTheTrough) {
    Bar b;
    b.bar.SetStyle(1);
    b.bar.SetValue(1);
    const struct {
        int x;
        int picture;
    } blocks[] = {{4, 0}, {9, 1}, {14, 2}};
    for (const auto& block : blocks)
        for (int x = block.x; x < block.x + 4; ++x)
            EXPECT_EQ(b.At(x, 4), b.Block(4, block.picture)) << x;
    EXPECT_EQ(b.At(8, 4), kWhite);
    EXPECT_EQ(b.At(18, 4), kWhite);
    EXPECT_EQ(b.bar.marqueeNext(), 9);

    b.bar.SetValue(2); // the lightest block at 4 .. 7 is erased, the group moves to 9
    EXPECT_EQ(b.At(4, 4), kWhite);
    EXPECT_EQ(b.At(9, 4), b.Block(4, 0));
    EXPECT_EQ(b.At(19, 4), b.Block(4, 2));

    // The start is at 14 by now, so 60 assignments of 5 pixels reach 314. The guard ends the loop
    // if the start ever skips that position, and the assertion after it then reports the failure.
    for (int guard = 0; guard < 100 && b.bar.marqueeNext() != 314; ++guard)
        b.bar.SetValue(3);
    ASSERT_EQ(b.bar.marqueeNext(), 314);
    b.bar.SetValue(3); // p = 314: past the end, the group restarts at 2
    EXPECT_EQ(b.bar.marqueeNext(), 2);
    b.bar.SetValue(3);
    // The restart at 2 was only noted by the assignment before; this one draws the group there and
    // moves on to 7.
    EXPECT_EQ(b.bar.marqueeNext(), 7);
    EXPECT_EQ(b.At(2, 4), b.Block(4, 0));

    b.bar.SetValue(100);
    EXPECT_EQ(b.bar.marqueeNext(), 4);
    for (int x = 3; x < 314; ++x)
        ASSERT_EQ(b.At(x, 4), kWhite) << x;
}

// The setters are called through member pointers so that one loop covers all three. Each case
// starts from the default range of 0 to 100, and the messages are compared letter for letter, so a
// changed text must be changed here as well.
TEST(SkinProgressBar, OutOfRangeSettersShowTheirMessageAndChangeNothing) {
    const struct {
        const char* what;
        void (SkinProgressBar::*setter)(std::int32_t);
        std::int32_t value;
        const char* message;
    } cases[] = {
        {"Value 150", &SkinProgressBar::SetValue, 150, "Value can NOT be higher than Maximum !"},
        {"Value -1", &SkinProgressBar::SetValue, -1, "Value can NOT be smaller than minimum !"},
        {"Min 101", &SkinProgressBar::SetMin, 101, "Minimum can NOT be biger than maximum !"},
        {"Min -1", &SkinProgressBar::SetMin, -1, "Minimum can NOT be smaller then 0 !"},
        {"Max -1", &SkinProgressBar::SetMax, -1, "Maximum can NOT be smaller than minimum !"},
    };
    for (const auto& c : cases) {
        Bar b;
        // Puts blocks on the bar first; on an empty one, an unwanted redraw of the frame would
        // leave no trace in the comparison below.
        b.bar.SetValue(40);
        const auto before = b.bar.properties();
        const QImage picture = b.bar.surface().image();
        (b.bar.*c.setter)(c.value);
        ASSERT_EQ(b.dialogs.boxes.size(), 1u) << c.what;
        EXPECT_EQ(b.dialogs.boxes[0].text, c.message) << c.what;
        EXPECT_EQ(b.dialogs.boxes[0].title, "Error");
        EXPECT_EQ(b.dialogs.boxes[0].buttons, platform::MessageBoxButtons::Ok);
        EXPECT_EQ(b.dialogs.boxes[0].icon, platform::MessageBoxIcon::Critical);
        EXPECT_EQ(b.bar.properties(), before) << c.what;
        EXPECT_EQ(b.bar.surface().image(), picture) << c.what;
    }
}

// Loading skips the checks the setters make: a minimum of 50 above a maximum of 10 and a value of
// 999 are all taken without a message.
TEST(SkinProgressBar, StoredValuesLoadUncheckedAndAnUnknownLookKeepsThePreviousOne) {
    support::PropertyBag stored;
    stored.Write("Min", "50");
    stored.Write("Max", "10");
    stored.Write("Value", "999");
    stored.Write("ProgressLook", "3");
    RecordingDialogs dialogs;
    SkinProgressBar bar(dialogs);
    EXPECT_EQ(bar.selectedLook(), -1); // a new control has no look until one is set
    bar.ReadProperties(stored);
    // The fields are, in order, minimum, maximum, value, style and look.
    EXPECT_EQ(bar.properties(), (controls::SkinProgressBarProperties{50, 10, 999, 0, 3}));
    EXPECT_EQ(bar.selectedLook(), 3);
    EXPECT_TRUE(dialogs.boxes.empty());
    // Valid looks are numbered from zero, and 8 is one past the last. The property keeps the
    // number it was given and would be saved with it, while the pictures in use stay those of look
    // 3.
    bar.SetProgressLook(8);
    EXPECT_EQ(bar.properties().ProgressLook, 8);
    EXPECT_EQ(bar.selectedLook(), 3);

    support::PropertyBag saved;
    bar.SaveProperties(saved);
    EXPECT_EQ(saved.ReadInteger("ProgressLook", 0, 0, 100), 8);
    EXPECT_FALSE(saved.Contains("Style"));
    SkinProgressBar fresh(dialogs);
    support::PropertyBag none;
    // The same bag is read and then written to. It started empty and stays so, because a value at
    // its default is not saved.
    fresh.ReadProperties(none);
    fresh.SaveProperties(none);
    EXPECT_TRUE(none.entries().empty());
    // A bar without a range draws its frame and no blocks.
    fresh.SetMax(0);
    fresh.Resize(100, 10);
    fresh.SetValue(0);
    EXPECT_EQ(fresh.surface().PixelAt(5, 5), kWhite);
}

// The average has to hold within every single column, so a block cut to a few columns, as at the
// end of a full bar, still has the look's colour.
TEST(SkinPictures, EachLooksBlocksHaveTheLooksAverageColourInEveryColumn) {
    for (int look = 0; look < controls::kLookCount; ++look) {
        const auto pictures = controls::LookPictures(look);
        for (int index = 0; index < 3; ++index) {
            const controls::Surface& picture = pictures[index];
            ASSERT_EQ(picture.Width(), 8);
            ASSERT_EQ(picture.Height(), 10);
            const Colour average = controls::LookAverageColours()[look][index];
            for (int x = 0; x < 8; ++x) {
                int sums[3] = {};
                for (int y = 0; y < 10; ++y)
                    for (int c = 0; c < 3; ++c)
                        sums[c] += static_cast<int>((picture.PixelAt(x, y) >> (8 * c)) & 0xFF);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(sums[c], 10 * static_cast<int>((average >> (8 * c)) & 0xFF))
                        << "look " << look << " picture " << index << " channel " << c;
            }
            // Lit from above.
            EXPECT_NE(picture.PixelAt(0, 0), picture.PixelAt(0, 9)) << look << " " << index;
        }
    }
    // An unknown look gives pictures without an image, not an error.
    EXPECT_TRUE(controls::LookPictures(8)[0].image().isNull());
}

// Every look in both styles, written as a picture anyone can look at:
// <build>/gallery/skin-progress-bar.png, one row per look, blocks at 50 left, the marquee right.
TEST(SkinProgressBar, GalleryOfTheEightLooksDrawsEachWithItsOwnBlocks) {
    constexpr int kGap = 6;
    // Two bars side by side with a margin around each make 2 x 317 + 3 x 6 = 652 pixels. Each look
    // takes 10 + 6 rows, plus one more margin at the edge.
    QImage gallery(2 * 317 + 3 * kGap, controls::kLookCount * (10 + kGap) + kGap, QImage::Format_RGB32);
    gallery.fill(Qt::white);
    QPainter painter(&gallery);
    for (int look = 0; look < controls::kLookCount; ++look) {
        Bar blocks;
        blocks.bar.SetProgressLook(look);
        blocks.bar.Resize(317, 10);
        blocks.bar.SetValue(50);
        EXPECT_EQ(blocks.At(4, 4), blocks.Block(4, 2, look)) << look;
        Bar marquee;
        marquee.bar.SetProgressLook(look);
        marquee.bar.SetStyle(1);
        for (int step = 0; step < 20; ++step)
            marquee.bar.SetValue(1);
        // Twenty assignments of 5 pixels move the start from 4 to 104. The group last drawn began
        // one step earlier, so its palest block is at 99 and its full one at 109.
        EXPECT_EQ(marquee.bar.marqueeNext(), 104) << look;
        EXPECT_EQ(marquee.At(99, 4), marquee.Block(4, 0, look)) << look;
        EXPECT_EQ(marquee.At(109, 4), marquee.Block(4, 2, look)) << look;
        const int y = kGap + look * (10 + kGap);
        painter.drawImage(kGap, y, blocks.bar.surface().image());
        painter.drawImage(2 * kGap + 317, y, marquee.bar.surface().image());
    }
    // Painting has to be finished before the image is scaled and saved.
    painter.end();
    const QString folder = QString(QUENVARY_BINARY_DIR) + "/gallery";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(gallery.scaled(gallery.size() * 2).save(folder + "/skin-progress-bar.png"));
}

// A bar nobody reads holds the copies its steps make; read at the end it shows the picture a bar
// read after every step shows, whatever came between: restarts, a marquee past the bound of the
// held list, a look changed or a new size while copies were held.
TEST(SkinProgressBar, StepsHeldUntilTheSurfaceIsReadDrawTheSamePictureAsStepsDrawnOneByOne) {
    enum class Kind { Value, Style, Look, Size };
    struct Step {
        Kind kind;
        // Only a size step uses the second number; the other kinds leave it at zero.
        int a, b = 0;
    };
    // Takes the steps so far by value and returns them with a run of values added, so calls can be
    // nested: the innermost call gives the earliest steps.
    const auto values = [](std::vector<Step> steps, int from, int to, int repeat = 1) {
        for (int r = 0; r < repeat; ++r)
            for (int v = from; v <= to; ++v)
                steps.push_back({Kind::Value, v});
        return steps;
    };
    // The cases aim at moments when copies already held could go wrong. The marquee case makes 4 x
    // 99 = 396 assignments, enough to reach the bound on held copies. The look and size cases
    // change the source pictures or the target while copies made for the earlier ones may still be
    // waiting.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"fills, then a lower value restarts", values({{Kind::Value, 50}, {Kind::Value, 50}}, 40, 95)},
        {"drops and rises at every step", values(values({}, 60, 62), 30, 33, 8)},
        {"a marquee past the held bound, then its maximum",
         values(values({{Kind::Style, 1}}, 1, 99, 4), 100, 100)},
        {"the look changes between held blocks",
         values(values({{Kind::Value, 30}, {Kind::Look, 3}}, 31, 60), 61, 70)},
        {"a new size while copies are held",
         values(values({{Kind::Value, 20}, {Kind::Size, 200, 12}}, 20, 70), 1, 5)},
    };
    for (const auto& c : cases) {
        // Both bars get the same steps. One has its surface read after each step, the other only
        // at the very end, so any difference in the pictures comes from holding the copies back.
        Bar drawn, held;
        for (const Step& s : c.steps) {
            for (Bar* b : {&drawn, &held}) {
                switch (s.kind) {
                case Kind::Value:
                    b->bar.SetValue(s.a);
                    break;
                case Kind::Style:
                    b->bar.SetStyle(s.a);
                    break;
                case Kind::Look:
                    b->bar.SetProgressLook(s.a);
                    break;
                case Kind::Size:
                    b->bar.Resize(s.a, s.b);
                    break;
                }
            }
            (void)drawn.bar.surface();
            // The list must stay bounded even when nobody reads the bar. This uses heldCopies,
            // because reading the surface here would draw the copies and defeat the comparison.
            EXPECT_LE(held.bar.heldCopies(), 257u) << c.name;
        }
        // Checked before the surface is read; if nothing were held at this point, the case would
        // compare two bars drawn the same way.
        EXPECT_GT(held.bar.heldCopies(), 0u) << c.name;
        EXPECT_EQ(held.bar.surface().image(), drawn.bar.surface().image()) << c.name;
        // The read on the line before must have used up every held copy, or a later read would
        // draw them a second time.
        EXPECT_EQ(held.bar.heldCopies(), 0u) << c.name;
    }
}
