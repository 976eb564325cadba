// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QTimer>

namespace quenvary::controls {

// A press from an accessibility client, taken at the next turn of the event loop as the
// toolkit's own buttons take it: a click may ask a question, and the client's call must not
// wait for the answer. A control disabled by then takes nothing.
template <class Control> void PressAtNextTurn(Control* control) {
    QTimer::singleShot(0, control, [control] {
        if (control->isEnabled())
            control->click();
    });
}

} // namespace quenvary::controls
