// SPDX-License-Identifier: GPL-3.0-or-later
// Which display the program asks the toolkit for, from the session's environment.
#include "app/DisplayChoice.h"

#include <gtest/gtest.h>

#include <map>

namespace quenvary::app {
namespace {

TEST(DisplayChoice, XWaylandIsPreferredAndAnExplicitChoiceWins) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        std::optional<std::string> chosen;
    } cases[] = {
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},                 // Wayland only
        {{{"DISPLAY", ":0"}}, std::nullopt},                                 // X11 only: already X11
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, std::nullopt}, // an empty display is none
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}}, "xcb"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto chosen = ChosenDisplayPlatform([&](const char* name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        std::string described;
        for (const auto& [name, value] : c.env)
            described += name + "=" + value + " ";
        EXPECT_EQ(chosen, c.chosen) << described;
    }
}

} // namespace
} // namespace quenvary::app
