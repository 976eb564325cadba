// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimHotKeys.h"

#include <algorithm>

namespace quenvary::platform::sim {

// Grants a combination only when its id is free, no entry in taken matches it and no other id
// holds it. Refused attempts are logged as well, so registrations can be longer than registered.
bool SimHotKeys::RegisterHotKey(int id, std::uint32_t modifiers, std::uint32_t virtualKey) {
    const std::pair combination{modifiers, virtualKey};
    bool accepted =
        registered.count(id) == 0 && std::find(taken.begin(), taken.end(), combination) == taken.end();
    for (const auto& [other, held] : registered)
        accepted = accepted && held != combination;
    if (accepted)
        registered[id] = combination;
    registrations.push_back({id, modifiers, virtualKey, accepted});
    return accepted;
}

bool SimHotKeys::UnregisterHotKey(int id) {
    // Logged before the lookup, so an id that was not registered appears here too.
    unregistrations.push_back(id);
    return registered.erase(id) > 0;
}

} // namespace quenvary::platform::sim
