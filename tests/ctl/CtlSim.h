// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A subcommand run on the sim machine of tests/fixtures/ctl, with its streams as strings and
// terminals chosen by the test.
#include "ctl/CtlIo.h"
#include "platform/sim/SimPlatform.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quenvary::ctl::simrun {

inline std::string CtlFixture(const std::string& name = "machine.json") {
    return std::string(QUENVARY_FIXTURES_DIR) + "/ctl/" + name;
}

struct CtlRun {
    explicit CtlRun(bool terminal = false, std::string input = {})
        : in(std::move(input)), io{out, err, in, terminal, terminal, false} {}

    std::unique_ptr<platform::SimPlatform> sim = platform::SimPlatform::FromFixtureFile(CtlFixture());
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    CtlIo io;
};

// The pids the sim machine still runs.
inline std::vector<std::uint32_t> RunningIds(const platform::SimPlatform& sim) {
    std::vector<std::uint32_t> ids;
    for (const platform::SimProcess& p : sim.machine().processes)
        ids.push_back(p.pid);
    return ids;
}

} // namespace quenvary::ctl::simrun
