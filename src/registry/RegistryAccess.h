// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/DialogApi.h"
#include "platform/FileApi.h"
#include "platform/RegistryApi.h"
#include "platform/Types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace quenvary::registry {

using platform::HKEY;

// Every read, write and delete of a registry value goes through here. Each operation opens and
// closes its own key and reports failure only by its result; the one message they show is
// SplitRegPath's "Incorrect Format:". Two things are kept between calls, because the window
// calls these on its own thread while another process may hold the store:
// - the values of the keys named by KeepInMemory, read from the store once and then from
//   memory, and kept current by every write made here;
// - writes the store refused as busy, kept (the newest of each value) until RetryUnsavedWrites
//   or a later successful write puts them in the store.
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
    // The exact name of a root such as "HKEY_LOCAL_MACHINE"; empty for a handle that is not one.
    static std::string NameOfRoot(HKEY root);

    // Splits "HKEY_...\rest" into the root and the rest (path becomes the rest). A path that does
    // not begin with "HKEY_" or ends with "\" shows "Incorrect Format:" and gives root 0 with
    // path unchanged.
    void SplitRegPath(std::string& path, HKEY& root);

    // "HKCU", "HKLM", "HKU", "HKCR" in any case give their roots; an existing file gives
    // kIniFile; anything else 0.
    HKEY RootKeyFromAbbreviation(const std::string& text);

    // The values of this key are read from the store the first time only; later reads come
    // from memory. A read the store refused as busy is not kept: it reads as failed, without
    // asking the store again, until the store has been found free.
    void KeepInMemory(HKEY root, const std::string& subKey);

    // Writes (and deletes) the store refused because another process held it.
    bool HasUnsavedWrites() const { return !unsaved_.empty(); }
    // Tries them again, oldest first, stopping at the first the store still refuses. True when
    // none is left.
    bool RetryUnsavedWrites();
    // Told true when the first write is kept unsaved, false once all have been written.
    void OnUnsavedWritesChanged(std::function<void(bool unsaved)> listener);

private:
    enum class Change { String, Dword, Delete };
    // A refused change; the newest one of a value replaces an older one.
    struct Unsaved {
        Change change;
        HKEY root;
        std::string subKey;
        std::string valueName;
        std::string text;     // String
        std::uint32_t number; // Dword
    };
    // A read as ReadRegString gives it: nothing in text for a kind that leaves text unchanged.
    struct Remembered {
        bool read = false;
        std::optional<std::string> text;
    };
    using ValueId = std::tuple<HKEY, std::string, std::string>;

    long ReadFromStore(HKEY root, const std::string& subKey, const std::string& valueName, Remembered& value);
    long WriteString(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& text);
    long WriteDword(HKEY root, const std::string& subKey, const std::string& valueName, std::uint32_t value);
    long DeleteValue(HKEY root, const std::string& subKey, const std::string& valueName);
    long Apply(const Unsaved& change);
    // After a change was tried: keeps it when the store was busy, else drops an older kept one
    // of the same value and, the store being free, writes the others.
    void Settle(const Unsaved& change, long code);
    void Remember(const Unsaved& change);
    bool Kept(HKEY root, const std::string& subKey) const;
    static ValueId IdOf(HKEY root, const std::string& subKey, const std::string& valueName);
    void SetUnsaved(std::vector<Unsaved> unsaved);

    platform::RegistryApi& registry_;
    platform::DialogApi& dialogs_;
    platform::FileApi& files_;
    std::string applicationTitle_;
    std::vector<std::pair<HKEY, std::string>> keptKeys_;
    std::map<ValueId, Remembered> remembered_;
    std::vector<Unsaved> unsaved_;
    // When the store last refused a read of a kept value as busy; cleared once it is found free.
    std::optional<std::chrono::steady_clock::time_point> busySince_;
    bool retrying_ = false;
    std::function<void(bool)> unsavedListener_;
};

} // namespace quenvary::registry
