// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/AutostartApi.h"
#include "platform/CorePlatform.h"
#include "platform/DialogApi.h"
#include "platform/HotKeyApi.h"
#include "platform/ShellApi.h"
#include "platform/TrayApi.h"
#include "platform/WindowApi.h"

#include <memory>
#include <string>

namespace quenvary::platform {

// Everything the window asks of the system: the core, and what only a window needs (icons,
// dialogs, the window itself, hot keys, starting with the session, the notification area).
// Created once in main and passed by reference.
class Platform : public CorePlatform {
public:
    virtual ShellApi& shell() = 0;
    virtual DialogApi& dialogs() = 0;
    virtual WindowApi& windows() = 0;
    virtual HotKeyApi& hotKeys() = 0;
    virtual AutostartApi& autostart() = 0;
    virtual TrayApi& tray() = 0;
};

// The host, or the simulated machine when QUENVARY_PLATFORM=sim names a fixture in
// QUENVARY_SIM_FIXTURE. Throws std::runtime_error with a readable message when the choice
// cannot be made (unknown platform name, unreadable fixture).
std::unique_ptr<Platform> CreatePlatformFromEnvironment();

} // namespace quenvary::platform
