// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/WineProgram.h"

#include "platform/host/FdFiles.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace quenvary::platform::host {

namespace {

constexpr std::size_t kMaxArguments = 8;
constexpr std::size_t kMaxNames = 128;
constexpr std::size_t kDosHeaderBytes = 64;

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

// Owned by root or by uid, and writable by no one but its owner.
bool KeptBy(const struct stat& st, uid_t uid) {
    return (st.st_uid == 0 || st.st_uid == uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// True when path lies inside folder (both without links).
bool Inside(const std::string& folder, const std::string& path) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

// name looked up beneath the folder root, never outside it: a link on the way may lead only
// further inside, by a relative way; an absolute link, or ".." past root, is refused by the kernel
// while it walks, so a link swapped meanwhile cannot lead out either.
UniqueFd OpenBeneath(int root, const std::string& name, int flags) {
    open_how how{};
    // A bare handle (O_PATH) takes no other flag: openat2 refuses them where open drops them.
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOCTTY));
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // A walk that crosses ".." (the drive links do) is refused with EAGAIN when any rename or
    // mount on the machine raced it; the kernel asks for another try, and a busy machine
    // renames all the time.
    constexpr int kTries = 64;
    for (int tried = 1;; ++tried) {
        UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, root, name.c_str(), &how, sizeof how)));
        if (fd.valid() || errno != EAGAIN || tried == kTries)
            return fd;
    }
}

// The path the kernel gives an open file: the one it was reached by, every link resolved.
std::optional<std::string> PathOfHandle(int fd) {
    return ReadLinkAt(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str());
}

// A walk through a prefix from a handle on it, one name after another, each looked up beneath
// the handle; it counts the folder entries it reads.
class PrefixWalk {
public:
    PrefixWalk(const WinePrefix& prefix, uid_t uid, const WalkLimits& limits)
        : prefix_(prefix), uid_(uid), limits_(limits) {}

    // The regular file path names in the prefix.
    std::optional<WineFile> Find(const WindowsPath& path) {
        std::string at = std::string("dosdevices/") + path.drive + ":";
        for (const std::string& name : path.names) {
            auto entry = EntryOf(at, name);
            if (!entry)
                return std::nullopt;
            at += "/" + *entry;
        }
        return RegularFile(at);
    }

    // A Unix path: taken as it is, when it names a place inside the prefix.
    std::optional<WineFile> FindUnix(const std::string& path) {
        if (Inside(prefix_.path, path))
            return RegularFile(path.substr(prefix_.path.size() + 1));
        // Another spelling of the prefix (through a link): only the name is taken from it.
        const auto real = RealPath(path);
        return real && Inside(prefix_.path, *real) ? RegularFile(real->substr(prefix_.path.size() + 1))
                                                   : std::nullopt;
    }

private:
    // The file at name, beneath the prefix: a bare handle first, which opens nothing, and the
    // file opened for reading through it only when it is a regular file of root or of the user.
    std::optional<WineFile> RegularFile(const std::string& name) const {
        const UniqueFd found = OpenBeneath(prefix_.folder.get(), name, O_PATH);
        struct stat st {};
        if (!found.valid() || ::fstat(found.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_uid != 0 && st.st_uid != uid_))
            return std::nullopt;
        // The same file, whatever its names have become since.
        WineFile file{UniqueFd(::open(("/proc/self/fd/" + std::to_string(found.get())).c_str(),
                                      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
                      {}};
        struct stat opened {};
        if (!file.file.valid() || ::fstat(file.file.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
            opened.st_ino != st.st_ino)
            return std::nullopt;
        auto path = PathOfHandle(found.get());
        if (!path || !Inside(prefix_.path, *path))
            return std::nullopt;
        file.path = std::move(*path);
        return file;
    }

    // The entry of the folder at (beneath the prefix) called name, or failing that the one whose
    // name differs only in ASCII case; nothing when there is neither or the folder is too large
    // to search.
    std::optional<std::string> EntryOf(const std::string& at, const std::string& name) {
        const UniqueFd exact = OpenBeneath(prefix_.folder.get(), at + "/" + name, O_PATH | O_NOFOLLOW);
        if (exact.valid())
            return name;
        if (errno != ENOENT)
            return std::nullopt; // refused, or a way out of the prefix: no other spelling helps
        UniqueFd folder = OpenBeneath(prefix_.folder.get(), at, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
        DIR* dir = folder.valid() ? ::fdopendir(folder.get()) : nullptr;
        if (!dir)
            return std::nullopt;
        folder.release(); // closedir closes it
        std::optional<std::string> found;
        std::size_t inFolder = 0;
        // The whole folder is read up to its limit, so what is found does not hang on the
        // order the file system lists its entries in.
        while (const dirent* entry = ::readdir(dir)) {
            if (++inFolder > limits_.perFolder || ++read_ > limits_.total) {
                found.reset();
                break;
            }
            if (!found && EqualNoCase(entry->d_name, name))
                found = std::string(entry->d_name);
        }
        ::closedir(dir);
        return found;
    }

    const WinePrefix& prefix_;
    uid_t uid_;
    WalkLimits limits_;
    std::size_t read_ = 0;
};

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

std::optional<WineFile> OpenWineFile(const WinePrefix& prefix, const std::string& argument, uid_t uid,
                                     const WalkLimits& limits) {
    if (argument.empty() || argument.size() > PATH_MAX || argument.find('\0') != std::string::npos)
        return std::nullopt;
    PrefixWalk walk(prefix, uid, limits);
    if (argument.front() == '/')
        return walk.FindUnix(argument);
    if (const auto path = ParseWindowsPath(argument))
        return walk.Find(*path);
    if (argument.find_first_of("\\/:") != std::string::npos || argument == "." || argument == "..")
        return std::nullopt;
    // A bare name, as "wine notepad" starts Windows' own programs.
    std::vector<std::string> names{argument};
    if (argument.find('.') == std::string::npos)
        names.push_back(argument + ".exe");
    for (const char* folder : {"c:\\windows\\system32\\", "c:\\windows\\"})
        for (const std::string& name : names)
            if (const auto path = ParseWindowsPath(folder + name))
                if (auto found = walk.Find(*path))
                    return found;
    return std::nullopt;
}

std::optional<WinePrefix> OwnPrefix(const std::string& prefix, uid_t uid) {
    // A bare handle: a link in the given name may lead anywhere, and nothing there is opened.
    WinePrefix opened{UniqueFd(::open(prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), {}};
    struct stat st {};
    if (!opened.folder.valid() || ::fstat(opened.folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != uid || (st.st_mode & S_IWOTH) != 0)
        return std::nullopt;
    auto path = PathOfHandle(opened.folder.get());
    if (!path || path->empty() || path->front() != '/' || *path == "/")
        return std::nullopt;
    opened.path = std::move(*path);
    return opened;
}

std::optional<std::uint32_t> PeSignatureOffset(std::string_view dosHeader, std::uint64_t fileSize) {
    constexpr std::size_t kLfanewAt = 0x3C;
    if (dosHeader.size() < kDosHeaderBytes || dosHeader[0] != 'M' || dosHeader[1] != 'Z')
        return std::nullopt;
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < 4; ++i)
        offset |= static_cast<std::uint32_t>(static_cast<unsigned char>(dosHeader[kLfanewAt + i])) << (8 * i);
    if (offset < kDosHeaderBytes || std::uint64_t{offset} + 4 > fileSize)
        return std::nullopt;
    return offset;
}

bool IsPeFile(int file) {
    struct stat st {};
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::array<char, kDosHeaderBytes> dos{};
    if (::pread(file, dos.data(), dos.size(), 0) != static_cast<ssize_t>(dos.size()))
        return false;
    const auto at =
        PeSignatureOffset(std::string_view(dos.data(), dos.size()), static_cast<std::uint64_t>(st.st_size));
    std::array<char, 4> signature{};
    return at && ::pread(file, signature.data(), signature.size(), static_cast<off_t>(*at)) == 4 &&
           std::memcmp(signature.data(), "PE\0\0", 4) == 0;
}

bool IsTrustedLoader(int procFolder, const std::string& exe, uid_t uid) {
    if (!IsWineLoader(exe) || exe.empty() || exe.front() != '/')
        return false;
    // The file the process runs, through its exe link, and the file its path names now: the
    // same one, so the folder checked is the one that holds it.
    struct stat running {};
    struct stat named {};
    if (::fstatat(procFolder, "exe", &running, 0) != 0 || ::lstat(exe.c_str(), &named) != 0 ||
        !S_ISREG(named.st_mode) || running.st_dev != named.st_dev || running.st_ino != named.st_ino ||
        !KeptBy(named, uid))
        return false;
    const std::string folder = exe.substr(0, std::max<std::size_t>(exe.rfind('/'), 1));
    struct stat holder {};
    return ::lstat(folder.c_str(), &holder) == 0 && S_ISDIR(holder.st_mode) && KeptBy(holder, uid);
}

namespace {

// What a Wine process's own texts claim: its program argument and the prefix to find it in.
struct WineClaim {
    std::string argument;
    std::string prefix;
};

std::optional<WineClaim> ReadClaim(int procFolder, uid_t uid) {
    const auto cmdline = ReadEntries(procFolder, "cmdline", kWineCmdlineBytes);
    auto argument = cmdline ? WineProgramArgument(*cmdline) : std::nullopt;
    if (!argument)
        return std::nullopt;
    auto prefix = WinePrefixOf(procFolder, uid);
    if (!prefix)
        return std::nullopt;
    return WineClaim{std::move(*argument), std::move(*prefix)};
}

} // namespace

std::optional<std::string> WinePrefixOf(int procFolder, uid_t uid) {
    std::string prefix;
    if (const auto environ = ReadEntries(procFolder, "environ", kWineEnvironBytes))
        prefix = EnvironmentValue(*environ, "WINEPREFIX").value_or("");
    if (!prefix.empty() && prefix.front() == '/')
        return prefix;
    // Wine's own default: .wine in the home folder of the user the process runs as.
    const auto home = HomeOf(uid);
    if (!home)
        return std::nullopt;
    return *home + "/.wine";
}

std::optional<std::string> WineProgramOf(int procFolder, const std::string& exe, uid_t uid,
                                         const std::shared_ptr<StuckMounts>& mounts,
                                         std::chrono::milliseconds limit) {
    if (!IsWineLoader(exe))
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    // The work may outlive this call: it keeps a folder descriptor of its own.
    const auto folder = std::make_shared<UniqueFd>(::fcntl(procFolder, F_DUPFD_CLOEXEC, 0));
    if (!folder->valid())
        return std::nullopt;
    try {
        const auto claim = RunBounded<std::optional<WineClaim>>(mounts, exe, limit, [folder, exe, uid] {
            return IsTrustedLoader(folder->get(), exe, uid) ? ReadClaim(folder->get(), uid) : std::nullopt;
        });
        if (!claim || !*claim)
            return std::nullopt;
        const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start);
        if (left <= std::chrono::milliseconds::zero())
            return std::nullopt;
        const WineClaim found = **claim;
        auto program = RunBounded<std::optional<std::string>>(
            mounts, found.prefix, left, [found, uid]() -> std::optional<std::string> {
                const auto prefix = OwnPrefix(found.prefix, uid);
                auto file = prefix ? OpenWineFile(*prefix, found.argument, uid) : std::nullopt;
                if (!file || !IsPeFile(file->file.get()))
                    return std::nullopt;
                return std::move(file->path);
            });
        return program ? std::move(*program) : std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt; // no thread to be had: the process stays its loader
    }
}

} // namespace quenvary::platform::host
