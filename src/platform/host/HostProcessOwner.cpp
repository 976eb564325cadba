// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostProcesses.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quenvary::platform::host {

// Finds who owns a process by taking the owner of its /proc folder, then turning that uid into
// text through the password database. Process 0 and a folder that cannot be statted give nothing,
// while a uid without a usable name still gives its digits.
std::optional<std::string> HostProcesses::ProcessOwnerName(std::uint32_t processId) {
    if (processId == 0)
        return std::nullopt;
    // The folder of a process belongs to the process's real owner; any user may stat it.
    struct stat st {};
    const std::string folder = "/proc/" + std::to_string(processId);
    if (::stat(folder.c_str(), &st) != 0)
        return std::nullopt;
    return UserName(st.st_uid);
}

std::string HostProcesses::UserName(uid_t uid) {
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    for (int attempt = 0; attempt < 4; ++attempt) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            // The entry did not fit, so the lookup runs again with twice the room: from 16384
            // bytes, the four attempts use 16384, 32768, 65536 and 131072.
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found && found->pw_name && *found->pw_name)
            return std::string(found->pw_name);
        break;
    }
    return std::to_string(uid);
}

} // namespace quenvary::platform::host
