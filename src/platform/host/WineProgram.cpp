#include "platform/host/WineProgram.h"

#include "platform/host/FdFiles.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

constexpr std::size_t kMaxArguments = 8;
constexpr std::size_t kMaxNames = 128;
constexpr std::size_t kMaxFolderEntries = 65536;

// Calls each for every NUL-ended entry of block (a last entry without its NUL too) until it
// returns false.
template <class Each> void ForEachEntry(std::string_view block, Each each) {
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t end = std::min(block.find('\0', at), block.size());
        if (!each(block.substr(at, end - at)))
            return;
        at = end + 1;
    }
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::optional<std::string> RegularFile(const std::string& path) {
    auto result = RealPath(path);
    struct stat st {};
    if (!result || ::stat(result->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return result;
}

// The entry of folder called name, or failing that the first whose name differs only in ASCII
// case; nothing when there is neither.
std::optional<std::string> EntryOf(const std::string& folder, const std::string& name) {
    const std::string exact = folder + "/" + name;
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0)
        return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++seen > kMaxFolderEntries)
            break;
        if (EqualNoCase(entry->d_name, name)) {
            found = folder + "/" + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<std::string> InPrefix(const std::string& prefix, const WindowsPath& path) {
    std::string at = prefix + "/dosdevices/" + path.drive + ":";
    for (const std::string& name : path.names) {
        auto next = EntryOf(at, name);
        if (!next)
            return std::nullopt;
        at = std::move(*next);
        if (at.size() > PATH_MAX)
            return std::nullopt;
    }
    return RegularFile(at);
}

std::optional<std::string> HomeOf(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::array<char, 16384> buffer{};
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return std::nullopt;
    return std::string(found->pw_dir);
}

// A /proc file of the process, bounded; when it fills the bound, its last entry may be cut and
// is dropped.
std::optional<std::string> ReadEntries(int procFolder, const char* name, std::size_t limit) {
    auto text = ReadFileAt(procFolder, name, limit);
    if (text && text->size() >= limit)
        text->resize(text->rfind('\0') == std::string::npos ? 0 : text->rfind('\0') + 1);
    return text;
}

} // namespace

bool IsWineLoader(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name == "wine" || name == "wine64" || name == "wine-preloader" || name == "wine64-preloader";
}

std::optional<std::string> WineProgramArgument(std::string_view cmdline) {
    std::optional<std::string> program;
    std::size_t seen = 0;
    ForEachEntry(cmdline, [&](std::string_view argument) {
        if (++seen > kMaxArguments || argument.empty())
            return false;
        if (IsWineLoader(argument))
            return true;
        program = std::string(argument);
        return false;
    });
    return program;
}

std::optional<std::string> EnvironmentValue(std::string_view environ, std::string_view name) {
    std::optional<std::string> value;
    ForEachEntry(environ, [&](std::string_view entry) {
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') {
            value = std::string(entry.substr(name.size() + 1));
            return false;
        }
        return true;
    });
    return value;
}

std::optional<WindowsPath> ParseWindowsPath(std::string_view path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() < 3 || !((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) ||
        path[1] != ':' || !separator(path[2]))
        return std::nullopt;
    WindowsPath parsed;
    parsed.drive = LowerAscii(path[0]);
    std::size_t at = 3;
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && !separator(path[end]))
            ++end;
        const std::string_view name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty())
            continue; // "\\" in a row counts as one
        if (name == "." || name == ".." || name.find('\0') != std::string_view::npos ||
            parsed.names.size() >= kMaxNames)
            return std::nullopt;
        parsed.names.emplace_back(name);
    }
    if (parsed.names.empty())
        return std::nullopt;
    return parsed;
}

std::optional<std::string> WineFilePath(const std::string& prefix, const std::string& argument) {
    if (argument.empty() || argument.size() > PATH_MAX || argument.find('\0') != std::string::npos)
        return std::nullopt;
    if (argument.front() == '/')
        return RegularFile(argument);
    if (const auto path = ParseWindowsPath(argument))
        return InPrefix(prefix, *path);
    if (argument.find_first_of("\\/:") != std::string::npos || argument == "." || argument == "..")
        return std::nullopt;
    // A bare name, as "wine notepad" starts Windows' own programs.
    std::vector<std::string> names{argument};
    if (argument.find('.') == std::string::npos)
        names.push_back(argument + ".exe");
    for (const char* folder : {"c:\\windows\\system32\\", "c:\\windows\\"})
        for (const std::string& name : names)
            if (const auto path = ParseWindowsPath(folder + name))
                if (auto found = InPrefix(prefix, *path))
                    return found;
    return std::nullopt;
}

std::optional<std::string> WineProgramOf(int procFolder) {
    const auto cmdline = ReadEntries(procFolder, "cmdline", kWineCmdlineBytes);
    const auto argument = cmdline ? WineProgramArgument(*cmdline) : std::nullopt;
    if (!argument)
        return std::nullopt;
    std::string prefix;
    if (const auto environ = ReadEntries(procFolder, "environ", kWineEnvironBytes))
        prefix = EnvironmentValue(*environ, "WINEPREFIX").value_or("");
    if (prefix.empty() || prefix.front() != '/') {
        // Wine's own default: .wine in the home folder of the user the process runs as, who
        // owns its /proc folder.
        struct stat folder {};
        if (::fstat(procFolder, &folder) != 0)
            return std::nullopt;
        const auto home = HomeOf(folder.st_uid);
        if (!home)
            return std::nullopt;
        prefix = *home + "/.wine";
    }
    return WineFilePath(prefix, *argument);
}

} // namespace quenvary::platform::host
