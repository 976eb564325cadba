// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimSystem.h"

#include <cctype>

namespace quenvary::platform::sim {

// Finds a drive's space by the first character of a path, so "c:\temp" finds the entry under 'C';
// an empty path or unknown drive gives nothing.
std::optional<DiskSpace> SimSystem::GetDiskFreeSpaceEx(const std::string& rootPath) {
    if (rootPath.empty())
        return std::nullopt;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rootPath[0])));
    const auto drive = machine_.drives.find(letter);
    if (drive == machine_.drives.end())
        return std::nullopt;
    return drive->second;
}

} // namespace quenvary::platform::sim
