// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LongWork.h"

namespace quenvary::app {

void LongWork::Start(std::function<void()> work) {
    if (!work)
        return;
    if (!insideTick()) {
        work();
        return;
    }
    RunQueued(std::move(work));
}

void LongWork::RunQueued(std::function<void()> work) {
    // A tick's own message pump may deliver the queued call while the tick still runs; it is then
    // queued once more, and Qt delivers it at a later turn, not within the same pump.
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)]() mutable {
            if (insideTick())
                RunQueued(std::move(work));
            else
                work();
        },
        Qt::QueuedConnection);
}

std::function<void()> LongWork::Later(std::function<void()> work) {
    return [this, work = std::move(work)] { Start(work); };
}

} // namespace quenvary::app
