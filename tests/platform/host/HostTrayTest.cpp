// SPDX-License-Identifier: GPL-3.0-or-later
// The host's notification area: the shell's rules for adds, changes and removals, the toolkit
// handed a picture or a tip only when it changed where the desktop has a notification area, and
// nothing handed and no complaint where it has none (the offscreen test display has none; run
// under Xvfb with trayer, QT_QPA_PLATFORM=xcb, for the other case).
#include "platform/host/HostTray.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quenvary::platform;
using quenvary::platform::host::HostTray;

std::vector<std::string> messages;

void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg)
        messages.push_back(text.toStdString());
}

// One widget application for the rest of the run, unless another kind already exists.
bool WidgetApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "host_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QImage Cell(QRgb colour) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(HostTray, HandsThePictureAndTipToTheToolkitOnlyWhenTheyChange) {
    if (!WidgetApplication())
        GTEST_SKIP() << "another kind of application object exists";
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    const bool area = QSystemTrayIcon::isSystemTrayAvailable();
    ::testing::Test::RecordProperty("notificationArea", area ? 1 : 0);
    // What the toolkit is handed: the counts with a notification area, nothing without one.
    const auto handed = [area](int count) { return area ? count : 0; };
    {
        HostTray tray;
        std::vector<std::uint32_t> heard;
        NotifyIconData data;
        data.cbSize = NotifyIconData::kSize;
        data.hWnd =
            tray.CreateNotifyWindow([&](std::uint32_t, std::uint32_t mouse) { heard.push_back(mouse); });
        data.uID = 1;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = WM_MOUSEMOVE;
        data.SetTip("Quenvary - 123 Mb free (24%)");
        EXPECT_FALSE(tray.Shell_NotifyIcon(NIM_MODIFY, data)); // not added yet
        EXPECT_TRUE(tray.Shell_NotifyIcon(NIM_ADD, data));
        EXPECT_FALSE(tray.Shell_NotifyIcon(NIM_ADD, data));
        EXPECT_EQ(tray.picturesHanded(), handed(1)); // a blank picture holds the place
        EXPECT_EQ(tray.tipsHanded(), handed(1));

        // Twenty frames of the same picture, each with its own icon handle.
        data.uFlags = NIF_ICON;
        for (int frame = 0; frame < 20; ++frame) {
            data.hIcon = tray.CreateIcon(Cell(qRgb(255, 128, 0)));
            EXPECT_TRUE(tray.Shell_NotifyIcon(NIM_MODIFY, data));
            EXPECT_TRUE(tray.DestroyIcon(data.hIcon));
        }
        EXPECT_EQ(tray.picturesHanded(), handed(2));
        data.hIcon = tray.CreateIcon(Cell(qRgb(255, 255, 255)));
        EXPECT_TRUE(tray.Shell_NotifyIcon(NIM_MODIFY, data));
        EXPECT_EQ(tray.picturesHanded(), handed(3));

        data.uFlags = NIF_TIP;
        EXPECT_TRUE(tray.Shell_NotifyIcon(NIM_MODIFY, data));
        EXPECT_EQ(tray.tipsHanded(), handed(1));
        data.SetTip("Quenvary - 124 Mb free (24%)");
        EXPECT_TRUE(tray.Shell_NotifyIcon(NIM_MODIFY, data));
        EXPECT_EQ(tray.tipsHanded(), handed(2));

        EXPECT_TRUE(tray.Shell_NotifyIcon(NIM_DELETE, data));
        EXPECT_FALSE(tray.Shell_NotifyIcon(NIM_DELETE, data));
        EXPECT_FALSE(tray.DestroyIcon(0));
        EXPECT_TRUE(heard.empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(previous);
    for (const std::string& message : messages)
        ADD_FAILURE() << "the toolkit complained: " << message;
}

} // namespace

namespace {

// Lets the event loop run for about ms, or until done() holds.
template <typename Done> void RunEvents(int ms, Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

TEST(HostTray, AsksForAnAreaAtMostOncePerRecheckAndShowsTheIconOnceOneAppears) {
    if (!WidgetApplication())
        GTEST_SKIP() << "another kind of application object exists";
    int asked = 0;
    bool area = false;
    QMenu menu;
    menu.addAction("Open");
    {
        HostTray tray({[&] {
                           ++asked;
                           return area;
                       },
                       std::chrono::milliseconds(1000)});
        NotifyIconData data;
        data.cbSize = NotifyIconData::kSize;
        data.hWnd = tray.CreateNotifyWindow([](std::uint32_t, std::uint32_t) {});
        data.uID = 1;
        data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
        data.uCallbackMessage = 0x400;
        tray.SetContextMenu(data.hWnd, &menu);
        // The text icon's frames: a new picture twenty times a second.
        for (int frame = 0; frame < 200; ++frame) {
            const HANDLE icon = tray.CreateIcon(Cell(qRgb(frame, 0, 0)));
            data.hIcon = icon;
            ASSERT_TRUE(tray.Shell_NotifyIcon(frame == 0 ? NIM_ADD : NIM_MODIFY, data));
            tray.DestroyIcon(icon);
        }
        EXPECT_LE(asked, 2) << "asked on every frame";
        EXPECT_GE(asked, 1);
        EXPECT_EQ(tray.picturesHanded(), 0);
        EXPECT_EQ(tray.ToolkitIcon({data.hWnd, data.uID}), nullptr);

        // An area appears; with no further call the waiting icon is shown, with its menu.
        area = true;
        RunEvents(5000, [&] { return tray.ToolkitIcon({data.hWnd, data.uID}) != nullptr; });
        ASSERT_NE(tray.ToolkitIcon({data.hWnd, data.uID}), nullptr) << "the icon never came";
        EXPECT_EQ(tray.picturesHanded(), 1);
        EXPECT_EQ(tray.ToolkitIcon({data.hWnd, data.uID})->contextMenu(), &menu);
        const int askedWhenShown = asked;
        RunEvents(1300, [] { return false; });
        EXPECT_EQ(asked, askedWhenShown) << "still asking with nothing waiting";

        // The menu can be taken away again.
        tray.SetContextMenu(data.hWnd, nullptr);
        EXPECT_EQ(tray.ToolkitIcon({data.hWnd, data.uID})->contextMenu(), nullptr);
        tray.Shell_NotifyIcon(NIM_DELETE, data);
    }
}

} // namespace

namespace {

TEST(HostTray, AWatcherWithoutABusToShowTheItemOnLeavesTheIconToTheToolkit) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a run without a session bus, where the program's own item cannot be made";
    if (!WidgetApplication())
        GTEST_SKIP() << "another kind of application object exists";
    QMenu menu;
    HostTray tray(
        {[] { return true; }, std::chrono::milliseconds(1000), [] { return false; }, [] { return true; }});
    NotifyIconData data;
    data.cbSize = NotifyIconData::kSize;
    data.hWnd = tray.CreateNotifyWindow([](std::uint32_t, std::uint32_t) {});
    data.uID = 1;
    data.uFlags = NIF_ICON | NIF_TIP;
    data.SetTip("Quenvary - 123 Mb free (24%)");
    tray.SetContextMenu(data.hWnd, &menu);
    data.hIcon = tray.CreateIcon(Cell(qRgb(255, 128, 0)));
    ASSERT_TRUE(tray.Shell_NotifyIcon(NIM_ADD, data));
    const QSystemTrayIcon* icon = tray.ToolkitIcon({data.hWnd, data.uID});
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), "Quenvary - 123 Mb free (24%)");
    EXPECT_EQ(icon->contextMenu(), &menu);
    EXPECT_EQ(tray.picturesHanded(), 1);
    EXPECT_TRUE(tray.Shell_NotifyIcon(NIM_DELETE, data));
    tray.DestroyIcon(data.hIcon);
}

} // namespace
