// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small NT machine for the sampling tests; each case scripts the readings it needs.
#include "platform/sim/SimPlatform.h"

#include <memory>
#include <string>

namespace monitortest {

inline std::unique_ptr<quenvary::platform::SimPlatform> Machine(const std::string& extra = {}) {
    return quenvary::platform::SimPlatform::FromJson(
        R"({"version": {"majorVersion": 5, "minorVersion": 1, "buildNumber": 2600, "platformId": 2},
            "memory": {"totalPhys": 1073741824, "availPhys": 268435456,
                       "totalPageFile": 1073741824, "availPageFile": 536870912,
                       "totalVirtual": 2147352576, "availVirtual": 2013265920},
            "drives": {"C": {"totalBytes": 1000, "totalFreeBytes": 400, "freeBytesAvailable": 300}},
            "processes": [])" +
        (extra.empty() ? std::string() : ", " + extra) + "}");
}

} // namespace monitortest
