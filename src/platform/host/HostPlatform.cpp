// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostPlatform.h"

#include "platform/host/HostAutostart.h"
#include "platform/host/HostCorePlatform.h"
#include "platform/host/HostHotKeys.h"
#include "platform/host/HostShell.h"
#include "platform/host/HostSystem.h"
#include "platform/host/HostTray.h"
#include "platform/host/HostWindows.h"
#include "platform/ToolkitEvents.h"

namespace quenvary::platform {

// The headless machine, and the parts only a window needs on top of it.
struct HostPlatform::Impl {
    // The body runs before any accessor can hand out the core, so no caller meets it without its
    // desktop reader and event pump.
    explicit Impl(const std::string& registryDir) : core(registryDir) {
        core.hostSystem().SetDesktopReader(&host::PrimaryScreenRect);
        core.SetEventPump(&RunToolkitEvents);
    }

    // Must stay ahead of shell, whose initializer takes the stuck mounts from it. Members are
    // built in this order and destroyed in reverse, so the core also outlives the parts below.
    HostCorePlatform core;
    host::HostShell shell{{}, core.stuckMounts()};
    QtDialogs dialogs;
    host::HostWindows windows;
    host::HostHotKeys hotKeys;
    host::HostAutostart autostart;
    host::HostTray tray;
};

HostPlatform::HostPlatform(const std::string& registryDir) : impl_(std::make_unique<Impl>(registryDir)) {}
// Defined here, where Impl is complete, because the unique_ptr has to delete it.
HostPlatform::~HostPlatform() = default;

MemoryApi& HostPlatform::memory() {
    return impl_->core.memory();
}
ProcessApi& HostPlatform::processes() {
    return impl_->core.processes();
}
ProcessFiguresApi& HostPlatform::processFigures() {
    return impl_->core.processFigures();
}
SystemApi& HostPlatform::system() {
    return impl_->core.system();
}
RegistryApi& HostPlatform::registry() {
    return impl_->core.registry();
}
FileApi& HostPlatform::files() {
    return impl_->core.files();
}
RunHistoryApi& HostPlatform::runHistory() {
    return impl_->core.runHistory();
}
ClockApi& HostPlatform::clock() {
    return impl_->core.clock();
}
// From here on the accessors return Impl's own members rather than something the core supplies, so
// these references are valid only while the platform object lives.
ShellApi& HostPlatform::shell() {
    return impl_->shell;
}
DialogApi& HostPlatform::dialogs() {
    return impl_->dialogs;
}
WindowApi& HostPlatform::windows() {
    return impl_->windows;
}
HotKeyApi& HostPlatform::hotKeys() {
    return impl_->hotKeys;
}
AutostartApi& HostPlatform::autostart() {
    return impl_->autostart;
}
TrayApi& HostPlatform::tray() {
    return impl_->tray;
}

// Static, so the folder can be asked for without building a platform.
std::string HostPlatform::DefaultRegistryDirectory() {
    return HostCorePlatform::DefaultRegistryDirectory();
}

} // namespace quenvary::platform
