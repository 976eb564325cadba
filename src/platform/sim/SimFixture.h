// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/sim/SimMachine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quenvary::platform {

// One registry value the machine starts with, with its kind and exact bytes.
struct SimRegistryValue {
    HKEY root = 0;
    std::string subKey;
    std::string name;
    std::uint32_t type = REG_SZ;
    std::vector<std::uint8_t> data;
};

// A key the machine starts with; values may be empty (the key alone).
struct SimRegistryKey {
    HKEY root = 0;
    std::string subKey;
    std::vector<SimRegistryValue> values;
};

// A key the machine lacks, though a new registry store has it.
struct SimAbsentKey {
    HKEY root = 0;
    std::string subKey;
};

// Everything a fixture file describes.
struct SimFixture {
    SimMachine machine;
    std::vector<SimRegistryKey> registry;
    std::vector<SimAbsentKey> absentKeys;
    std::vector<HKEY> readOnlyHives;
};

// Reads a fixture's JSON text. sourceName (the file, usually) starts every error message.
// Throws std::runtime_error naming the source and the field at fault; never anything else.
SimFixture ParseSimFixture(const std::string& json, const std::string& sourceName);

// The root of a registry path's first part: "HKEY_LOCAL_MACHINE" or "HKLM" (any case); 0 otherwise.
HKEY SimRootKeyFromName(const std::string& name);

} // namespace quenvary::platform
