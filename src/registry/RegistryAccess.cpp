// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/RegistryAccess.h"

#include "support/Numbers.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace quenvary::registry {

using namespace quenvary::platform;

namespace {

// Read and write rights: read, set value, create sub-key, enumerate, notify, create link.
constexpr std::uint32_t kReadWriteAccess = 0x2003F;
// The limit passed to the query and the cap on the length taken from its answer. It counts the
// terminating NUL, so a terminated string has room for 1023 bytes of text.
constexpr std::uint32_t kReadBufferSize = 1024;
// After the store refused a read of a kept value as busy, it is asked again only this much later
// (or once a write has found it free), so a held store costs one short wait now and then.
constexpr auto kBusyPause = std::chrono::seconds(2);

struct RootName {
    const char* name;
    HKEY root;
};

// Searched in both directions, by RootKeyFromName and NameOfRoot. Names are compared byte for
// byte, so "hkey_users" finds nothing.
constexpr RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// The names must be in capitals: RootKeyFromAbbreviation raises its argument to capitals before
// comparing, so an entry with a small letter would never match.
constexpr RootName kRootAbbreviations[] = {
    {"HKCU", HKEY_CURRENT_USER},
    {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKU", HKEY_USERS},
    {"HKCR", HKEY_CLASSES_ROOT},
};

// The stored bytes, last to first, read as one hexadecimal number. A REG_DWORD holds four
// bytes; a shorter one counts what it has, and only the first four of a longer one form the
// 32-bit number.
std::uint32_t DwordOf(const std::vector<std::uint8_t>& bytes) {
    // For 300 the store holds 2C 01 00 00. ReadFromStore has already dropped one trailing zero
    // byte, so 2C 01 00 arrives here; as the missing byte was the highest and zero, the result is
    // still 300.
    std::uint32_t number = 0;
    const std::size_t count = std::min<std::size_t>(bytes.size(), 4);
    for (std::size_t i = count; i > 0; --i)
        number = (number << 8) | bytes[i - 1];
    return number;
}

// A key's path as the store compares it: without regard to ASCII case, one trailing backslash
// accepted.
std::string KeyPathId(const std::string& subKey) {
    // "Software\Demo\" and "SOFTWARE\demo" both become "software\demo". Bytes outside A to Z,
    // including those of UTF-8 letters, pass unchanged.
    std::string id = subKey;
    if (!id.empty() && id.back() == '\\')
        id.pop_back();
    for (char& c : id)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return id;
}

} // namespace

// The three interfaces are held by reference, so they must outlive this object.
RegistryAccess::RegistryAccess(RegistryApi& registry, DialogApi& dialogs, FileApi& files,
                               std::string applicationTitle)
    : registry_(registry), dialogs_(dialogs), files_(files), applicationTitle_(std::move(applicationTitle)) {}

bool RegistryAccess::ReadRegString(HKEY root, const std::string& subKey, const std::string& valueName,
                                   std::string& text) {
    // A key not named by KeepInMemory is read from the store on each call and neither looks at nor
    // starts the busy pause.
    Remembered value;
    if (!Kept(root, subKey)) {
        ReadFromStore(root, subKey, valueName, value);
    } else {
        const ValueId id = IdOf(root, subKey, valueName);
        auto found = remembered_.find(id);
        if (found == remembered_.end()) {
            // Memory was searched first, so values already remembered are still served during the
            // pause. With a refusal at 0 s, a read of an unremembered value at 1.5 s fails at
            // once, and one at 2 s asks the store again.
            const bool paused = busySince_ && std::chrono::steady_clock::now() - *busySince_ < kBusyPause;
            if (paused || ReadFromStore(root, subKey, valueName, value) == ERROR_BUSY) {
                // Only a real refusal starts the clock. Restarting it on reads that fall within
                // the pause would let frequent reads postpone the next attempt without end.
                if (!paused)
                    busySince_ = std::chrono::steady_clock::now();
                text.clear();
                return false;
            }
            // Failures other than busy are remembered too, with read false. A missing value
            // therefore keeps reading as failed, without asking the store, until a change made
            // through this class replaces the entry.
            found = remembered_.emplace(id, value).first;
        }
        value = found->second;
    }
    if (!value.read) {
        text.clear();
        return false;
    }
    // Success with nothing in value.text means a kind other than REG_SZ and REG_DWORD: the
    // caller's text stays as it was, so a default put there beforehand survives.
    if (value.text)
        text = *value.text;
    return true;
}

long RegistryAccess::ReadFromStore(HKEY root, const std::string& subKey, const std::string& valueName,
                                   Remembered& value) {
    // Cleared first, so that each early return below leaves read false.
    value = {};
    HKEY key = 0;
    long code = registry_.RegOpenKeyEx(root, subKey, kReadWriteAccess, key);
    if (code != ERROR_SUCCESS)
        return code;
    std::uint32_t type = REG_NONE;
    std::uint32_t size = kReadBufferSize;
    std::vector<std::uint8_t> buffer;
    code = registry_.RegQueryValueEx(key, valueName, type, buffer, kReadBufferSize, size);
    if (code != ERROR_SUCCESS) {
        registry_.RegCloseKey(key);
        return code;
    }
    // The size reported comes from the store: never trust it past the buffer or the bytes given.
    const std::size_t length = std::min<std::size_t>({size, kReadBufferSize, buffer.size()});
    buffer.resize(length);
    // Values stored with or without a terminating NUL read the same.
    if (!buffer.empty() && buffer.back() == 0)
        buffer.pop_back();

    // Set whatever the kind; for one that is neither string nor number, text stays empty and
    // ReadRegString reports success without changing the caller's string.
    value.read = true;
    if (type == REG_SZ)
        value.text.emplace(buffer.begin(), buffer.end());
    else if (type == REG_DWORD)
        value.text = support::DecimalText(DwordOf(buffer));
    registry_.RegCloseKey(key);
    return ERROR_SUCCESS;
}

bool RegistryAccess::WriteRegString(HKEY root, const std::string& subKey, const std::string& valueName,
                                    const std::string& text) {
    // The result is that of this attempt only. When the store is busy the caller gets false, yet
    // Settle has queued the change and later reads of a kept key already give the new text.
    const Unsaved change{Change::String, root, subKey, valueName, text, 0};
    const long code = Apply(change);
    Settle(change, code);
    return code == ERROR_SUCCESS;
}

long RegistryAccess::WriteString(HKEY root, const std::string& subKey, const std::string& valueName,
                                 const std::string& text) {
    HKEY key = 0;
    long code = registry_.RegCreateKeyEx(root, subKey, REG_OPTION_NON_VOLATILE, kReadWriteAccess, key);
    if (code != ERROR_SUCCESS)
        return code;
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    code = registry_.RegSetValueEx(key, valueName, REG_SZ, data);
    registry_.RegCloseKey(key);
    return code;
}

void RegistryAccess::WriteRegDword(const std::string& fullPath, const std::string& valueName,
                                   std::uint32_t value) {
    std::string subKey = fullPath;
    HKEY root = 0;
    SplitRegPath(subKey, root);
    // Reached for a malformed path, for which SplitRegPath has shown its message, and for a
    // well-formed one with an unknown root name, which ends here silently.
    if (root == 0)
        return;
    const Unsaved change{Change::Dword, root, subKey, valueName, {}, value};
    Settle(change, Apply(change));
}

long RegistryAccess::WriteDword(HKEY root, const std::string& subKey, const std::string& valueName,
                                std::uint32_t value) {
    HKEY key = 0;
    long code = registry_.RegOpenKeyEx(root, subKey, KEY_WRITE, key);
    if (code != ERROR_SUCCESS)
        return code;
    // Lowest byte first, the order DwordOf reads back: 0x12345678 is stored as 78 56 34 12.
    const std::vector<std::uint8_t> data = {
        static_cast<std::uint8_t>(value),
        static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 24),
    };
    code = registry_.RegSetValueEx(key, valueName, REG_DWORD, data);
    registry_.RegCloseKey(key);
    return code;
}

long RegistryAccess::DeleteValue(HKEY root, const std::string& subKey, const std::string& valueName) {
    HKEY key = 0;
    long code = registry_.RegOpenKeyEx(root, subKey, KEY_SET_VALUE, key);
    if (code == ERROR_SUCCESS) {
        code = registry_.RegDeleteValue(key, valueName);
        registry_.RegCloseKey(key);
    }
    return code;
}

std::int32_t RegistryAccess::fDeleteValue(const std::string& rootOrIniFile,
                                          const std::string& subKeyOrSection, const std::string& valueName) {
    const HKEY root = RootKeyFromAbbreviation(rootOrIniFile);
    if (root == 0)
        return kUnknownRoot;
    // kIniFile is a marker and not a registry handle, so this case must be dealt with before root
    // goes into a change for the store.
    if (root == kIniFile) {
        // The entry stays, with an empty value.
        files_.WritePrivateProfileString(subKeyOrSection, valueName, "", rootOrIniFile);
        return 0;
    }
    const Unsaved change{Change::Delete, root, subKeyOrSection, valueName, {}, 0};
    const long code = Apply(change);
    Settle(change, code);
    // A value that was not there counts as deleted, as it does in Settle. A busy store gives its
    // error code here although the deletion is queued.
    if (code == ERROR_SUCCESS || code == ERROR_FILE_NOT_FOUND)
        return 0;
    return static_cast<std::int32_t>(code);
}

HKEY RegistryAccess::RootKeyFromName(const std::string& name) {
    for (const RootName& entry : kRootNames)
        if (name == entry.name)
            return entry.root;
    return 0;
}

std::string RegistryAccess::NameOfRoot(HKEY root) {
    for (const RootName& entry : kRootNames)
        if (root == entry.root)
            return entry.name;
    return {};
}

void RegistryAccess::SplitRegPath(std::string& path, HKEY& root) {
    const bool beginsWithRoot = path.rfind("HKEY_", 0) == 0;
    const bool endsWithBackslash = !path.empty() && path.back() == '\\';
    if (!beginsWithRoot || endsWithBackslash) {
        dialogs_.MessageBox("Incorrect Format:\n\n" + path, applicationTitle_, MessageBoxButtons::Ok,
                            MessageBoxIcon::None);
        root = 0;
        return;
    }
    // "HKEY_CURRENT_USER\Software\x" gives that root and "Software\x". A root name alone leaves
    // path empty, which stands for the root itself.
    const std::size_t slash = path.find('\\');
    if (slash == std::string::npos) {
        root = RootKeyFromName(path);
        path.clear();
        return;
    }
    root = RootKeyFromName(path.substr(0, slash));
    path = path.substr(slash + 1);
}

HKEY RegistryAccess::RootKeyFromAbbreviation(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const RootName& entry : kRootAbbreviations)
        if (upper == entry.name)
            return entry.root;
    // The file is looked for under the text as given, not the capitals, since file names may
    // depend on case. The abbreviations come first, so a file named "HKCU" is not reached this
    // way.
    return files_.FileExists(text) ? kIniFile : 0;
}

void RegistryAccess::KeepInMemory(HKEY root, const std::string& subKey) {
    if (!Kept(root, subKey))
        keptKeys_.emplace_back(root, KeyPathId(subKey));
}

bool RegistryAccess::Kept(HKEY root, const std::string& subKey) const {
    if (keptKeys_.empty())
        return false;
    const std::string id = KeyPathId(subKey);
    // Paths must match whole: keeping "Software\Demo" does not keep "Software\Demo\Sub", which
    // needs its own KeepInMemory call.
    return std::any_of(keptKeys_.begin(), keptKeys_.end(),
                       [&](const auto& kept) { return kept.first == root && kept.second == id; });
}

RegistryAccess::ValueId RegistryAccess::IdOf(HKEY root, const std::string& subKey, const std::string& valueName) {
    return {root, KeyPathId(subKey), KeyPathId(valueName)};
}

// Only talks to the store; memory and the queue are left to the callers, which is why both Settle
// and RetryUnsavedWrites can use it.
long RegistryAccess::Apply(const Unsaved& change) {
    switch (change.change) {
    case Change::String:
        return WriteString(change.root, change.subKey, change.valueName, change.text);
    case Change::Dword:
        return WriteDword(change.root, change.subKey, change.valueName, change.number);
    case Change::Delete:
        return DeleteValue(change.root, change.subKey, change.valueName);
    }
    return ERROR_INVALID_PARAMETER;
}

void RegistryAccess::Remember(const Unsaved& change) {
    if (!Kept(change.root, change.subKey))
        return;
    // The entry is made in the form a read would have given: a number as decimal text, so 300
    // becomes "300", and a deletion as a failed read.
    Remembered& value = remembered_[IdOf(change.root, change.subKey, change.valueName)];
    switch (change.change) {
    case Change::String:
        value = {true, change.text};
        break;
    case Change::Dword:
        value = {true, support::DecimalText(change.number)};
        break;
    case Change::Delete:
        value = {};
        break;
    }
}

void RegistryAccess::Settle(const Unsaved& change, long code) {
    const bool deleted = change.change == Change::Delete && code == ERROR_FILE_NOT_FOUND;
    // A busy refusal is remembered like a success, so that the program reads back what it wrote
    // while the change still waits.
    if (code == ERROR_SUCCESS || code == ERROR_BUSY || deleted)
        Remember(change);
    // The newest change of a value wins: an older one still kept is dropped, whatever became of
    // this one.
    const ValueId id = IdOf(change.root, change.subKey, change.valueName);
    // This must precede the retry below, or an older value would overwrite the newer one. With A=1
    // and B=2 waiting, a refused A=3 leaves B=2, A=3; a successful A=3 leaves B=2 alone.
    std::vector<Unsaved> unsaved;
    for (const Unsaved& kept : unsaved_)
        if (IdOf(kept.root, kept.subKey, kept.valueName) != id)
            unsaved.push_back(kept);
    if (code == ERROR_BUSY)
        unsaved.push_back(change);
    SetUnsaved(std::move(unsaved));
    if ((code == ERROR_SUCCESS || deleted) && !retrying_) {
        busySince_.reset();
        // The store took this one: it is free for those that waited.
        if (!unsaved_.empty())
            RetryUnsavedWrites();
    }
}

bool RegistryAccess::RetryUnsavedWrites() {
    retrying_ = true;
    std::vector<Unsaved> left;
    bool busy = false;
    for (const Unsaved& change : unsaved_) {
        // After the first refusal the rest are carried over untried, in order: if A is written and
        // B finds the store busy, B and C stay.
        if (busy) {
            left.push_back(change);
            continue;
        }
        // Apply and not Settle: memory was brought up to date when the change was queued, and
        // Settle would replace unsaved_ while this loop walks it.
        const long code = Apply(change);
        // A change the store refuses for good now (no right to write, say) is dropped, as the
        // same write would have been had the store been free when it was made.
        busy = code == ERROR_BUSY;
        if (busy)
            left.push_back(change);
    }
    retrying_ = false;
    if (!busy)
        busySince_.reset();
    SetUnsaved(std::move(left));
    // True says that nothing waits any more; changes dropped above count as gone too.
    return unsaved_.empty();
}

void RegistryAccess::SetUnsaved(std::vector<Unsaved> unsaved) {
    const bool before = !unsaved_.empty();
    unsaved_ = std::move(unsaved);
    const bool after = !unsaved_.empty();
    // Called only when the queue turns from empty to filled or back, and after unsaved_ is
    // replaced, so HasUnsavedWrites agrees with the argument. Going from 0 to 1 waiting tells
    // true, 1 to 3 nothing, 3 to 0 false.
    if (before != after && unsavedListener_)
        unsavedListener_(after);
}

void RegistryAccess::OnUnsavedWritesChanged(std::function<void(bool unsaved)> listener) {
    // Replaces any earlier listener and does not call the new one, even when writes are already
    // waiting; HasUnsavedWrites gives the state at that moment.
    unsavedListener_ = std::move(listener);
}

} // namespace quenvary::registry
