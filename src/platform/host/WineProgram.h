// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows programs run by Wine. A process is shown as the .exe it runs only when the process is
// Wine by its own executable (a loader that root or the process's own user installed, which
// nobody else may change) and its command line names, inside a Wine prefix of the process's own
// user, a real PE file. The command line and environment are the process's own writing: they
// are read bounded and used for nothing but naming that one file, and the name is followed only
// while it stays inside the prefix.
#include "platform/host/BoundedCall.h"
#include "platform/host/FdFiles.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quenvary::platform::host {

// The loader's names: wine, wine64, wine-preloader, wine64-preloader (the file name of path).
bool IsWineLoader(std::string_view path);

// True when the process whose /proc folder is open as procFolder runs a Wine loader that can
// be trusted to be one: exe (its exe link) has a loader's name and is the file the process runs,
// a regular file owned by root or by uid (the process's real user) and writable by no one else,
// in a folder that is owned and kept the same way. A loader-named file that another user could
// have put there or changed is not Wine's.
bool IsTrustedLoader(int procFolder, const std::string& exe, uid_t uid);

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

// How many folder entries resolving one path may read when a name is matched without regard to
// case: a folder with more entries than perFolder is not searched at all, and the search ends
// once total entries have been read.
struct WalkLimits {
    std::size_t perFolder = 4096;
    std::size_t total = 16384;
};

// A Wine prefix opened for a walk: a handle on its folder, and the path the kernel gives that
// folder (every link resolved).
struct WinePrefix {
    UniqueFd folder;
    std::string path;
};

// The prefix opened, when it is a folder owned by uid that others may not write in (as Wine
// itself refuses a prefix its user does not own). The checks are made on the opened folder, so
// a link swapped meanwhile changes nothing but which folder is checked.
std::optional<WinePrefix> OwnPrefix(const std::string& prefix, uid_t uid);

// A regular file found in a prefix, open for reading, and its path (every link resolved).
struct WineFile {
    UniqueFd file;
    std::string path;
};

// The file a Windows path names in a Wine prefix: the drive's link under <prefix>/dosdevices,
// then each name, matched without regard to ASCII case where the exact one is missing, as Wine
// matches it. A bare program name ("notepad") is looked for in C:\windows\system32 and
// C:\windows, with ".exe" added when it has no extension. A Unix absolute path is taken as it
// is. Every name is looked up by the kernel beneath the prefix's handle (openat2 with
// RESOLVE_BENEATH): a link, however it is changed meanwhile, may lead only to a place inside the
// prefix by a relative way (so the Z: drive, which leads to /, is never followed). The file is
// taken as a bare handle first and opened for reading only when it is a regular file of root or
// of uid, so neither a device nor a pipe is ever opened. Nothing on a kernel without openat2.
std::optional<WineFile> OpenWineFile(const WinePrefix& prefix, const std::string& argument, uid_t uid,
                                     const WalkLimits& limits = {});

// Where a PE image's "PE\0\0" signature lies, from the first 64 bytes of a file of fileSize
// bytes: "MZ", then e_lfanew at 0x3C past the 64-byte DOS header and with the four signature
// bytes inside the file. Nothing for anything else.
std::optional<std::uint32_t> PeSignatureOffset(std::string_view dosHeader, std::uint64_t fileSize);

// True when the open file's headers are a PE image's: its DOS header (64 bytes) and the four
// signature bytes are read, nothing more. A file that is not regular is refused.
bool IsPeFile(int file);

// The .exe a process runs under Wine, where it is one (see above): procFolder is the process's
// open /proc folder, exe its exe link, uid its real user. The program argument comes from its
// command line, the prefix from WINEPREFIX in its environment (an absolute path only) or else
// ~/.wine of uid. The file work runs through RunBounded: the loader's part and the prefix's
// part each on their mount, both together within limit. Nothing when any of it fails or does
// not answer in time.
std::optional<std::string> WineProgramOf(int procFolder, const std::string& exe, uid_t uid,
                                         const std::shared_ptr<StuckMounts>& mounts,
                                         std::chrono::milliseconds limit);

// The Wine prefix of the process open as procFolder, run by uid: WINEPREFIX in its environment
// where that is an absolute path, else ~/.wine of uid; nothing where uid has no home folder.
// Reads the process's environment only, nothing of the prefix itself.
std::optional<std::string> WinePrefixOf(int procFolder, uid_t uid);

// Limits on what is read from the process.
inline constexpr std::size_t kWineCmdlineBytes = 32 * 1024;
inline constexpr std::size_t kWineEnvironBytes = 256 * 1024;

} // namespace quenvary::platform::host
