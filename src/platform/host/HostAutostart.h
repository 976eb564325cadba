// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/AutostartApi.h"

#include <optional>
#include <string>

namespace quenvary::platform::host {

// Start at log-in through the desktop's autostart folder (XDG):
// $XDG_CONFIG_HOME/autostart/quenvary.desktop, ~/.config/autostart when XDG_CONFIG_HOME is unset
// or not absolute. The folder is looked up at each call.
class HostAutostart final : public AutostartApi {
public:
    // executablePath empty: the running program (/proc/self/exe).
    explicit HostAutostart(std::string executablePath = {});

    std::string ExecutableName() override;
    // Writes the entry atomically: a new file beside the old one, renamed over it.
    bool EnableAutostart(const std::string& argument) override;
    bool DisableAutostart() override;

    // The entry's path; empty when there is no home folder to put it in.
    static std::string EntryPath();
    // The entry's text, with the executable and argument quoted as the desktop-entry format
    // asks; nothing when a path cannot be written there (not UTF-8, or control characters).
    static std::optional<std::string> DesktopEntryText(const std::string& executablePath,
                                                       const std::string& argument);
    // The command the entry starts: an installed program lives in <prefix>/lib/quenvary and is
    // started as <prefix>/bin/quenvary, the link to it on the PATH; any other is started as it is.
    static std::string CommandFor(const std::string& executablePath);

private:
    std::string ExecutablePath() const;
    std::string executablePath_;
};

} // namespace quenvary::platform::host
