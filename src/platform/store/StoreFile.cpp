// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/StoreFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quenvary::platform {

std::optional<host::WalkedFolder> OpenStoreFolder(const std::string& folder, std::string& why) {
    return host::WalkToFolder(folder, host::MissingFolders::MakePrivate, why);
}

std::optional<StoreFile> OpenStoreFile(const host::WalkedFolder& folder, const std::string& name,
                                       bool create) {
    // Non-blocking: a pipe in the file's place must not hold the open up; it is refused below.
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    StoreFile file;
    file.fd = host::UniqueFd(::openat(folder.fd.get(), name.c_str(), kFlags));
    if (!file.fd.valid() && errno == ENOENT && create)
        file.fd = host::UniqueFd(::openat(folder.fd.get(), name.c_str(), kFlags | O_CREAT, 0600));
    if (!file.fd.valid() || ::fstat(file.fd.get(), &file.st) != 0)
        return std::nullopt;
    if (!S_ISREG(file.st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    file.path = StorePath(folder, name);
    return file;
}

std::string StorePath(const host::WalkedFolder& folder, const std::string& name) {
    return folder.path + (folder.path == "/" ? "" : "/") + name;
}

bool HoldsFile(sqlite3* db, int fd) {
    const char* name = sqlite3_db_filename(db, "main");
    struct stat held {
    }, opened{};
    // The way to the file is one nobody else can change, so its name still leads where SQLite went.
    return name && ::stat(name, &held) == 0 && ::fstat(fd, &opened) == 0 && held.st_dev == opened.st_dev &&
           held.st_ino == opened.st_ino;
}

std::string StoreFileProblem(int error) {
    if (error == ELOOP)
        return "it is a symbolic link, which the store does not follow";
    if (error == EINVAL)
        return "it is not a regular file";
    return std::strerror(error);
}

} // namespace quenvary::platform
