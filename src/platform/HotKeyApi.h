// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>

namespace quenvary::platform {

// Modifier of a system-wide key combination: the only one the program uses.
inline constexpr std::uint32_t MOD_ALT = 1;

// System-wide key combinations of the main window.
class HotKeyApi {
public:
    virtual ~HotKeyApi() = default;
    // RegisterHotKey: the combination modifiers + virtualKey (a Windows virtual-key code) now
    // reaches the program under id from any program. False when the system refuses it (taken
    // by another program, an id already in use, a key the system cannot name) or has no such
    // service; nothing is reported.
    virtual bool RegisterHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) = 0;
    // UnregisterHotKey: false when id was not registered.
    virtual bool UnregisterHotKey(int id) = 0;
    // The handler receives the id of each registered combination pressed, on the window's
    // thread, after the event that carried it has been handled; an empty handler drops presses.
    virtual void OnHotKey(std::function<void(int id)> handler) = 0;
};

} // namespace quenvary::platform
