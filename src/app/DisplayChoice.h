// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace quenvary::app {

// The toolkit platform the program asks for, from the environment as `variable` reads it
// (nothing = unset). Where a Wayland session also offers an X11 display (XWayland), X11 is chosen:
// the global hot key is a key grab on the X server and the window keeps its fixed place only
// there. An explicit QT_QPA_PLATFORM always wins; nothing means the toolkit's own choice.
std::optional<std::string> ChosenDisplayPlatform(const std::function<std::optional<std::string>(const char*)>& variable);

} // namespace quenvary::app
