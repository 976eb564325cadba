// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ClockApi.h"

namespace quenvary::platform::host {

class HostClock final : public ClockApi {
public:
    // Runs the window's waiting events through the pump it was given; without one (no window)
    // there is nothing to run.
    void PumpMessages() override;
    void SetEventPump(EventPump pump) { pump_ = std::move(pump); }
    // Milliseconds of the monotonic clock, cut to 32 bits.
    std::uint32_t GetTickCount() override;

private:
    EventPump pump_;
};

} // namespace quenvary::platform::host
