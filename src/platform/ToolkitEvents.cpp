// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ToolkitEvents.h"

#include <QCoreApplication>
#include <QThread>

namespace quenvary::platform {

void RunToolkitEvents() {
    const QCoreApplication* app = QCoreApplication::instance();
    // The null test must come first because app->thread() dereferences app; a caller on another
    // thread returns at once, having run nothing.
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

} // namespace quenvary::platform
