// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimTray.h"

namespace quenvary::platform::sim {

bool SimTray::Shell_NotifyIcon(std::uint32_t message, const NotifyIconData& data) {
    // The picture as the shell received it, before the caller may destroy the icon.
    const QImage picture = (data.uFlags & NIF_ICON) ? area.IconPicture(data.hIcon) : QImage();
    const bool accepted = area.Apply(message, data);
    calls.push_back({message, data, picture, accepted});
    return accepted;
}

} // namespace quenvary::platform::sim
