// SPDX-License-Identifier: GPL-3.0-or-later
// The text icon control on the simulated machine: what scroll and each frame hand to the shell,
// the pictures drawn, the events, and the figures and colours of RefreshTrayText.
#include "tray/TrayText.h"
#include "tray/TrayFigures.h"

#include "platform/sim/SimPlatform.h"

#include <QElapsedTimer>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quenvary;
using namespace quenvary::platform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests load a control from stored properties, start it with scroll, and follow its pictures
// to the simulated shell. Most call Frame themselves without running the event loop, so they know
// exactly how many frames were drawn; the Timer3 tests run Qt's loop and let the timer draw. The
// picture helpers reduce an image to its colours, the extent of its ink and its distinct lines, so
// that checks need no stored reference pictures. The last tests fill memory figures by hand and
// check the text, colour and tip made from them.
const char* const kMachine = R"({"memory": {"totalPhys": 1048576, "availPhys": 524288}, "processes": []})";

// The colours a picture uses, as 0x00BBGGRR.
std::set<tray::Colour> ColoursOf(const QImage& image) {
    std::set<tray::Colour> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            // Red goes in the lowest byte, the reverse of QRgb, and alpha is dropped. Red 0xFF,
            // green 0x80 and blue 0 give 0x0080FF, an orange. Expected colours in these tests are
            // written in this order.
            colours.insert(static_cast<tray::Colour>(qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16));
        }
    return colours;
}

// The leftmost column with a pixel other than the background; -1 for none.
int FirstInkColumn(const QImage& image, tray::Colour background) {
    // Columns are the outer loop, so the first hit is the leftmost one whatever its row. Each
    // pixel is cut out as a 1 by 1 picture so that ColoursOf puts it in the same byte order as the
    // background.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (ColoursOf(image.copy(x, y, 1, 1)) != std::set<tray::Colour>{background})
                return x;
    return -1;
}

// The columns from the first to the last one with a pixel other than the background.
int InkWidth(const QImage& image, tray::Colour background) {
    const int first = FirstInkColumn(image, background);
    // In the mirrored picture the first ink column equals the number of blank columns on the
    // right. With ink in columns 2 to 12 of 16, that is 16 - 3 - 2 = 11. A blank picture is
    // answered first, since its two -1 results would otherwise add to the width.
    return first < 0 ? 0 : image.width() - FirstInkColumn(image.mirrored(true, false), background) - first;
}

// How many different rows and different columns a picture has: a picture blown up from a
// smaller one has no more of either than the smaller one, however large it is.
std::pair<int, int> DistinctLines(const QImage& image) {
    // Sets keep one copy of equal lines. A 16 by 16 picture enlarged four times by repeating
    // pixels has 64 rows, but still at most 16 different ones.
    std::set<std::vector<QRgb>> rows, columns;
    for (int y = 0; y < image.height(); ++y) {
        std::vector<QRgb> row;
        for (int x = 0; x < image.width(); ++x)
            row.push_back(image.pixel(x, y));
        rows.insert(row);
    }
    for (int x = 0; x < image.width(); ++x) {
        std::vector<QRgb> column;
        for (int y = 0; y < image.height(); ++y)
            column.push_back(image.pixel(x, y));
        columns.insert(column);
    }
    return {static_cast<int>(rows.size()), static_cast<int>(columns.size())};
}

// Some tests replace sim inside a loop. That works because the control is a local of the loop
// body, so it has sent its removal to the old machine before a new one takes its place.
class TrayTextTest : public ::testing::Test {
protected:
    std::unique_ptr<SimPlatform> sim = SimPlatform::FromJson(kMachine);
    std::vector<std::string> events;

    // The background is black and the text colour is not stored, so it takes its default, white;
    // this is where the pairs of 0 and 0xFFFFFF in the tests come from. The two handlers are
    // matched by position: release, then double click.
    std::unique_ptr<tray::TrayText> Make(const std::string& text = "24") {
        auto control = std::make_unique<tray::TrayText>(sim->tray(), sim->dialogs());
        support::PropertyBag bag;
        bag.Write("BackColor", "0");
        bag.Write("scrolltext", support::QuotedText(text));
        control->ReadProperties(bag);
        control->SetEvents({[this](std::int16_t b) { events.push_back("MouseUp " + std::to_string(b)); },
                            [this] { events.push_back("doubleclick"); }});
        return control;
    }
    // Looks up the newest call each time it is used, so its answer moves on with the log. At least
    // one call must have been made.
    const RecordedNotifyCall& Last() const { return sim->notifyCalls().back(); }
};

TEST_F(TrayTextTest, ScrollAddsTheCellWithAnEmptyIconAndStartsTheFrames) {
    auto control = Make();
    EXPECT_THAT(sim->notifyCalls(), IsEmpty()); // loading adds nothing
    control->scroll();
    ASSERT_EQ(sim->notifyCalls().size(), 1u);
    const RecordedNotifyCall& add = Last();
    EXPECT_EQ(add.message, NIM_ADD);
    EXPECT_TRUE(add.accepted);
    EXPECT_EQ(add.data.cbSize, 88u);
    EXPECT_NE(add.data.hWnd, 0u);
    EXPECT_EQ(add.data.uID, 1u);
    // 7 is message, icon and tip together (1 + 2 + 4). All three flags are set although icon and
    // tip are still empty, unlike the picture icon control, which leaves out the flags of unset
    // fields.
    EXPECT_EQ(add.data.uFlags, 7u);
    EXPECT_EQ(add.data.uCallbackMessage, static_cast<std::uint32_t>(WM_MOUSEMOVE));
    EXPECT_EQ(add.data.hIcon, 0u);
    EXPECT_EQ(add.data.Tip(), "");
    EXPECT_TRUE(control->framesRunning());
    // The first tick is still to come, so until then the cell is in the tray without a picture.
    EXPECT_EQ(control->timer3().interval(), 50);
}

TEST_F(TrayTextTest, TheFirstFrameIsBlankAndTheSecondShowsTheTextAtTwoOne) {
    auto control = Make("24");
    control->SetForeColor(0x0080FF);
    control->scroll();
    control->Frame();
    // The picture is 16 wide, so a text starting at x = 16 lies wholly beyond its right edge and
    // only the background is left.
    EXPECT_EQ(control->TextLeft(), 16);
    EXPECT_EQ(Last().message, NIM_MODIFY);
    EXPECT_EQ(Last().data.uFlags, NIF_ICON);
    EXPECT_NE(Last().data.hIcon, 0u);
    EXPECT_EQ(Last().picture.size(), QSize(16, 16));
    EXPECT_EQ(ColoursOf(Last().picture), std::set<tray::Colour>{0});

    control->Frame();
    EXPECT_EQ(control->TextLeft(), 2);
    const QImage picture = Last().picture;
    // The control's own picture of cell 0, the one handed to the shell and the one the shell shows
    // must be the same.
    EXPECT_EQ(picture, control->tmpIcon(0));
    EXPECT_EQ(sim->trayIcons().at(0).picture, picture);
    // Unsmoothed text: only the text colour on the background, the text starting at x = 2.
    EXPECT_EQ(ColoursOf(picture), (std::set<tray::Colour>{0, 0x0080FF}));
    // The range leaves room for the blank a font may put before its first digit.
    EXPECT_GE(FirstInkColumn(picture, 0), 2);
    EXPECT_LE(FirstInkColumn(picture, 0), 4);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(control->Systray().PixelAt(x, 0), 0u) << x; // row 0 is above the text
    // Each frame's icon is given back once the shell has it; the timer runs on.
    EXPECT_EQ(sim->liveTrayIcons(), 0);
    EXPECT_TRUE(control->framesRunning());
}

TEST_F(TrayTextTest, TheTextIsDrawnAfreshAtEveryLargerSize) {
    auto control = Make("24");
    control->scroll();
    control->Frame();
    // The order matters: the larger pictures come as a plain list, and entry s is taken to be the
    // one of sizes[s].
    const std::vector<int> sizes = {22, 24, 32, 44, 48, 64};
    // The blank first frame is blank at every size.
    const std::vector<QImage> blanks = sim->trayIcons().at(0).larger;
    ASSERT_EQ(blanks.size(), sizes.size());
    for (const QImage& blank : blanks)
        EXPECT_EQ(ColoursOf(blank), std::set<tray::Colour>{0});

    control->Frame();
    // Taken as a copy, so the small picture and its larger ones are sure to come from the same
    // frame.
    const SimTrayIcon icon = sim->trayIcons().at(0);
    const int smallWidth = InkWidth(icon.picture, 0);
    ASSERT_GT(smallWidth, 0);
    const auto [smallRows, smallColumns] = DistinctLines(icon.picture);
    ASSERT_EQ(icon.larger.size(), sizes.size());
    EXPECT_EQ(icon.larger, control->largerIcons(0));
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int size = sizes[s];
        SCOPED_TRACE(size);
        const QImage& picture = icon.larger[s];
        EXPECT_EQ(picture.size(), QSize(size, size));
        // Exactly two colours also rules out a smoothly enlarged picture, which would have shades
        // in between and could pass the count of distinct lines below.
        EXPECT_EQ(ColoursOf(picture), (std::set<tray::Colour>{0, 0xFFFFFF}));
        // The text spans the picture as it spans the small one...
        const double width = smallWidth * size / 16.0;
        // A text 12 columns wide in the small picture should span 12 * 48 / 16 = 36 columns at
        // size 48, give or take 9. The margin allows for digits not growing in exact proportion.
        EXPECT_NEAR(InkWidth(picture, 0), width, 0.25 * width);
        // ...with more detail than the small one blown up could hold.
        const auto [rows, columns] = DistinctLines(picture);
        // Repeating pixels cannot raise these counts, so a higher one shows that the text was
        // drawn at this size.
        EXPECT_GT(rows, smallRows);
        EXPECT_GT(columns, smallColumns);
    }
}

TEST_F(TrayTextTest, ANewTextOrColourChangesTheNextFrame) {
    auto control = Make("24");
    control->scroll();
    control->Frame();
    control->Frame();
    const QImage before = Last().picture;
    // This frame sends nothing, so Last() is still the call of the second frame.
    control->Frame();
    EXPECT_EQ(Last().picture, before); // the same frame while nothing changes
    control->Setscrolltext("83");
    control->Frame();
    EXPECT_NE(Last().picture, before);
    const QImage digits = Last().picture;
    control->SetBackColor(0x00FF00);
    control->Frame();
    // Only the background turns green; the text keeps its default white.
    EXPECT_EQ(ColoursOf(Last().picture), (std::set<tray::Colour>{0x00FF00, 0xFFFFFF}));
    EXPECT_NE(Last().picture, digits);
    EXPECT_TRUE(control->propertiesChanged());
}

TEST_F(TrayTextTest, ScrollingAgainKeepsTheShownPictureInsteadOfABlankFrame) {
    auto control = Make("55");
    control->scroll();
    control->Frame();
    control->Frame();
    // The add is sent again with an empty icon, but the shell refuses it, so the empty icon does
    // not replace the picture. The text also keeps its place at 2 instead of going back to 16.
    control->scroll();
    EXPECT_EQ(Last().message, NIM_ADD);
    EXPECT_FALSE(Last().accepted); // the shell already shows it
    EXPECT_EQ(Last().data.hIcon, 0u);
    control->Frame();
    EXPECT_EQ(control->TextLeft(), 2);
    // The shell still shows the text, so the frame has nothing new to hand it.
    EXPECT_EQ(Last().message, NIM_ADD);
    // Two colours mean that the text is there; a blank picture has only the background.
    EXPECT_EQ(ColoursOf(sim->trayIcons().at(0).picture).size(), 2u);
}

TEST_F(TrayTextTest, AFrameGoesToTheShellOnlyWhenItsPictureChanges) {
    struct Change {
        const char* what;
        std::function<void(tray::TrayText&)> make;
        bool redrawn;
    };
    const std::vector<Change> changes = {
        {"nothing", [](tray::TrayText&) {}, false},
        {"the same text again", [](tray::TrayText& c) { c.Setscrolltext("24"); }, false},
        {"a new text", [](tray::TrayText& c) { c.Setscrolltext("25"); }, true},
        {"a new back colour", [](tray::TrayText& c) { c.SetBackColor(0x00FF00); }, true},
        {"a new text colour", [](tray::TrayText& c) { c.SetForeColor(0x0080FF); }, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // A new machine for each case, so that the log and the shown icon owe nothing to the case
        // before.
        sim = SimPlatform::FromJson(kMachine);
        auto control = Make("24");
        control->scroll();
        control->Frame(); // blank
        control->Frame(); // the text
        const QImage shown = sim->trayIcons().at(0).picture;
        const std::vector<QImage> shownLarger = sim->trayIcons().at(0).larger;
        // Counted after both opening frames and before the change, so a call made by the setter
        // itself would be counted as well.
        const std::size_t calls = sim->notifyCalls().size();
        change.make(*control);
        // Many frames, so that a picture sent again on every frame would show as up to 20 calls
        // instead of one.
        for (int frame = 0; frame < 20; ++frame)
            control->Frame();
        // One frame for a new picture, then none while it stands.
        EXPECT_EQ(sim->notifyCalls().size() - calls, change.redrawn ? 1u : 0u);
        EXPECT_EQ(sim->trayIcons().at(0).picture != shown, change.redrawn);
        // The larger pictures must follow the same rule as the small one, or a screen using them
        // would keep the old text.
        EXPECT_EQ(sim->trayIcons().at(0).larger != shownLarger, change.redrawn);
        EXPECT_TRUE(control->framesRunning());
        EXPECT_EQ(sim->liveTrayIcons(), 0);
    }
}

TEST_F(TrayTextTest, RemovedIconsStopTheFramesAndComeBackBlankFirst) {
    auto control = Make("55");
    control->scroll();
    control->Frame();
    control->Frame();
    // Removing the icon also resets the text's place, so the next start goes through the blank
    // frame at 16 again. Scrolling without a removal does not do that.
    control->RemoveIcons();
    EXPECT_EQ(Last().message, NIM_DELETE);
    EXPECT_TRUE(Last().accepted);
    EXPECT_THAT(sim->trayIcons(), IsEmpty());
    EXPECT_FALSE(control->framesRunning());
    // Accepted this time, because the shell no longer holds the cell.
    control->scroll();
    EXPECT_TRUE(Last().accepted);
    control->Frame();
    EXPECT_EQ(control->TextLeft(), 16);
}

TEST_F(TrayTextTest, OnlyReleasesAndTheLeftDoubleClickRaiseEvents) {
    auto control = Make();
    control->scroll();
    const NotifyIconData& data = control->TextIconData(0);
    // All seven messages are delivered, but three events come out. Presses, moves and the right
    // double click are dropped, whereas the picture icon control raises an event for each of
    // these.
    for (std::uint32_t message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                  WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK})
        EXPECT_TRUE(sim->MouseOverTrayIcon(data.hWnd, data.uID, message));
    EXPECT_THAT(events, ElementsAre("MouseUp 1", "MouseUp 2", "doubleclick"));
}

TEST_F(TrayTextTest, TheToolTipGoesToTheShownCellAndStaysForTheNextAdd) {
    auto control = Make();
    control->SetToolTip("  Quenvary - 123 Mb free (24%) ");
    // The shell refuses the tip, but the control's record keeps it, and the add that follows
    // carries it.
    EXPECT_FALSE(Last().accepted); // not shown yet
    control->scroll();
    EXPECT_EQ(Last().data.Tip(), "Quenvary - 123 Mb free (24%)");
    EXPECT_EQ(sim->trayIcons().at(0).tip, "Quenvary - 123 Mb free (24%)");
    control->SetToolTip(std::string(80, 't'));
    EXPECT_EQ(sim->trayIcons().at(0).tip, std::string(63, 't'));
}

TEST_F(TrayTextTest, PropertiesAbsentFromTheStoredSetTakeTheirDefaults) {
    // An empty set gives every default: 255 is pure red, since red is the lowest byte, and
    // 16777215 is 0xFFFFFF, white.
    const tray::TrayTextProperties absent = tray::ReadTrayTextProperties({});
    EXPECT_EQ(absent.BackColor, 255u);
    EXPECT_EQ(absent.ForeColor, 16777215u);
    EXPECT_EQ(absent.scrolltext, tray::kDefaultScrollText);
    support::PropertyBag bag;
    // Names are matched without regard to case, and a colour may be written in hexadecimal between
    // &H and &. A colour that cannot be read falls back to its default instead of failing the
    // load.
    bag.Write("backcolor", "&H8000&");
    bag.Write("ForeColor", "not a colour");
    bag.Write("ScrollText", "\"\"");
    const tray::TrayTextProperties read = tray::ReadTrayTextProperties(bag);
    EXPECT_EQ(read.BackColor, 0x8000u);
    EXPECT_EQ(read.ForeColor, 16777215u);
    EXPECT_EQ(read.scrolltext, "");
    support::PropertyBag saved;
    // Written and read again, to show that the stored form of each value is one the reader
    // understands.
    tray::WriteTrayTextProperties(read, saved);
    const tray::TrayTextProperties again = tray::ReadTrayTextProperties(saved);
    EXPECT_EQ(again.BackColor, read.BackColor);
    EXPECT_EQ(again.scrolltext, read.scrolltext);
}

TEST_F(TrayTextTest, AboutShowsTheMakersDomain) {
    auto control = Make();
    // The box goes to the simulated dialogs given to the control by Make, which record it, so
    // nothing waits for a click.
    control->about();
    ASSERT_EQ(sim->messageBoxes().size(), 1u);
    EXPECT_EQ(sim->messageBoxes()[0].text, tray::kMakerDomain);
    EXPECT_EQ(sim->messageBoxes()[0].buttons, MessageBoxButtons::Ok);
}

TEST_F(TrayTextTest, TheEndOfTheControlRemovesEveryCell) {
    // Ends the control at once. The removal is sent whether or not the cell was ever added, and
    // the shell's refusal does no harm.
    Make().reset();
    ASSERT_EQ(sim->notifyCalls().size(), 1u); // scroll never ran: rejected, but sent
    EXPECT_EQ(Last().message, NIM_DELETE);
    EXPECT_FALSE(Last().accepted);
    auto shown = Make();
    shown->scroll();
    // Ended by hand while the simulated machine still lives, so that its log can be read
    // afterwards.
    shown.reset();
    EXPECT_EQ(Last().message, NIM_DELETE);
    EXPECT_TRUE(Last().accepted);
    EXPECT_THAT(sim->trayIcons(), IsEmpty());
}

TEST_F(TrayTextTest, Timer3DrawsFramesOnItsOwn) {
    auto control = Make();
    control->scroll();
    // A frame every 50 ms: the second one shows the text.
    ASSERT_TRUE(QTest::qWaitFor([&control] { return control->TextLeft() == 2; }));
    EXPECT_EQ(sim->trayIcons().at(0).picture, control->tmpIcon(0));
}

TEST_F(TrayTextTest, Timer3RestsWhileThePictureStandsAndAChangeWakesItForOneFrame) {
    struct Change {
        const char* what;
        std::function<void(tray::TrayText&)> make;
        bool wakes;
        std::size_t shellCalls; // what the change and the frames after it hand the shell
    };
    // Waking the timer and calling the shell are separate: adding the icon again makes one call,
    // which is refused, yet leaves the timer at rest because the picture has not changed.
    const std::vector<Change> changes = {
        {"the same text again", [](tray::TrayText& c) { c.Setscrolltext("24"); }, false, 0},
        {"the same colours again", [](tray::TrayText& c) { c.SetForeColor(c.properties().ForeColor); }, false,
         0},
        {"the icon added again", [](tray::TrayText& c) { c.scroll(); }, false, 1}, // refused: it is shown
        {"a new text", [](tray::TrayText& c) { c.Setscrolltext("25"); }, true, 1},
        {"a new back colour", [](tray::TrayText& c) { c.SetBackColor(0x00FF00); }, true, 1},
        {"a new text colour", [](tray::TrayText& c) { c.SetForeColor(0x0080FF); }, true, 1},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        sim = SimPlatform::FromJson(kMachine);
        auto control = Make("24");
        control->scroll();
        // Timer3's own frames: the blank one, then the text; then it rests.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return control->TextLeft() == 2 && !control->timer3().isActive(); }));
        const std::size_t calls = sim->notifyCalls().size();
        const QImage shown = sim->trayIcons().at(0).picture;
        change.make(*control);
        // Read before the event loop runs again, since the woken timer draws its one frame and
        // then rests.
        EXPECT_EQ(control->timer3().isActive(), change.wakes);
        EXPECT_EQ(control->timer3().interval(), 50);
        // True while the timer rests as well: it tells that a change may wake the frames, not that
        // the timer is active now.
        EXPECT_TRUE(control->framesRunning());
        if (change.wakes) {
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return sim->trayIcons().at(0).picture != shown; }));
            // The new picture comes at the tick of the timer the change started, not at once;
            // the bound leaves room for the few milliseconds a coarse timer may fire early.
            EXPECT_GE(clock.elapsed(), 40);
            // Compared with the control's own picture, since differing from the old one alone
            // would not show that the shell has the right one.
            EXPECT_EQ(sim->trayIcons().at(0).picture, control->tmpIcon(0));
        }
        // Longer than two intervals of 50 ms, so a timer that went on ticking would have had time
        // to make further calls.
        QTest::qWait(120);
        EXPECT_EQ(sim->notifyCalls().size() - calls, change.shellCalls);
        EXPECT_FALSE(control->timer3().isActive());
    }
}

TEST_F(TrayTextTest, FramesEndedAreNotWokenByAChange) {
    // Pointers to members let both ways of ending the frames go through the same steps.
    const std::pair<const char*, void (tray::TrayText::*)()> endings[] = {
        {"icons removed", &tray::TrayText::RemoveIcons},
        {"frames stopped at the program's end", &tray::TrayText::StopFrames},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        auto control = Make("24");
        control->scroll();
        // Frames must really have run before they are ended, or the checks below would pass for a
        // control that never started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->TextLeft() == 2; }));
        ((*control).*end)();
        // These are real changes of text and colour, which would wake a resting timer. After an
        // end they are stored without starting it; only scroll brings the frames back.
        control->Setscrolltext("25");
        control->SetForeColor(0x0080FF);
        EXPECT_FALSE(control->timer3().isActive());
        EXPECT_FALSE(control->framesRunning());
        control->scroll();
        EXPECT_TRUE(control->timer3().isActive());
    }
}

// RefreshTrayText: the free share of the shown figures, in at least two digits, and its colour.
TEST(RefreshTrayTextTest, FiguresGiveTheTextAndTheColourOfTheirLevel) {
    // Below 40 the colour is red, from 40 to 69 orange and from 70 white; the cases sit on both
    // sides of each limit. The share is cut, not rounded: 383 * 100 / 512 is 74.8 and gives 74.
    // For 29 of 100, floating point could yield 28.999... and so 28, which whole numbers avoid.
    // One digit gets a leading zero, and 100 keeps three.
    const struct {
        std::int64_t free, total;
        const char* text;
        tray::Colour colour;
    } cases[] = {
        {5, 100, "05", tray::kTextRed},     {39, 100, "39", tray::kTextRed},
        {40, 100, "40", tray::kTextOrange}, {69, 100, "69", tray::kTextOrange},
        {70, 100, "70", tray::kTextWhite},  {100, 100, "100", tray::kTextWhite},
        {123, 512, "24", tray::kTextRed},   {29, 100, "29", tray::kTextRed}, // whole numbers: exact floor
        {0, 512, "00", tray::kTextRed},     {383, 512, "74", tray::kTextWhite},
    };
    auto sim = SimPlatform::FromJson(kMachine);
    for (const auto& c : cases) {
        // A new control each time, so running frames and a last call of NIM_ADD show that
        // RefreshTrayText itself starts the scrolling. The machine is shared and declared first,
        // so it outlives every control.
        tray::TrayText control(sim->tray(), sim->dialogs());
        memory::MemoryFigures figures;
        figures.freeMegabytes = c.free;
        figures.scaleTop = c.total;
        tray::RefreshTrayText(control, figures);
        EXPECT_EQ(control.properties().scrolltext, c.text) << c.free << "/" << c.total;
        EXPECT_EQ(control.properties().ForeColor, c.colour) << c.free << "/" << c.total;
        EXPECT_TRUE(control.framesRunning());
        EXPECT_EQ(sim->notifyCalls().back().message, NIM_ADD);
    }
}

TEST(RefreshTrayTextTest, WithoutATotalTheTextStaysAndTheColourEndsRed) {
    auto sim = SimPlatform::FromJson(kMachine);
    tray::TrayText control(sim->tray(), sim->dialogs());
    // Set beforehand, so that a text left alone can be told from one written by the refresh.
    control.Setscrolltext("55");
    memory::MemoryFigures figures; // nothing written yet: every figure reads 0
    tray::RefreshTrayText(control, figures);
    EXPECT_EQ(control.properties().scrolltext, "55");
    EXPECT_EQ(control.properties().ForeColor, tray::kTextRed);
    EXPECT_TRUE(control.framesRunning());
    // Without a total there is nothing to divide by, so no percentage comes out and the text has
    // nothing to change to. The frames are started all the same.
    EXPECT_FALSE(tray::TrayFreePercent(figures));
}

TEST(TrayToolTipTest, TheTipReadsTheFreeMemoryLabels) {
    memory::MemoryFigures figures;
    figures.freeMegabytes = 123;
    // The tip takes this stored percentage as it is; no total is set here. The tray text differs
    // in working out its share from the free amount and scaleTop.
    figures.freePercent = 24;
    EXPECT_EQ(tray::TrayToolTipText(figures), "Quenvary - 123 Mb free (24%)");
    // Figures that were never filled do not show as zeros: label words stand where the numbers
    // would be.
    EXPECT_EQ(tray::TrayToolTipText({}), "Quenvary - Total : free Total :");
}

} // namespace
