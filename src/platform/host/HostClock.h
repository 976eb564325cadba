// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ClockApi.h"

namespace quenvary::platform::host {

class HostClock final : public ClockApi {
public:
    // Runs waiting events (Qt Core's, the window's too when there is one); does nothing before
    // the application exists.
    void PumpMessages() override;
    // Milliseconds of the monotonic clock, cut to 32 bits.
    std::uint32_t GetTickCount() override;
};

} // namespace quenvary::platform::host
