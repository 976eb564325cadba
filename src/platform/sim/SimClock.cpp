// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimClock.h"

namespace quenvary::platform::sim {

// Counts the pump and advances the tick before the window's events run.
void SimClock::PumpMessages() {
    ++pumpCount;
    ++machine_.tickCount;
    if (pump_)
        pump_();
}

} // namespace quenvary::platform::sim
