#include "platform/Platform.h"
#include "platform/host/HostPlatform.h"
#include "platform/sim/SimPlatform.h"

#include <cstdlib>
#include <stdexcept>

namespace quenvary::platform {

namespace {
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The sim machine shows its message boxes to a person running the real program.
class InteractiveSim final : public Platform {
public:
    explicit InteractiveSim(std::unique_ptr<SimPlatform> sim) : sim_(std::move(sim)) {
        sim_->SetInteractive(&dialogs_);
    }
    MemoryApi& memory() override { return sim_->memory(); }
    ProcessApi& processes() override { return sim_->processes(); }
    SystemApi& system() override { return sim_->system(); }
    RegistryApi& registry() override { return sim_->registry(); }
    FileApi& files() override { return sim_->files(); }
    ShellApi& shell() override { return sim_->shell(); }
    DialogApi& dialogs() override { return sim_->dialogs(); }
    WindowApi& windows() override { return sim_->windows(); }

private:
    QtDialogs dialogs_;
    std::unique_ptr<SimPlatform> sim_;
};
} // namespace

std::unique_ptr<Platform> CreatePlatformFromEnvironment() {
    const std::string kind = Env("QUENVARY_PLATFORM");
    if (kind.empty() || kind == "host")
        return std::make_unique<HostPlatform>();
    if (kind == "sim") {
        const std::string fixture = Env("QUENVARY_SIM_FIXTURE");
        if (fixture.empty())
            throw std::runtime_error("QUENVARY_PLATFORM=sim needs QUENVARY_SIM_FIXTURE to name a fixture file");
        // The sim machine keeps its registry in memory unless a folder is named for it.
        return std::make_unique<InteractiveSim>(SimPlatform::FromFixtureFile(fixture, Env("QUENVARY_REGISTRY_DIR")));
    }
    throw std::runtime_error("QUENVARY_PLATFORM must be \"host\" or \"sim\", not \"" + kind + "\"");
}

} // namespace quenvary::platform
