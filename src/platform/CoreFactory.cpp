// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CorePlatform.h"
#include "platform/PlatformChoice.h"
#include "platform/host/HostCorePlatform.h"
#include "platform/sim/SimCorePlatform.h"

#include <cstdlib>
#include <stdexcept>

namespace quenvary::platform {

namespace {
// Chooses the core's platform from environment variables: the settings are read and checked first,
// and only then is the host or the simulated machine built, so a bad setting throws before either
// exists.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable, which std::string cannot be built from; unset and
    // empty therefore read alike.
    return value ? std::string(value) : std::string();
}
} // namespace

PlatformChoice PlatformChoiceFromEnvironment() {
    const std::string kind = Env("QUENVARY_PLATFORM");
    if (kind.empty() || kind == "host")
        return {};
    if (kind == "sim") {
        PlatformChoice choice{true, Env("QUENVARY_SIM_FIXTURE"), Env("QUENVARY_REGISTRY_DIR")};
        // Only the fixture is required; an empty registry directory is passed on as it is.
        if (choice.fixture.empty())
            throw std::runtime_error(
                "QUENVARY_PLATFORM=sim needs QUENVARY_SIM_FIXTURE to name a fixture file");
        return choice;
    }
    // The match is exact, so "Sim" or "HOST" ends here too.
    throw std::runtime_error("QUENVARY_PLATFORM must be \"host\" or \"sim\", not \"" + kind + "\"");
}

std::unique_ptr<CorePlatform> CreateCorePlatformFromEnvironment() {
    const PlatformChoice choice = PlatformChoiceFromEnvironment();
    if (!choice.sim)
        return std::make_unique<HostCorePlatform>(std::string(),
                                                  HostCorePlatform::StoreCheck::BeforeFirstUse);
    return SimCorePlatform::FromFixtureFile(choice.fixture, choice.registryDir);
}

} // namespace quenvary::platform
