// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/AutostartApi.h"

namespace quenvary::platform::sim {

// On Windows the Run values are the whole start-with-the-system entry: nothing more to do.
class SimAutostart final : public AutostartApi {
public:
    std::string ExecutableName() override { return "quenmon.exe"; }
    bool EnableAutostart(const std::string&) override { return true; }
    bool DisableAutostart() override { return true; }
};

} // namespace quenvary::platform::sim
