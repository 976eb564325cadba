// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CorePlatform.h"

#include <memory>
#include <string>

namespace quenvary::platform::host {
class HostSystem;
class StuckMounts;
} // namespace quenvary::platform::host

namespace quenvary::platform {

// The real Linux machine without a window: /proc, statvfs, os-release, the package database,
// and the registry store and the history of optimizations on disk.
class HostCorePlatform final : public CorePlatform {
public:
    // When the hive files already on disk are checked (a damaged one reported and replaced):
    // the window checks them as it starts; a command-line run only before its first use of the
    // store, so a command that never reads a setting opens no hive. The history of optimizations
    // is opened at its first use either way.
    enum class StoreCheck { AtStart, BeforeFirstUse };

    // registryDir empty: ${QUENVARY_REGISTRY_DIR:-$XDG_DATA_HOME/quenvary/registry}.
    explicit HostCorePlatform(const std::string& registryDir = {},
                              StoreCheck storeCheck = StoreCheck::AtStart);
    ~HostCorePlatform() override;

    MemoryApi& memory() override;
    ProcessApi& processes() override;
    ProcessFiguresApi& processFigures() override;
    SystemApi& system() override;
    RegistryApi& registry() override;
    FileApi& files() override;
    RunHistoryApi& runHistory() override;
    ClockApi& clock() override;

    // What the window's parts share with the core: the system facts (the window gives them the
    // screen), and the mounts whose file work is asleep.
    host::HostSystem& hostSystem();
    const std::shared_ptr<host::StuckMounts>& stuckMounts() const;
    // The window's events, run while the clock pumps and while ending processes is awaited.
    void SetEventPump(const EventPump& pump);

    // The folder of the registry store that the environment chooses; passedOver, when given,
    // gets the base folder passed over for being another user's (see host::BaseFolder).
    static std::string DefaultRegistryDirectory(std::string* passedOver = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quenvary::platform
