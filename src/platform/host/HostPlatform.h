// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Platform.h"

#include <memory>
#include <string>

namespace quenvary::platform {

class QtDialogs;

// The real Linux machine with a window: the headless machine (HostCorePlatform) and the
// desktop's handlers, icons, dialogs, hot keys and notification area.
class HostPlatform final : public Platform {
public:
    // registryDir empty: ${QUENVARY_REGISTRY_DIR:-$XDG_DATA_HOME/quenvary/registry}.
    explicit HostPlatform(const std::string& registryDir = {});
    ~HostPlatform() override;

    MemoryApi& memory() override;
    ProcessApi& processes() override;
    ProcessFiguresApi& processFigures() override;
    SystemApi& system() override;
    RegistryApi& registry() override;
    FileApi& files() override;
    RunHistoryApi& runHistory() override;
    ClockApi& clock() override;
    ShellApi& shell() override;
    DialogApi& dialogs() override;
    WindowApi& windows() override;
    HotKeyApi& hotKeys() override;
    AutostartApi& autostart() override;
    TrayApi& tray() override;

    // The folder of the registry store that the environment chooses (HostCorePlatform's).
    static std::string DefaultRegistryDirectory();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Real modal message boxes (the host's, and the sim machine's when a person runs it).
class QtDialogs final : public DialogApi {
public:
    MessageBoxResult MessageBox(const std::string& text, const std::string& title, MessageBoxButtons buttons,
                                MessageBoxIcon icon) override;
    // QFileDialog; empty without a window system.
    std::string GetSaveFileName(const std::string& filter) override;
};

} // namespace quenvary::platform
