// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small machines for the sim tests: only what a case needs, beside the required figures.
#include "platform/sim/SimPlatform.h"

#include <cstdint>
#include <memory>
#include <string>

namespace simtest {

// A fixture whose processes are the given JSON list items, with further top-level fields.
inline std::string MachineJson(const std::string& processes, const std::string& extra = {}) {
    return R"({"memory": {"totalPhys": 1048576, "availPhys": 524288}, "processes": [)" + processes + "]" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// count plain processes with identifiers 4, 8, 12 ...
inline std::string Processes(int count) {
    std::string list;
    for (int i = 1; i <= count; ++i)
        list += (i > 1 ? ", " : "") + std::string(R"({"pid": )") + std::to_string(4 * i) +
                R"(, "exeName": "p)" + std::to_string(i) + R"(.exe"})";
    return list;
}

inline std::unique_ptr<quenvary::platform::SimPlatform> Machine(const std::string& processes,
                                                                const std::string& extra = {}) {
    return quenvary::platform::SimPlatform::FromJson(MachineJson(processes, extra));
}

} // namespace simtest
