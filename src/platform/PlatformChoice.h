// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace quenvary::platform {

// The machine the environment chooses, read once for the window and quenvaryctl alike.
struct PlatformChoice {
    bool sim = false;        // QUENVARY_PLATFORM=sim; else the host
    std::string fixture;     // QUENVARY_SIM_FIXTURE, for the sim machine
    std::string registryDir; // QUENVARY_REGISTRY_DIR: the sim machine keeps its registry in memory without one
};

// Throws std::runtime_error with a readable message for an unknown platform name or a sim
// machine without a fixture.
PlatformChoice PlatformChoiceFromEnvironment();

} // namespace quenvary::platform
