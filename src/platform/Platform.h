// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/AutostartApi.h"
#include "platform/DialogApi.h"
#include "platform/FileApi.h"
#include "platform/HotKeyApi.h"
#include "platform/MemoryApi.h"
#include "platform/ProcessApi.h"
#include "platform/RegistryApi.h"
#include "platform/RunHistoryApi.h"
#include "platform/ShellApi.h"
#include "platform/SystemApi.h"
#include "platform/TrayApi.h"
#include "platform/WindowApi.h"

#include <memory>
#include <string>

namespace quenvary::platform {

// Everything the program asks of the system. Created once in main and passed by reference.
class Platform {
public:
    virtual ~Platform() = default;
    virtual MemoryApi& memory() = 0;
    virtual ProcessApi& processes() = 0;
    virtual SystemApi& system() = 0;
    virtual RegistryApi& registry() = 0;
    virtual FileApi& files() = 0;
    virtual ShellApi& shell() = 0;
    virtual DialogApi& dialogs() = 0;
    virtual WindowApi& windows() = 0;
    virtual HotKeyApi& hotKeys() = 0;
    virtual AutostartApi& autostart() = 0;
    virtual TrayApi& tray() = 0;
    virtual RunHistoryApi& runHistory() = 0;
};

// The host, or the simulated machine when QUENVARY_PLATFORM=sim names a fixture in
// QUENVARY_SIM_FIXTURE. Throws std::runtime_error with a readable message when the choice
// cannot be made (unknown platform name, unreadable fixture).
std::unique_ptr<Platform> CreatePlatformFromEnvironment();

} // namespace quenvary::platform
