// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The part of the system every user of the program's core needs, the window and quenvaryctl
// alike. Nothing here, nor in the headers it includes, names a type of the widget toolkit, so a
// program without a window links the core without Qt Gui or Qt Widgets.
#include "platform/ClockApi.h"
#include "platform/FileApi.h"
#include "platform/MemoryApi.h"
#include "platform/ProcessApi.h"
#include "platform/ProcessFiguresApi.h"
#include "platform/RegistryApi.h"
#include "platform/RunHistoryApi.h"
#include "platform/SystemApi.h"

#include <memory>

namespace quenvary::platform {

class CorePlatform {
public:
    virtual ~CorePlatform() = default;
    virtual MemoryApi& memory() = 0;
    virtual ProcessApi& processes() = 0;
    // What a process holds and the application it belongs to, asked for when a view needs them.
    virtual ProcessFiguresApi& processFigures() = 0;
    virtual SystemApi& system() = 0;
    virtual RegistryApi& registry() = 0;
    virtual FileApi& files() = 0;
    virtual RunHistoryApi& runHistory() = 0;
    virtual ClockApi& clock() = 0;
};

// The host, or the simulated machine when QUENVARY_PLATFORM=sim names a fixture in
// QUENVARY_SIM_FIXTURE, without any of the window's parts. Throws std::runtime_error with a
// readable message when the choice cannot be made (unknown platform name, unreadable fixture).
std::unique_ptr<CorePlatform> CreateCorePlatformFromEnvironment();

} // namespace quenvary::platform
