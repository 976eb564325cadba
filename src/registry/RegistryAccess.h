#pragma once
#include "platform/DialogApi.h"
#include "platform/FileApi.h"
#include "platform/RegistryApi.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>

namespace quenvary::registry {

using platform::HKEY;

// Every read, write and delete of a registry value goes through here. The operations keep no
// state between calls: each opens and closes its own key, and reports failure only by its
// result. The one message they show is SplitRegPath's "Incorrect Format:".
class RegistryAccess {
public:
    // A RootKeyFromAbbreviation result meaning "the text names an INI file".
    static constexpr HKEY kIniFile = 1;
    // fDeleteValue's result when the first argument is neither a root nor an existing file.
    static constexpr std::int32_t kUnknownRoot = 99;

    RegistryAccess(platform::RegistryApi& registry, platform::DialogApi& dialogs, platform::FileApi& files,
                   std::string applicationTitle);

    // Text of a REG_SZ value, or a REG_DWORD as decimal text; any other kind leaves text as it
    // was. False with text emptied when the key cannot be opened with read and write rights
    // or the value is missing or longer than 1024 bytes.
    bool ReadRegString(HKEY root, const std::string& subKey, const std::string& valueName, std::string& text);

    // Sets a REG_SZ value (with its terminating NUL), creating the key when it is missing.
    bool WriteRegString(HKEY root, const std::string& subKey, const std::string& valueName,
                        const std::string& text);

    // Sets a REG_DWORD under a full path such as "HKEY_LOCAL_MACHINE\SYSTEM\...". Never
    // creates a key; says nothing about the outcome.
    void WriteRegDword(const std::string& fullPath, const std::string& valueName, std::uint32_t value);

    // Deletes a value (root abbreviation such as "HKCU") or empties an INI entry (path of an
    // existing file, section, key). 0 when deleted or not there, 99 for an unknown first
    // argument, else the system's error code.
    std::int32_t fDeleteValue(const std::string& rootOrIniFile, const std::string& subKeyOrSection,
                              const std::string& valueName);

    // Root handle of an exact root name such as "HKEY_LOCAL_MACHINE", or 0.
    static HKEY RootKeyFromName(const std::string& name);

    // Splits "HKEY_...\rest" into the root and the rest (path becomes the rest). A path that does
    // not begin with "HKEY_" or ends with "\" shows "Incorrect Format:" and gives root 0 with
    // path unchanged.
    void SplitRegPath(std::string& path, HKEY& root);

    // "HKCU", "HKLM", "HKU", "HKCR" in any case give their roots; an existing file gives
    // kIniFile; anything else 0.
    HKEY RootKeyFromAbbreviation(const std::string& text);

private:
    platform::RegistryApi& registry_;
    platform::DialogApi& dialogs_;
    platform::FileApi& files_;
    std::string applicationTitle_;
};

} // namespace quenvary::registry
