// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/LinkLabelWidget.h"
#include "platform/ShellApi.h"
#include "support/DistinctPalette.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quenvary;

namespace {

// Counts the calls and opens nothing, so a test can show that a click without an address stays
// away from the shell.
struct NoShell : platform::ShellApi {
    int calls = 0;
    int ShellExecute(const std::string&, const std::string&, const std::string&, const std::string&,
                     int) override {
        ++calls;
        return 42;
    }
    std::optional<platform::FileIcons> SHGetFileInfo(const std::string&) override { return std::nullopt; }
};

// The values are in their stored text form: strings keep their own quotes and numbers may be
// decimal or &H hexadecimal. Colours hold red in the lowest byte, so &H00C0FFFF& is red 255, green
// 255, blue 192.
support::PropertyBag StoredLink() {
    support::PropertyBag bag;
    bag.Write("BackColor", "16777215");
    bag.Write("ForeColor", "16711680");
    bag.Write("Font.Name", "\"Arial\"");
    bag.Write("Font.Underline", "-1");
    bag.Write("FontActive.Name", "\"Arial\"");
    bag.Write("FontActive.Weight", "700");
    bag.Write("FontActive.Underline", "-1");
    bag.Write("ForeColorActive", "8388608");
    bag.Write("BackColorActive", "&H00C0FFFF&");
    bag.Write("Caption", "\"Save Logfile\"");
    bag.Write("MousePointer", "99");
    bag.Write("MouseIcon", "\"PointingHand\"");
    return bag;
}

// A real link in a window that is on screen. The window owns the link, and the shell is declared
// before the window, so it is still there when the window destroys its child.
struct Shown {
    NoShell shell;
    QWidget window;
    controls::LinkLabelWidget* link =
        new controls::LinkLabelWidget(shell, "/opt/quenvary", StoredLink(), QRect(20, 30, 90, 13), &window);
    // The screen position the link sees in place of the real mouse. It starts outside the window,
    // so a timer tick ends a hover unless the test moves it first.
    QPoint pointer{-100, -100};

    Shown() {
        link->cursorPosition = [this] { return pointer; };
        window.resize(200, 100);
        window.show();
        // Waiting runs the event loop, so tmrMouse may already tick in here.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The event goes straight to the label and leaves the pointer member alone. A hover begun this
    // way lasts only until the next tick that finds that position outside, so tests check the
    // hover look before they let the event loop run.
    void MoveOverLabel() {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), link->lblLink()->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(link->lblLink(), &move);
    }
    QColor TextColour() const { return link->lblLink()->palette().color(QPalette::WindowText); }
    // Reads a painted pixel near the bottom right corner of the 90 x 13 control, away from the
    // letters of the caption, so that it shows the background colour alone.
    QColor Background() const { return link->grab().toImage().pixelColor(88, 11); }
};

} // namespace

TEST(LinkLabelWidget, ShowsTheHoverLookWhileThePointerIsOverItAndTheNormalLookWithinATickAfterLeaving) {
    Shown s;
    EXPECT_EQ(s.link->text(), "Save Logfile");
    EXPECT_EQ(s.link->lblLink()->geometry(), QRect(0, 0, 90, 13));
    EXPECT_EQ(s.link->lblLink()->cursor().shape(), Qt::PointingHandCursor);
    // The first real tick of tmrMouse puts up the normal look and stops the timer.
    QTest::qWait(60);
    EXPECT_FALSE(s.link->tmrMouse()->isActive());
    // The stored 16711680 is 0xFF0000, and with red in the lowest byte that is pure blue.
    EXPECT_EQ(s.TextColour(), QColor(0, 0, 255));
    EXPECT_EQ(s.Background(), QColor(255, 255, 255));
    EXPECT_TRUE(s.link->lblLink()->font().underline());
    EXPECT_FALSE(s.link->lblLink()->font().bold());

    s.MoveOverLabel();
    EXPECT_TRUE(s.link->tmrMouse()->isActive());
    // At 20 ms a tick, the 60 ms waits in these tests leave room for several ticks.
    EXPECT_EQ(s.link->tmrMouse()->interval(), 20);
    EXPECT_EQ(s.TextColour(), QColor(0, 0, 128));
    EXPECT_EQ(s.Background(), QColor(255, 255, 192));
    EXPECT_TRUE(s.link->lblLink()->font().bold());

    // The pointer on the column just right of the control still counts as inside.
    s.pointer = s.link->mapToGlobal(QPoint(90, 13));
    // Calling the tick directly checks this position at once, without running the event loop. The
    // control is 90 x 13, so (90, 13) is one step past its last pixel both ways and still inside,
    // while x = 91 below is outside.
    s.link->MouseTimerTick();
    EXPECT_TRUE(s.link->lblLink()->font().bold());
    s.pointer = s.link->mapToGlobal(QPoint(91, 5));
    QTest::qWait(60);
    EXPECT_FALSE(s.link->tmrMouse()->isActive());
    EXPECT_FALSE(s.link->lblLink()->font().bold());
    EXPECT_EQ(s.Background(), QColor(255, 255, 255));
}

// One spy counts clicks from all sources, so each expected count builds on the one before it until
// the spy is cleared.
TEST(LinkLabelWidget, MouseKeyboardAndAccessibilityClientsAllRaiseClick) {
    Shown s;
    QSignalSpy clicked(s.link, &controls::LinkLabelWidget::clicked);
    QTest::mouseClick(s.link->lblLink(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    // A right click is no click.
    QTest::mouseClick(s.link->lblLink(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    // A double click is one Click and one DblClick.
    int doubleClicks = 0;
    s.link->link().DblClick = [&doubleClicks] { ++doubleClicks; };
    // As a display server delivers it: a click, then press, double click and release.
    QWidget* label = s.link->lblLink();
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &dbl);
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(doubleClicks, 1);
    // One click came from the start of the test and one from this whole gesture; the release after
    // the double click adds none.
    EXPECT_EQ(clicked.count(), 2);
    clicked.clear();
    QTest::mouseClick(s.link->lblLink(), Qt::LeftButton, {}, QPoint(5, 5));
    // A plain click must count again straight away, so nothing of the double click may linger in
    // the label.
    EXPECT_EQ(clicked.count(), 1);

    s.link->setFocus();
    EXPECT_TRUE(s.link->hasFocus());
    QTest::keyClick(s.link, Qt::Key_Space);
    QTest::keyClick(s.link, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 3);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(s.link);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Link);
    EXPECT_EQ(face->text(QAccessible::Name), "Save Logfile");
    // The inner label is not reported as a child, so a client meets one link and not a link with a
    // second text inside.
    EXPECT_EQ(face->childCount(), 0);
    ASSERT_NE(face->actionInterface(), nullptr);
    // The press is queued and not run inside the client's call, which is why the count moves only
    // after processEvents.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 3) << "the client's call returns before the press is taken";
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 4);
    // The link has no address, so the shell is never asked.
    EXPECT_EQ(s.shell.calls, 0);

    // A disabled link takes nothing.
    s.link->link().SetEnabled(false);
    EXPECT_FALSE(s.link->isEnabled());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Events are processed before the count is checked; a press still waiting in the queue would
    // otherwise go unnoticed.
    QCoreApplication::processEvents();
    QTest::mouseClick(s.link->lblLink(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 4);

    s.link->link().SetEnabled(true);
    s.link->setText("Terminate notepad.exe Process");
    // The interface obtained earlier must give the new text, so the name has to be read from the
    // link at the time of asking.
    EXPECT_EQ(face->text(QAccessible::Name), "Terminate notepad.exe Process");
}

// Checks the second way out of a hover, the leave event, apart from the timer. After the hover
// begins the event loop is not run again, so no tick can end it first.
TEST(LinkLabelWidget, LeavingTheControlEndsTheHoverLookAndStopsTmrMouseAtOnce) {
    Shown s;
    QTest::qWait(60); // the first tick's normal look
    s.MoveOverLabel();
    ASSERT_TRUE(s.link->tmrMouse()->isActive());
    ASSERT_TRUE(s.link->lblLink()->font().bold());
    // The pointer as the screen last reported it is still inside: only the leave event ends it.
    s.pointer = s.link->mapToGlobal(QPoint(5, 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(s.link, &leave);
    EXPECT_FALSE(s.link->tmrMouse()->isActive());
    EXPECT_FALSE(s.link->lblLink()->font().bold());
    EXPECT_EQ(s.TextColour(), QColor(0, 0, 255));
    EXPECT_EQ(s.Background(), QColor(255, 255, 255));
}

TEST(LinkLabelWidget, NamesTheSameButtonShadowAsAButton) {
    NoShell shell;
    QWidget window;
    // The expected colours below are taken from this palette and not written out, so the test
    // compares roles: button shadow with Dark and button text with ButtonText.
    window.setPalette(quenvary::testing::DistinctPalette());
    support::PropertyBag stored;
    // The high bit marks a system colour: the low part is then an index to look up in the palette,
    // not a red, green and blue value.
    stored.Write("BackColor", "&H80000010&"); // button shadow
    stored.Write("ForeColor", "&H80000012&"); // button text
    stored.Write("Caption", "\"Link\"");
    auto* link = new controls::LinkLabelWidget(shell, "/opt/quenvary", stored, QRect(0, 0, 60, 13), &window);
    EXPECT_EQ(link->palette().color(QPalette::Window), window.palette().color(QPalette::Dark));
    EXPECT_EQ(link->lblLink()->palette().color(QPalette::WindowText),
              window.palette().color(QPalette::ButtonText));
}
