// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quenvary::platform {

// The registry calls, with Windows' return codes (0 success, 2 not found, 5 access denied,
// 234 more data).
class RegistryApi {
public:
    virtual ~RegistryApi() = default;
    virtual long RegOpenKeyEx(HKEY root, const std::string& subKey, std::uint32_t samDesired, HKEY& result) = 0;
    // Opens the key, creating every missing key on the way.
    virtual long RegCreateKeyEx(HKEY root, const std::string& subKey, std::uint32_t options,
                                std::uint32_t samDesired, HKEY& result) = 0;
    // capacity is the caller's buffer size in bytes. On ERROR_MORE_DATA size holds the needed
    // size and data is left empty.
    virtual long RegQueryValueEx(HKEY key, const std::string& valueName, std::uint32_t& type,
                                 std::vector<std::uint8_t>& data, std::uint32_t capacity,
                                 std::uint32_t& size) = 0;
    virtual long RegSetValueEx(HKEY key, const std::string& valueName, std::uint32_t type,
                               const std::vector<std::uint8_t>& data) = 0;
    virtual long RegDeleteValue(HKEY key, const std::string& valueName) = 0;
    virtual long RegCloseKey(HKEY key) = 0;
};

} // namespace quenvary::platform
