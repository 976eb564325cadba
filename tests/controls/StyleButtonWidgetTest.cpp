// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/StyleButtonWidget.h"

#include <QAccessible>
#include <QCursor>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

using namespace quenvary;
using controls::StyleButtonWidget;

namespace {

support::PropertyBag Stored(const char* type, const char* caption) {
    support::PropertyBag bag;
    bag.Write("btype", type);
    bag.Write("tx", support::QuotedText(caption));
    bag.Write("coltype", "2");
    bag.Write("bcol", "16777215");
    return bag;
}

// A window with a text box, the button and another text box, in that Tab order.
struct Window {
    // Parent of the text boxes and the button, so Qt deletes them with it and the raw pointers
    // below must not be deleted.
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    StyleButtonWidget* button;
    // Made in the constructor, after the button, because the Tab order follows the order in which
    // the widgets are made.
    QLineEdit* after;
    std::unique_ptr<QSignalSpy> clicks;

    Window(const char* type, const char* caption) {
        button = new StyleButtonWidget(Stored(type, caption), {}, &window);
        after = new QLineEdit(&window);
        before->setGeometry(0, 0, 60, 20);
        button->setGeometry(10, 30, 80, 30);
        after->setGeometry(0, 70, 60, 20);
        window.resize(120, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        // The focus and key tests need an active window. EXPECT is used because a failing ASSERT
        // returns from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Made last, so that signals raised while the window is set up are not counted.
        clicks = std::make_unique<QSignalSpy>(button, &StyleButtonWidget::Click);
    }
};

TEST(StyleButtonWidget, MouseClicksOnlyWithTheLeftButtonInside) {
    Window w("14", "End");
    QTest::mouseClick(w.button, Qt::RightButton);
    EXPECT_EQ(w.clicks->count(), 0);
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(w.clicks->count(), 1);
    // Released outside: no click.
    QTest::mousePress(w.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w.button->button().IsDown());
    QTest::mouseRelease(w.button, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(w.clicks->count(), 1);
    // The second press of a double click comes as a double click: down until its release, which
    // raises no Click.
    QTest::mousePress(w.button, Qt::LeftButton);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), w.button->mapToGlobal(QPointF(5, 5)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the state can be checked on the next
    // line.
    QApplication::sendEvent(w.button, &doubleClick);
    EXPECT_TRUE(w.button->button().IsDown());
    // Without a position QTest uses the middle of the widget, so this release is inside the button
    // and still leaves the count at 1.
    QTest::mouseRelease(w.button, Qt::LeftButton);
    EXPECT_FALSE(w.button->button().IsDown());
    EXPECT_EQ(w.clicks->count(), 1);
}

TEST(StyleButtonWidget, KeyboardSpaceAccessKeyAndArrows) {
    Window w("8", "&Optimize");
    w.button->setFocus();
    ASSERT_TRUE(w.button->hasFocus());
    QTest::keyPress(w.button, Qt::Key_Space);
    EXPECT_TRUE(w.button->button().IsDown());
    QTest::keyRelease(w.button, Qt::Key_Space);
    EXPECT_EQ(w.clicks->count(), 1);

    // The focus is put elsewhere and the key goes to the window, so the click has to come through
    // the access key and not through the focus.
    w.before->setFocus();
    QTest::keyClick(&w.window, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(w.clicks->count(), 2);

    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_Right);
    EXPECT_TRUE(w.after->hasFocus());
    // The arrow has moved the focus away, so the button needs it back before the next key.
    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_Up);
    EXPECT_TRUE(w.before->hasFocus());
}

TEST(StyleButtonWidget, AnAccessibilityClientReadsAndPressesIt) {
    Window w("2", "Save &Settings");
    // The interface belongs to Qt and must not be deleted here.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w.button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    // The ampersand just marks the access key, so it must not be part of the name a client reads
    // out.
    EXPECT_EQ(face->text(QAccessible::Name), "Save Settings");
    EXPECT_TRUE(face->state().focusable);
    ASSERT_NE(face->actionInterface(), nullptr);
    // The client's call returns before the press is taken: a click that asks a question must
    // not hold the screen reader until it is answered.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(w.clicks->count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.clicks->count(), 1);
    w.button->button().SetEnabled(false);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.clicks->count(), 1);
    // Disabled between the press and its turn: nothing either.
    w.button->button().SetEnabled(true);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    w.button->button().SetEnabled(false);
    // The press was queued while the button was enabled, so the state has to be looked at once
    // more when its turn comes.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.clicks->count(), 1);
}

TEST(StyleButtonWidget, ClicksOutsideACutShapeReachTheWindowBeneath) {
    Window w("13", "Oval");
    EXPECT_EQ(w.window.childAt(w.button->geometry().center()), w.button);
    // The corner of the button's rectangle, at 10, 30 in the window, lies outside the oval.
    // Gradient below cuts a single pixel there, so 11, 30 already belongs to the button.
    EXPECT_NE(w.window.childAt(w.button->geometry().topLeft()), w.button);
    Window g("14", "Gradient");
    EXPECT_NE(g.window.childAt(g.button->geometry().topLeft()), g.button);
    EXPECT_EQ(g.window.childAt(g.button->geometry().topLeft() + QPoint(1, 0)), g.button);
}

TEST(StyleButtonWidget, ShowsItsSurfacePixelForPixel) {
    Window w("14", "");
    const QImage shown = w.button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& drawn = w.button->button().surface().image();
    // The same coordinates mean the same place just when the sizes agree, so a difference ends the
    // test. Of the two pixels compared, 1, 1 lies close to the cut corner and 40, 15 is the middle
    // of the 80 x 30 button.
    ASSERT_EQ(shown.size(), drawn.size());
    EXPECT_EQ(shown.pixel(1, 1), drawn.pixel(1, 1));
    EXPECT_EQ(shown.pixel(40, 15), drawn.pixel(40, 15));
}

} // namespace

TEST(StyleButtonWidget, LeavingEndsTheHoverLookAndStopsOverTimerAtOnce) {
    Window w("14", "End");
    QSignalSpy over(w.button, &StyleButtonWidget::MouseOver);
    QSignalSpy out(w.button, &StyleButtonWidget::MouseOut);
    // A deep copy, so that redrawing the surface later cannot change the image both comparisons
    // rely on.
    const QImage normal = w.button->button().surface().image().copy();
    // Put the screen's pointer over the button, so only the leave event can end the hover.
    QCursor::setPos(w.button->mapToGlobal(QPoint(40, 15)));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 15), w.button->mapToGlobal(QPointF(40, 15)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.button, &move);
    ASSERT_EQ(over.count(), 1);
    ASSERT_TRUE(w.button->overTimer()->isActive());
    ASSERT_NE(w.button->button().surface().image(), normal) << "no hover look to end";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.button, &leave);
    // The pointer was put over the button, where a tick would keep the hover on, so the stopped
    // timer and the single MouseOut have to come from the leave event.
    EXPECT_FALSE(w.button->overTimer()->isActive());
    EXPECT_EQ(out.count(), 1);
    EXPECT_EQ(w.button->button().surface().image(), normal);

    // A second leave, with no hover on, raises nothing more.
    QApplication::sendEvent(w.button, &leave);
    EXPECT_EQ(out.count(), 1);
}
