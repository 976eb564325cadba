// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostClock.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/HostWindows.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quenvary::platform {
namespace {

// Gives the tests the one widget application they share, made on first use, so tests that need a
// run without one depend on coming before the first call.
QApplication& App() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    // Qt keeps references to argc and argv for as long as the application lives, so they are
    // static and not locals.
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    // Kept for the rest of the test run: Qt allows one application object at a time.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

TEST(QtDialogs, MessageBoxesShowPlainTextAndReturnTheAnswer) {
    App();
    // Each case holds the arguments of the call, the button to press with the answer it must give,
    // and then what the box must show. In the first case "\r\n" goes in and "\n" is shown.
    struct Case {
        std::string text, title;
        MessageBoxButtons buttons;
        MessageBoxIcon icon;
        QMessageBox::StandardButton click;
        MessageBoxResult result;
        QString shownText;
        QMessageBox::Icon shownIcon;
        QMessageBox::StandardButtons shownButtons;
    };
    const Case cases[] = {
        {"This application will not run on a non Windows NT machine!\r\nThis program will now close!", "Error",
         MessageBoxButtons::Ok, MessageBoxIcon::Critical, QMessageBox::Ok, MessageBoxResult::Ok,
         "This application will not run on a non Windows NT machine!\nThis program will now close!",
         QMessageBox::Critical, QMessageBox::Ok},
        {"End every <b>bash</b> & co?", "Quenvary", MessageBoxButtons::YesNo, MessageBoxIcon::Question,
         QMessageBox::No, MessageBoxResult::No, "End every <b>bash</b> & co?", QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No},
        {"Sure?", "Quenvary", MessageBoxButtons::YesNo, MessageBoxIcon::Exclamation, QMessageBox::Yes,
         MessageBoxResult::Yes, "Sure?", QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No},
        {"Incorrect Format:\n\nhkey_local_machine\\SYSTEM", "Quenvary", MessageBoxButtons::Ok, MessageBoxIcon::None,
         QMessageBox::Ok, MessageBoxResult::Ok, "Incorrect Format:\n\nhkey_local_machine\\SYSTEM",
         QMessageBox::NoIcon, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool seen = false;
        // MessageBox does not return until the box is answered, so the answer has to come from
        // inside its event loop. The timer is started before the call and ticks every 5 ms until a
        // modal message box is up.
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped first, so that the checks run once for each box.
            answer.stop();
            seen = true;
            EXPECT_EQ(box->windowTitle(), QString::fromStdString(c.title));
            EXPECT_EQ(box->text(), c.shownText);
            EXPECT_EQ(box->textFormat(), Qt::PlainText) << "markup in a process name would be drawn";
            EXPECT_EQ(box->icon(), c.shownIcon);
            EXPECT_EQ(box->standardButtons(), c.shownButtons);
            // The click closes the box, which ends its event loop and lets the MessageBox call
            // below return.
            box->button(c.click)->click();
        });
        answer.start();
        QtDialogs dialogs;
        EXPECT_EQ(dialogs.MessageBox(c.text, c.title, c.buttons, c.icon), c.result);
        // Without this, a call that returned the right answer but never showed a box would pass,
        // with every check in the timer left out.
        EXPECT_TRUE(seen);
    }
}

// Runs only while the process has no application object. The application made by App() stays, so
// this test is skipped after any test that called it.
TEST(QtDialogs, WithoutAWindowSystemTheAnswerChangesNothing) {
    if (QCoreApplication::instance())
        GTEST_SKIP() << "an application object already exists in this run";
    QtDialogs dialogs;
    // Of Yes and No, the answer given without asking is No, the one that declines; a box with only
    // Ok answers Ok.
    EXPECT_EQ(dialogs.MessageBox("End it?", "Quenvary", MessageBoxButtons::YesNo, MessageBoxIcon::Question),
              MessageBoxResult::No);
    EXPECT_EQ(dialogs.MessageBox("Note", "Quenvary", MessageBoxButtons::Ok, MessageBoxIcon::None),
              MessageBoxResult::Ok);
}

TEST(HostWindows, NotTopMostKeepsPlaceSizeAndVisibility) {
    App();
    host::HostWindows windows;
    // Qt hides a window when its flags are changed, so a visible one has to be shown again
    // afterwards, while a hidden one must not appear because of the change.
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible);
        QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        window.setGeometry(100, 120, 300, 200);
        if (visible)
            window.show();
        // Lets the show and the placing take effect first, so that the geometry noted is the
        // settled one.
        QApplication::processEvents();
        const QRect before = window.geometry();

        windows.SetWindowNotTopMost(window);
        QApplication::processEvents();
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window.isVisible(), visible);
        EXPECT_EQ(window.geometry(), before);
    }
}

// The window's clock runs the toolkit's waiting events; the headless core's has no toolkit and
// leaves them waiting.
TEST(HostClock, TheWindowsClockRunsWaitingEventsTheHeadlessOneDoesNot) {
    host::HostClock headless;
    headless.PumpMessages(); // nothing to pump, and no harm
    App();
    const testing::TempFolder store;
    HostPlatform window(store.str());
    bool ran = false;
    // A timer of zero milliseconds fires the next time events are processed, so the flag tells
    // whether a pump reached the toolkit.
    QTimer::singleShot(0, [&] { ran = true; });
    // The application exists by now, so the flag staying false shows that this clock leaves the
    // toolkit alone, not merely that there was none to run.
    headless.PumpMessages();
    EXPECT_FALSE(ran);
    window.clock().PumpMessages();
    EXPECT_TRUE(ran);
}

// Leaves a trace in the output if exit handlers run; the comparison at the end of the next test
// would then fail.
void SayGoodbye() {
    std::fputs("exit handler ran", stdout);
}

// ExitProcess ends the process that calls it, so it is called in a forked child whose standard
// output is a pipe. The parent then checks the text and the exit status.
TEST(HostWindows, ExitProcessFlushesOutputAndEndsAtOnce) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::atexit(SayGoodbye);
        // Output to a pipe is buffered: without the flush it would be lost.
        std::cout << "rows saved;";
        // One text goes through the C++ stream and one through C stdio, so both must come out, and
        // in this order.
        std::printf(" bye");
        host::HostWindows().ExitProcess(7);
        // If ExitProcess returned, the child would go on as a second copy of the test run; this
        // ends it with 99, which fails the check for 7.
        std::_Exit(99); // not reached
    }
    ::close(out[1]);
    // Reading ends only when no write end of the pipe is open, which is why the parent closed its
    // own first. The output is drained before waiting for the child, so a full pipe cannot block
    // it.
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(output, "rows saved; bye");
}

} // namespace
} // namespace quenvary::platform
