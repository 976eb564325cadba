// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own icon, for the window, the tray and the desktop.
#include <QIcon>
#include <QString>

namespace quenvary::app {

// The icon from one picture file per size, the file name given by pattern with the size in
// pixels for %1. A picture is decoded when a size is asked for and not kept: the window system
// takes each size once, when the icon is set, while the icon itself stays in the application
// for the program's whole life.
QIcon ProgramIcon(const QString& pattern = QStringLiteral(":/icons/quenvary-%1.png"));

} // namespace quenvary::app
