// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quenvary::platform::host {

namespace {

// The password database's home of the user the program runs as.
std::string OwnHome() {
    // getpwuid_r puts the strings of the entry into this buffer, so pw_dir must be copied into the
    // returned string before the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

// The nearest part of the path that exists belongs to another user than this one and root.
bool AnotherUsers(std::string path) {
    struct stat st {};
    // Cuts one name off the end until something exists: /home/user/.cache/app becomes
    // /home/user/.cache when app is missing. An error other than ENOENT, or nothing left but the
    // root folder, counts as not another user's.
    while (::lstat(path.c_str(), &st) != 0) {
        const std::size_t slash = path.rfind('/');
        if (errno != ENOENT || slash == std::string::npos || slash == 0)
            return false;
        path.resize(slash);
    }
    return st.st_uid != ::geteuid() && st.st_uid != 0;
}

} // namespace

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string BaseFolder(const char* variable, const char* underHome, std::string* passedOver) {
    const std::string folder = Env(variable);
    const std::string home = Env("HOME");
    // An unset or relative variable and an unset HOME become empty strings, which the loop skips,
    // so the order of preference stays variable first.
    for (const std::string& candidate : {folder.empty() || folder.front() != '/' ? std::string() : folder,
                                         home.empty() ? std::string() : home + underHome}) {
        if (candidate.empty())
            continue;
        if (!AnotherUsers(candidate))
            return candidate;
        if (passedOver && passedOver->empty())
            *passedOver = candidate;
    }
    // Reached when neither candidate was accepted. This home comes from the effective user id and
    // not from the environment.
    const std::string own = OwnHome();
    return own.empty() ? std::string() : own + underHome;
}

} // namespace quenvary::platform::host
