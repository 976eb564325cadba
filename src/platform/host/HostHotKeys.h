// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/HotKeyApi.h"

#include <cstdint>
#include <memory>

namespace quenvary::platform::host {

// System-wide key combinations as X11 key grabs on the root window. Without an X11 display
// (offscreen, Wayland, no application yet) every registration fails.
class HostHotKeys final : public HotKeyApi {
public:
    HostHotKeys();
    ~HostHotKeys() override;

    bool RegisterHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override;
    bool UnregisterHotKey(int id) override;
    void OnHotKey(std::function<void(int id)> handler) override;

    // The X11 key symbol of a Windows virtual-key code: letters, digits, the numeric keypad's
    // digits, F1-F24 and the space bar; 0 for any other code.
    static std::uint32_t KeySymOfVirtualKey(std::uint32_t virtualKey);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quenvary::platform::host
