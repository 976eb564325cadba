// SPDX-License-Identifier: GPL-3.0-or-later
// Hot keys as real X11 key grabs. The grabs need an X display: `make test` runs them on an Xvfb of
// their own (the test host_hotkeys_x11, with QUENVARY_REQUIRE_X11 set, where a missing display is a
// failure); run by hand without a display they are skipped, and registration is checked to fail.
#include "platform/host/HostHotKeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quenvary::platform::host {
namespace {

bool DisplayReachable() {
    if (!std::getenv("DISPLAY"))
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

// The application on the X display, or null when the tests run without one.
QGuiApplication* X11App() {
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::platformName() == "xcb" ? existing : nullptr;
    if (!DisplayReachable())
        return nullptr;
    static int argc = 3;
    static char name[] = "host_tests";
    static char option[] = "-platform";
    static char platform[] = "xcb";
    static char* argv[] = {name, option, platform, nullptr};
    // Kept for the rest of the run: one application object at a time.
    static auto* app = new QGuiApplication(argc, argv);
    return QGuiApplication::platformName() == "xcb" ? app : nullptr;
}

// Where the run asks for the display (QUENVARY_REQUIRE_X11), its absence is a fault of the set-up,
// not a reason to pass quietly.
#define NoDisplay()                                                                                    \
    do {                                                                                               \
        if (std::getenv("QUENVARY_REQUIRE_X11"))                                                       \
            FAIL() << "no X11 display, although the run provides one";                                 \
        GTEST_SKIP() << "no X11 display";                                                              \
    } while (false)

// Another X client, as another program holding a combination would be.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c_); }
    // True when the server let this client grab Alt (with extra modifiers) + the key that makes keysym.
    bool GrabAlt(xcb_keysym_t keysym, std::uint16_t extra = 0) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        if (!reply)
            return false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        xcb_keycode_t keycode = 0;
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply) && !keycode; ++i)
            if (syms[i] == keysym)
                keycode = static_cast<xcb_keycode_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
        std::free(reply);
        xcb_generic_error_t* error = xcb_request_check(
            c_, xcb_grab_key_checked(c_, 1, root_, XCB_MOD_MASK_1 | extra, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return keycode && !error;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

TEST(HostHotKeys, VirtualKeysNameTheirKeys) {
    const struct {
        std::uint32_t virtualKey;
        std::uint32_t keysym;
    } cases[] = {{'A', XK_a}, {'Z', XK_z}, {'0', XK_0}, {'9', XK_9}, {'x', XK_F9},    {'a', XK_KP_1},
                 {0x70, XK_F1}, {0x87, XK_F24}, {' ', XK_space}, {'[', 0}, {0, 0}, {0x1000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(HostHotKeys::KeySymOfVirtualKey(c.virtualKey), c.keysym) << c.virtualKey;
}

TEST(HostHotKeysOnX11, GrabOnTheDisplayRefusesOthersAndIsGivenBack) {
    if (!X11App())
        NoDisplay();
    HostHotKeys hotKeys;
    ASSERT_TRUE(hotKeys.RegisterHotKey(1, MOD_ALT, 'Q'));
    // The server now refuses the combination to any other program.
    EXPECT_FALSE(OtherClient().GrabAlt(XK_q));
    // The same id or the same combination a second time is refused.
    EXPECT_FALSE(hotKeys.RegisterHotKey(1, MOD_ALT, 'P'));
    EXPECT_FALSE(hotKeys.RegisterHotKey(2, MOD_ALT, 'Q'));
    EXPECT_TRUE(hotKeys.UnregisterHotKey(1));
    EXPECT_FALSE(hotKeys.UnregisterHotKey(1));
    EXPECT_TRUE(OtherClient().GrabAlt(XK_q));
}

TEST(HostHotKeysOnX11, ACombinationHeldByAnotherProgramFailsSilently) {
    if (!X11App())
        NoDisplay();
    OtherClient other;
    ASSERT_TRUE(other.GrabAlt(XK_w));
    HostHotKeys hotKeys;
    EXPECT_FALSE(hotKeys.RegisterHotKey(1, MOD_ALT, 'W'));
    // Nothing of the refused registration stays behind: the NumLock and CapsLock variants it
    // had made are free for a third program.
    OtherClient third;
    EXPECT_TRUE(third.GrabAlt(XK_w, XCB_MOD_MASK_2));
    EXPECT_TRUE(third.GrabAlt(XK_w, XCB_MOD_MASK_LOCK));
    // The id is still free for another combination.
    EXPECT_TRUE(hotKeys.RegisterHotKey(1, MOD_ALT, 'E'));
}

TEST(HostHotKeysOnX11, APressReachesTheHandlerWithItsId) {
    if (!X11App())
        NoDisplay();
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed to press keys";
    HostHotKeys hotKeys;
    std::vector<int> pressed;
    hotKeys.OnHotKey([&](int id) { pressed.push_back(id); });
    ASSERT_TRUE(hotKeys.RegisterHotKey(7, MOD_ALT, 'J'));

    const std::string program = xdotool.toStdString();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("key"), const_cast<char*>("alt+j"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    QElapsedTimer waited;
    waited.start();
    while (pressed.empty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(pressed, std::vector<int>{7});

    // Without a handler a press does nothing.
    hotKeys.OnHotKey(nullptr);
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    ::waitpid(pid, &status, 0);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(pressed, std::vector<int>{7});
}

TEST(HostHotKeys, WithoutX11NothingIsRegistered) {
    if (QCoreApplication::instance() && QGuiApplication::platformName() == "xcb")
        GTEST_SKIP() << "an X11 display is in use";
    HostHotKeys hotKeys;
    EXPECT_FALSE(hotKeys.RegisterHotKey(1, MOD_ALT, 'Q'));
    EXPECT_FALSE(hotKeys.UnregisterHotKey(1));
}

} // namespace
} // namespace quenvary::platform::host
