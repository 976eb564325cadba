#pragma once
// Windows programs run by Wine: the process's executable is Wine's loader, the program is the
// .exe its command line names, found through the process's Wine prefix. The command line and
// environment are the process's own writing, so they are read bounded and used for nothing but
// naming the one file to look for.
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quenvary::platform::host {

// The loader's names: wine, wine64, wine-preloader, wine64-preloader (the file name of path).
bool IsWineLoader(std::string_view path);

// The program argument of a Wine process's command line (arguments separated by NUL): the
// first argument that is not the loader itself. Wine writes the program's Windows path over
// its own arguments once it runs, so that is usually the first one. Nothing for an empty
// argument or a line that names only the loader.
std::optional<std::string> WineProgramArgument(std::string_view cmdline);

// The value of name in an environment block (NAME=value entries separated by NUL).
std::optional<std::string> EnvironmentValue(std::string_view environ, std::string_view name);

// A Windows path split into its drive letter (lower case) and its names: "C:\dir\x.exe" gives
// 'c' and {"dir", "x.exe"}. Either separator counts. Nothing for anything else (a relative
// path, a UNC path, a "." or ".." name, a name with a NUL).
struct WindowsPath {
    char drive = 0;
    std::vector<std::string> names;
};
std::optional<WindowsPath> ParseWindowsPath(std::string_view path);

// The Unix path of the file a Windows path names in a Wine prefix: the drive's link under
// <prefix>/dosdevices, then each name, matched without regard to ASCII case where the exact
// one is missing, as Wine matches it. A bare program name ("notepad") is looked for in
// C:\windows\system32 and C:\windows, with ".exe" added when it has no extension. A Unix
// absolute path is taken as it is. Nothing unless the result is a regular file; the result has
// every link resolved.
std::optional<std::string> WineFilePath(const std::string& prefix, const std::string& argument);

// The .exe a process whose executable is Wine's loader runs: its program argument, through its
// WINEPREFIX, or ~/.wine of the user who owns the process. procFolder is the process's open
// /proc folder. Nothing when anything is missing or unreadable.
std::optional<std::string> WineProgramOf(int procFolder);

// Limits on what is read from the process.
inline constexpr std::size_t kWineCmdlineBytes = 32 * 1024;
inline constexpr std::size_t kWineEnvironBytes = 256 * 1024;

} // namespace quenvary::platform::host
