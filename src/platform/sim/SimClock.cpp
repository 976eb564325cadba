// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimClock.h"

#include <QCoreApplication>

namespace quenvary::platform::sim {

void SimClock::PumpMessages() {
    ++pumpCount;
    ++machine_.tickCount;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace quenvary::platform::sim
