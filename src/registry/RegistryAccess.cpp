#include "registry/RegistryAccess.h"

#include "support/Numbers.h"

#include <algorithm>
#include <vector>

namespace quenvary::registry {

using namespace quenvary::platform;

namespace {

// Read and write rights: read, set value, create sub-key, enumerate, notify, create link.
constexpr std::uint32_t kReadWriteAccess = 0x2003F;
constexpr std::uint32_t kReadBufferSize = 1024;

struct RootName {
    const char* name;
    HKEY root;
};

constexpr RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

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
    std::uint32_t number = 0;
    const std::size_t count = std::min<std::size_t>(bytes.size(), 4);
    for (std::size_t i = count; i > 0; --i)
        number = (number << 8) | bytes[i - 1];
    return number;
}

} // namespace

RegistryAccess::RegistryAccess(RegistryApi& registry, DialogApi& dialogs, FileApi& files,
                               std::string applicationTitle)
    : registry_(registry), dialogs_(dialogs), files_(files), applicationTitle_(std::move(applicationTitle)) {}

bool RegistryAccess::ReadRegString(HKEY root, const std::string& subKey, const std::string& valueName,
                                   std::string& text) {
    HKEY key = 0;
    if (registry_.RegOpenKeyEx(root, subKey, kReadWriteAccess, key) != ERROR_SUCCESS) {
        text.clear();
        return false;
    }
    std::uint32_t type = REG_NONE;
    std::uint32_t size = kReadBufferSize;
    std::vector<std::uint8_t> buffer;
    if (registry_.RegQueryValueEx(key, valueName, type, buffer, kReadBufferSize, size) != ERROR_SUCCESS) {
        text.clear();
        registry_.RegCloseKey(key);
        return false;
    }
    // The size reported comes from the store: never trust it past the buffer or the bytes given.
    const std::size_t length = std::min<std::size_t>({size, kReadBufferSize, buffer.size()});
    buffer.resize(length);
    // Values stored with or without a terminating NUL read the same.
    if (!buffer.empty() && buffer.back() == 0)
        buffer.pop_back();

    if (type == REG_SZ)
        text.assign(buffer.begin(), buffer.end());
    else if (type == REG_DWORD)
        text = support::DecimalText(DwordOf(buffer));
    registry_.RegCloseKey(key);
    return true;
}

bool RegistryAccess::WriteRegString(HKEY root, const std::string& subKey, const std::string& valueName,
                                    const std::string& text) {
    HKEY key = 0;
    if (registry_.RegCreateKeyEx(root, subKey, REG_OPTION_NON_VOLATILE, kReadWriteAccess, key) !=
        ERROR_SUCCESS)
        return false;
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    const bool set = registry_.RegSetValueEx(key, valueName, REG_SZ, data) == ERROR_SUCCESS;
    registry_.RegCloseKey(key);
    return set;
}

void RegistryAccess::WriteRegDword(const std::string& fullPath, const std::string& valueName,
                                   std::uint32_t value) {
    std::string subKey = fullPath;
    HKEY root = 0;
    SplitRegPath(subKey, root);
    if (root == 0)
        return;
    HKEY key = 0;
    if (registry_.RegOpenKeyEx(root, subKey, KEY_WRITE, key) != ERROR_SUCCESS)
        return;
    const std::vector<std::uint8_t> data = {
        static_cast<std::uint8_t>(value),
        static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 24),
    };
    registry_.RegSetValueEx(key, valueName, REG_DWORD, data);
    registry_.RegCloseKey(key);
}

std::int32_t RegistryAccess::fDeleteValue(const std::string& rootOrIniFile,
                                          const std::string& subKeyOrSection, const std::string& valueName) {
    const HKEY root = RootKeyFromAbbreviation(rootOrIniFile);
    if (root == 0)
        return kUnknownRoot;
    if (root == kIniFile) {
        // The entry stays, with an empty value.
        files_.WritePrivateProfileString(subKeyOrSection, valueName, "", rootOrIniFile);
        return 0;
    }
    HKEY key = 0;
    long code = registry_.RegOpenKeyEx(root, subKeyOrSection, KEY_SET_VALUE, key);
    if (code == ERROR_SUCCESS) {
        code = registry_.RegDeleteValue(key, valueName);
        registry_.RegCloseKey(key);
    }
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

void RegistryAccess::SplitRegPath(std::string& path, HKEY& root) {
    const bool beginsWithRoot = path.rfind("HKEY_", 0) == 0;
    const bool endsWithBackslash = !path.empty() && path.back() == '\\';
    if (!beginsWithRoot || endsWithBackslash) {
        dialogs_.MessageBox("Incorrect Format:\n\n" + path, applicationTitle_, MessageBoxButtons::Ok,
                            MessageBoxIcon::None);
        root = 0;
        return;
    }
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
    return files_.FileExists(text) ? kIniFile : 0;
}

} // namespace quenvary::registry
