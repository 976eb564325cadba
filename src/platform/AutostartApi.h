// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace quenvary::platform {

// Starting the program when the user logs in, beside the Run values of the registry.
class AutostartApi {
public:
    virtual ~AutostartApi() = default;
    // File name of the program's executable inside ApplicationFolder(): "quenmon.exe" on
    // Windows, the real executable's name on the Linux host.
    virtual std::string ExecutableName() = 0;
    // Makes the desktop start the program with this one command-line argument at log-in.
    // On Windows the Run values are the whole entry and this does nothing. False when the entry
    // cannot be written; an old entry is then left as it was.
    virtual bool EnableAutostart(const std::string& argument) = 0;
    // Removes the desktop's entry; true when it is gone or was never there.
    virtual bool DisableAutostart() = 0;
};

} // namespace quenvary::platform
