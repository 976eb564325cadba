// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/sim/SimMachine.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quenvary::platform::sim {

// The processor counters of the machine: each query takes its next reading from the machine's
// lists (SimCounterReadings) and is recorded with what it gave.
class SimCounters {
public:
    explicit SimCounters(SimMachine& machine) : machine_(machine) {}
    std::optional<std::uint32_t> ProcessorCount();
    std::optional<std::uint64_t> SystemTime();
    std::optional<std::uint64_t> IdleTime();

    std::vector<RecordedCounterQuery> queries;

private:
    SimMachine& machine_;
};

} // namespace quenvary::platform::sim
