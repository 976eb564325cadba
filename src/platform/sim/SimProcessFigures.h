// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ProcessFiguresApi.h"
#include "platform/sim/SimMachine.h"

namespace quenvary::platform::sim {

// The figures the machine's processFigures script: a process the machine does not run has
// ended; one it runs without scripted memory is not readable, and without a scripted
// application belongs to none.
class SimProcessFigures final : public ProcessFiguresApi {
public:
    explicit SimProcessFigures(SimMachine& machine) : machine_(machine) {}

    ProcessMemory ReadProcessMemory(std::uint32_t processId) override;
    ProcessApplication ReadProcessApplication(std::uint32_t processId) override;

private:
    bool Runs(std::uint32_t processId) const;
    const SimFigures* FiguresOf(std::uint32_t processId) const;

    SimMachine& machine_;
};

} // namespace quenvary::platform::sim
