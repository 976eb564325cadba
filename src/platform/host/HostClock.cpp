// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostClock.h"

#include <ctime>

namespace quenvary::platform::host {

void HostClock::PumpMessages() {
    if (pump_)
        pump_();
}

std::uint32_t HostClock::GetTickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    // Keeps the low 32 bits, so the count starts again from 0 after about 49.7 days; shorter
    // unsigned 32-bit differences stay right across that point.
    return static_cast<std::uint32_t>(milliseconds);
}

} // namespace quenvary::platform::host
