// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ClockApi.h"
#include "platform/sim/SimMachine.h"

namespace quenvary::platform::sim {

// The machine's clock: it stands still but for the pumps, each of which lets one millisecond pass.
class SimClock final : public ClockApi {
public:
    explicit SimClock(SimMachine& machine) : machine_(machine) {}
    // Lets a millisecond pass, and runs the window's waiting events when it has handed its pump.
    void PumpMessages() override;
    void SetEventPump(EventPump pump) { pump_ = std::move(pump); }
    std::uint32_t GetTickCount() override { return machine_.tickCount; }
    // Lets the time pass on the machine's clock at once.
    void Sleep(std::uint32_t milliseconds) override { machine_.tickCount += milliseconds; }

    int pumpCount = 0;

private:
    SimMachine& machine_;
    EventPump pump_;
};

} // namespace quenvary::platform::sim
