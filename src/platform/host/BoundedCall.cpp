// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/BoundedCall.h"

#include "platform/host/FdFiles.h"

#include <string_view>

namespace quenvary::platform::host {

namespace {

// A mount point of mountinfo is its fifth field, with blanks and backslashes written as octal
// escapes (\040). Nothing for a line that does not have five fields.
std::optional<std::string> MountPointField(std::string_view line) {
    for (int field = 0; field < 4; ++field) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return std::nullopt;
        line.remove_prefix(blank + 1);
    }
    line = line.substr(0, line.find(' '));
    std::string point;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto octal = [&](std::size_t at) { return line[at] >= '0' && line[at] <= '7'; };
        if (line[i] == '\\' && i + 3 < line.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            point += static_cast<char>(((line[i + 1] - '0') << 6) | ((line[i + 2] - '0') << 3) | (line[i + 3] - '0'));
            i += 3;
        } else {
            point += line[i];
        }
    }
    if (point.empty() || point[0] != '/')
        return std::nullopt;
    return point;
}

bool UnderMount(const std::string& path, const std::string& point) {
    if (point == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, point.size(), point) == 0 && (path.size() == point.size() || path[point.size()] == '/');
}

} // namespace

std::string MountPointOf(const std::string& path) {
    // mountinfo is written by the kernel from its own tables; reading it asks no file system.
    const auto table = ReadFile("/proc/self/mountinfo", 4 << 20);
    return MountPointIn(table ? std::string_view(*table) : std::string_view(), path);
}

std::string MountPointIn(std::string_view mountinfo, const std::string& path) {
    std::string best = "/";
    std::string_view rest(mountinfo);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto point = MountPointField(line);
        if (point && point->size() > best.size() && UnderMount(path, *point))
            best = *point;
    }
    return best;
}

bool StuckMounts::IsStuck(const std::string& mount) const {
    std::lock_guard lock(mutex_);
    const auto it = asleep_.find(mount);
    return it != asleep_.end() && it->second > 0;
}

void StuckMounts::Enter(const std::string& mount) {
    std::lock_guard lock(mutex_);
    ++asleep_[mount];
}

void StuckMounts::Leave(const std::string& mount) {
    std::lock_guard lock(mutex_);
    const auto it = asleep_.find(mount);
    if (it != asleep_.end() && --it->second <= 0)
        asleep_.erase(it);
}

} // namespace quenvary::platform::host
