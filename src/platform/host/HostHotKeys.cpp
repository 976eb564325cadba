// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <map>
#include <vector>

namespace quenvary::platform::host {

namespace {

// Turns Windows-style hot key requests into key grabs on the X11 root window and calls one handler
// when a grabbed combination is pressed. Registering translates the virtual key to a key symbol,
// then to a keycode of the current keyboard map, and asks the X server for the grab on Qt's own
// connection. Presses therefore arrive in Qt's event stream, where a native event filter matches
// them against the table of held grabs and queues the handler call. Registering, filtering and
// unregistering share that table, and an entry enters it only after the server accepted the grab.
constexpr std::uint32_t kModControl = 2;
constexpr std::uint32_t kModShift = 4;
constexpr std::uint32_t kModWin = 8;

// NumLock and CapsLock do not change a combination: each grab is made with and without them.
// NumLock is Mod2 on every common keyboard map.
constexpr std::array<std::uint16_t, 4> kLockVariants = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Lock and Mod2 are left out, so Control+Shift pressed with CapsLock on, state 7, is reduced to 5
// and equals the stored modifiers.
constexpr std::uint16_t kModifiersThatCount = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                              XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// Bits outside the four known flags are dropped. Control and Shift, 2 | 4 = 6, become the X11 mask
// 4 | 1 = 5, which TryGrab then sends as 5, 7, 21 and 23.
std::uint16_t X11Modifiers(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & MOD_ALT)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & kModControl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModShift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModWin)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
};

} // namespace

struct HostHotKeys::Impl : QAbstractNativeEventFilter {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    // Keyed by the caller's id; no two entries hold the same keycode and modifiers, so an event
    // matches at most one.
    std::map<int, Grab> grabs;
    std::function<void(int)> handler;
    // Presses are handed on after the X event is done, so the handler may run a loop of its own.
    QObject context;
    bool filterInstalled = false;

    ~Impl() override {
        if (filterInstalled && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        // The connection belongs to the application, so it is used only while that still exists
        // and is not closed here.
        if (connection && QCoreApplication::instance()) {
            for (const auto& [id, grab] : grabs)
                Ungrab(grab);
            xcb_flush(connection);
        }
    }

    // The application's X11 connection, or nothing without one.
    bool Connect() {
        if (connection)
            return true;
        auto* app = qGuiApp;
        if (!app)
            return false;
        auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return false;
        xcb_connection_t* c = x11->connection();
        const xcb_setup_t* setup = xcb_get_setup(c);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        if (!screens.rem)
            return false;
        connection = c;
        root = screens.data->root;
        return true;
    }

    // The first key that produces the symbol, 0 when the keyboard map has none.
    xcb_keycode_t KeycodeOf(std::uint32_t keysym) const {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        if (count <= 0)
            return 0;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        const int perKey = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        // The reply is a flat table with perKey symbols for each keycode, so the row is i /
        // perKey: with first 8 and perKey 7, index 212 is row 30, keycode 38. Every column is
        // searched, so a symbol the key gives only with a modifier is found too.
        for (int i = 0; perKey > 0 && i < length && !found; ++i)
            if (syms[i] == keysym && i / perKey < count)
                found = static_cast<xcb_keycode_t>(first + i / perKey);
        std::free(reply);
        return found;
    }

    void Ungrab(const Grab& grab) const {
        for (std::uint16_t lock : kLockVariants)
            xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers | lock);
    }

    // All four variants, or none: a refused one (another program holds it) undoes the others.
    bool TryGrab(const Grab& grab) {
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t lock : kLockVariants)
            cookies.push_back(xcb_grab_key_checked(connection, 1, root, grab.modifiers | lock, grab.keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool ok = true;
        // All four requests are sent before the first answer is waited for. The loop goes on after
        // a refusal, so that each request's error is collected and freed.
        for (const xcb_void_cookie_t& cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                ok = false;
                std::free(error);
            }
        }
        if (!ok) {
            // Only variants this program made are released: a refused grab belongs to someone else.
            Ungrab(grab);
            xcb_flush(connection);
        }
        return ok;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        if (key->event != root)
            return false;
        const std::uint16_t state = key->state & kModifiersThatCount;
        for (const auto& [id, grab] : grabs) {
            if (grab.keycode != key->detail || grab.modifiers != state)
                continue;
            if (kind == XCB_KEY_PRESS) {
                // The id is copied because the entry may be unregistered before the queued call
                // runs, which is why the call looks it up again. Destroying context drops the
                // calls still waiting, so the captured this is not used after the object is gone.
                const int pressed = id;
                QMetaObject::invokeMethod(
                    &context,
                    [this, pressed] {
                        if (handler && grabs.count(pressed))
                            handler(pressed);
                    },
                    Qt::QueuedConnection);
            }
            // Releases of a grabbed key are consumed too, without a call to the handler.
            return true;
        }
        return false;
    }
};

HostHotKeys::HostHotKeys() : impl_(std::make_unique<Impl>()) {}
HostHotKeys::~HostHotKeys() = default;

std::uint32_t HostHotKeys::KeySymOfVirtualKey(std::uint32_t virtualKey) {
    // Letters map to the lower-case symbols, since Shift travels as a modifier: 'F' is five past
    // 'A' and gives XK_a + 5, which is XK_f.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return XK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return XK_0 + (virtualKey - '0');
    if (virtualKey >= 0x60 && virtualKey <= 0x69) // the numeric keypad's digits
        return XK_KP_0 + (virtualKey - 0x60);
    if (virtualKey >= 0x70 && virtualKey <= 0x87) // F1 to F24
        return XK_F1 + (virtualKey - 0x70);
    if (virtualKey == 0x20)
        return XK_space;
    return 0;
}

bool HostHotKeys::RegisterHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) {
    if (impl_->grabs.count(id) || !impl_->Connect())
        return false;
    const std::uint32_t keysym = KeySymOfVirtualKey(virtualKey);
    if (!keysym)
        return false;
    const Grab grab{impl_->KeycodeOf(keysym), X11Modifiers(modifiers)};
    if (!grab.keycode)
        return false;
    // The X server lets one client grab the same combination twice without an error, so a
    // duplicate is refused here; otherwise unregistering one id would release the grab of the
    // other.
    for (const auto& [other, held] : impl_->grabs)
        if (held.keycode == grab.keycode && held.modifiers == grab.modifiers)
            return false;
    if (!impl_->TryGrab(grab))
        return false;
    impl_->grabs[id] = grab;
    if (!impl_->filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(impl_.get());
        impl_->filterInstalled = true;
    }
    return true;
}

bool HostHotKeys::UnregisterHotKey(int id) {
    const auto it = impl_->grabs.find(id);
    if (it == impl_->grabs.end())
        return false;
    impl_->Ungrab(it->second);
    // xcb only buffers the requests; without the flush the key could stay grabbed until something
    // else is sent.
    xcb_flush(impl_->connection);
    impl_->grabs.erase(it);
    return true;
}

void HostHotKeys::OnHotKey(std::function<void(int id)> handler) { impl_->handler = std::move(handler); }

} // namespace quenvary::platform::host
