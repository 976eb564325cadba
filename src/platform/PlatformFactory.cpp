// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/HostTray.h"
#include "platform/host/HostWindows.h"
#include "platform/sim/SimPlatform.h"

#include <cstdlib>
#include <stdexcept>

namespace quenvary::platform {

namespace {
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The sim machine's window calls, with the host's termination signals: a person running the
// real program on the sim machine can end it as any other program.
class InteractiveSimWindows final : public WindowApi {
public:
    explicit InteractiveSimWindows(WindowApi& sim) : sim_(sim) {}
    void SetWindowNotTopMost(QWidget& window) override { sim_.SetWindowNotTopMost(window); }
    void PumpMessages() override { sim_.PumpMessages(); }
    void ExitProcess(int exitCode) override { sim_.ExitProcess(exitCode); }
    bool HasExited() const override { return sim_.HasExited(); }
    std::uint32_t GetTickCount() override { return sim_.GetTickCount(); }
    void Sleep(std::uint32_t milliseconds) override { sim_.Sleep(milliseconds); }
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
    SystemApi& system() override { return sim_->system(); }
    RegistryApi& registry() override { return sim_->registry(); }
    FileApi& files() override { return sim_->files(); }
    ShellApi& shell() override { return sim_->shell(); }
    DialogApi& dialogs() override { return sim_->dialogs(); }
    WindowApi& windows() override { return windows_; }
    HotKeyApi& hotKeys() override { return sim_->hotKeys(); }
    AutostartApi& autostart() override { return sim_->autostart(); }
    TrayApi& tray() override { return tray_; }
    RunHistoryApi& runHistory() override { return sim_->runHistory(); }

private:
    QtDialogs dialogs_;
    host::HostTray tray_;
    std::unique_ptr<SimPlatform> sim_;
    InteractiveSimWindows windows_;
};
} // namespace

std::unique_ptr<Platform> CreatePlatformFromEnvironment() {
    const std::string kind = Env("QUENVARY_PLATFORM");
    if (kind.empty() || kind == "host")
        return std::make_unique<HostPlatform>();
    if (kind == "sim") {
        const std::string fixture = Env("QUENVARY_SIM_FIXTURE");
        if (fixture.empty())
            throw std::runtime_error(
                "QUENVARY_PLATFORM=sim needs QUENVARY_SIM_FIXTURE to name a fixture file");
        // The sim machine keeps its registry in memory unless a folder is named for it.
        return std::make_unique<InteractiveSim>(
            SimPlatform::FromFixtureFile(fixture, Env("QUENVARY_REGISTRY_DIR")));
    }
    throw std::runtime_error("QUENVARY_PLATFORM must be \"host\" or \"sim\", not \"" + kind + "\"");
}

} // namespace quenvary::platform
