// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/HotKeyApi.h"
#include "platform/sim/SimPlatform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace quenvary::platform::sim {

// The machine's global hot keys: a combination is refused while another id or another program
// holds it; every registration and unregistration is recorded.
class SimHotKeys final : public HotKeyApi {
public:
    bool RegisterHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) override;
    bool UnregisterHotKey(int id) override;
    void OnHotKey(std::function<void(int)> handler) override { this->handler = std::move(handler); }

    std::vector<RecordedHotKey> registrations;
    std::vector<int> unregistrations;
    std::map<int, std::pair<std::uint32_t, std::uint32_t>> registered; // id -> modifiers, key
    std::vector<std::pair<std::uint32_t, std::uint32_t>> taken;        // held by other programs
    std::function<void(int)> handler;
};

} // namespace quenvary::platform::sim
