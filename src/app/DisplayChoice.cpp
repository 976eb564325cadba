// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DisplayChoice.h"

namespace quenvary::app {

// Picks the platform name from three environment variables, where one that is set but empty counts
// as unset, and the explicit choice is tested before the display check.
std::optional<std::string> ChosenDisplayPlatform(const std::function<std::optional<std::string>(const char*)>& variable) {
    const auto set = [&](const char* name) {
        const auto value = variable(name);
        return value && !value->empty();
    };
    if (set("QT_QPA_PLATFORM"))
        return std::nullopt;
    if (set("WAYLAND_DISPLAY") && set("DISPLAY"))
        return "xcb";
    return std::nullopt;
}

} // namespace quenvary::app
