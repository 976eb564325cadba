// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"
#include "platform/PlatformChoice.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/HostTray.h"
#include "platform/host/HostWindows.h"
#include "platform/sim/SimPlatform.h"

#include <stdexcept>

namespace quenvary::platform {

namespace {

// The sim machine's window calls, with the host's termination signals: a person running the
// real program on the sim machine can end it as any other program.
class InteractiveSimWindows final : public WindowApi {
public:
    explicit InteractiveSimWindows(WindowApi& sim) : sim_(sim) {}
    void SetWindowNotTopMost(QWidget& window) override { sim_.SetWindowNotTopMost(window); }
    void ExitProcess(int exitCode) override { sim_.ExitProcess(exitCode); }
    bool HasExited() const override { return sim_.HasExited(); }
    bool EmptyClipboard() override { return sim_.EmptyClipboard(); }
    void OnTerminationRequest(std::function<void()> handler) override {
        host_.OnTerminationRequest(std::move(handler));
    }

private:
    WindowApi& sim_;
    host::HostWindows host_;
};

// The sim machine shows its message boxes and its notification-area icons to a person running
// the real program.
class InteractiveSim final : public Platform {
public:
    explicit InteractiveSim(std::unique_ptr<SimPlatform> sim)
        : sim_(std::move(sim)), windows_(sim_->windows()) {
        sim_->SetInteractive(&dialogs_);
    }
    MemoryApi& memory() override { return sim_->memory(); }
    ProcessApi& processes() override { return sim_->processes(); }
    ProcessFiguresApi& processFigures() override { return sim_->processFigures(); }
    SystemApi& system() override { return sim_->system(); }
    RegistryApi& registry() override { return sim_->registry(); }
    FileApi& files() override { return sim_->files(); }
    RunHistoryApi& runHistory() override { return sim_->runHistory(); }
    ClockApi& clock() override { return sim_->clock(); }
    ShellApi& shell() override { return sim_->shell(); }
    DialogApi& dialogs() override { return sim_->dialogs(); }
    WindowApi& windows() override { return windows_; }
    HotKeyApi& hotKeys() override { return sim_->hotKeys(); }
    AutostartApi& autostart() override { return sim_->autostart(); }
    TrayApi& tray() override { return tray_; }

private:
    QtDialogs dialogs_;
    host::HostTray tray_;
    std::unique_ptr<SimPlatform> sim_;
    InteractiveSimWindows windows_;
};
} // namespace

std::unique_ptr<Platform> CreatePlatformFromEnvironment() {
    const PlatformChoice choice = PlatformChoiceFromEnvironment();
    if (!choice.sim)
        return std::make_unique<HostPlatform>();
    return std::make_unique<InteractiveSim>(SimPlatform::FromFixtureFile(choice.fixture, choice.registryDir));
}

} // namespace quenvary::platform
