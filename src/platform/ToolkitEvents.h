// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quenvary::platform {

// The pump the window's platform hands to the core's clock and waits: runs the toolkit's waiting
// events (timers, clicks, repaints). Only on the application's thread, where the window's
// events are; nothing before the application exists.
void RunToolkitEvents();

} // namespace quenvary::platform
