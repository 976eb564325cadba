// SPDX-License-Identifier: GPL-3.0-or-later
// What a host process is named by: the program its exe link names, the Windows program it runs
// under Wine (WineProgram.h), or the kernel's name.
#include "platform/host/HostProcesses.h"

#include "platform/host/FdFiles.h"
#include "platform/host/ProcText.h"
#include "platform/host/WineProgram.h"

#include <climits>
#include <string>
#include <string_view>

namespace quenvary::platform::host {

// The snapshot name of an executable path: its file name, less the " (deleted)" mark of a
// replaced or deleted executable.
std::string HostProcesses::ExecutableName(std::string_view path) {
    std::string_view name = path.substr(path.rfind('/') + 1);
    constexpr std::string_view deleted = " (deleted)";
    if (name.size() > deleted.size() && name.substr(name.size() - deleted.size()) == deleted)
        name.remove_suffix(deleted.size());
    return std::string(name);
}

std::string HostProcesses::ProgramPath(int folder, std::string_view exe, uid_t uid) const {
    if (IsWineLoader(exe))
        if (auto program = WineProgramOf(folder, std::string(exe), uid, mounts_, kWineLookupLimit))
            return std::move(*program);
    return std::string(exe);
}

std::string HostProcesses::ProgramNameLocked(int folder) {
    const auto exe = ExeLinkLocked(folder);
    if (!exe)
        return {};
    if (!IsWineLoader(*exe))
        return ExecutableName(*exe);
    // Whose process it is decides which prefix may name its program.
    const std::string loader(*exe);
    const auto status = ReadOnePieceFileInto(folder, "status", kStatusLimit, text_);
    const auto uid = status ? ParseStatus(*status).realUid : std::nullopt;
    return ExecutableName(uid && *uid <= UINT32_MAX ? ProgramPath(folder, loader, static_cast<uid_t>(*uid))
                                                    : loader);
}

ProcessName HostProcesses::SnapshotNameLocked(int folder) {
    std::string name = ProgramNameLocked(folder);
    if (!name.empty())
        return {std::move(name), NameSource::Program};
    const auto text = ReadFileInto(folder, "stat", kStatLimit, text_);
    const auto facts = text ? ParseStat(*text) : std::nullopt;
    return {facts ? std::string(facts->comm) : std::string(), NameSource::Kernel};
}

} // namespace quenvary::platform::host
