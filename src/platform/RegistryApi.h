// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenvary::platform {

// One change of a batch that is applied whole or not at all (an imported .reg file).
struct RegistryChange {
    enum class Kind { CreateKey, DeleteKeyTree, SetValue, DeleteValue };
    Kind kind = Kind::CreateKey;
    HKEY root = 0;
    std::string subKey;             // below the root, names joined with '\'
    std::string valueName;          // SetValue, DeleteValue; empty is the default value
    std::uint32_t type = REG_NONE;  // SetValue
    std::vector<std::uint8_t> data; // SetValue
};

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

    // The index-th sub-key's name or value of a key, in an order that stays the same while the
    // key is unchanged; 259 past the last. A backend that cannot list refuses with 120.
    virtual long RegEnumKeyEx(HKEY /*key*/, std::uint32_t /*index*/, std::string& name) {
        name.clear();
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    virtual long RegEnumValue(HKEY /*key*/, std::uint32_t /*index*/, std::string& name, std::uint32_t& type,
                              std::vector<std::uint8_t>& data) {
        name.clear();
        type = REG_NONE;
        data.clear();
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    // Applies every change, in order, or none of them. Deleting a key or value that is not there
    // is no error. On failure failedAt is the index of the change that failed, or the number of
    // changes when none did in particular (a busy store). changed is every root whose changes are
    // in the store: all the batch's roots on success and none on a failure, except where a root's
    // changes could not be written after another root's were (a full disk): those written are
    // listed, so what is said of the batch stays true. A backend without transactions refuses
    // every non-empty batch with 120.
    virtual long ApplyChanges(const std::vector<RegistryChange>& changes, std::size_t& failedAt,
                              std::vector<HKEY>& changed) {
        failedAt = changes.size();
        changed.clear();
        return changes.empty() ? ERROR_SUCCESS : ERROR_CALL_NOT_IMPLEMENTED;
    }
    long ApplyChanges(const std::vector<RegistryChange>& changes, std::size_t& failedAt) {
        std::vector<HKEY> changed;
        return ApplyChanges(changes, failedAt, changed);
    }
};

} // namespace quenvary::platform
