// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostProcessFigures.h"

#include "platform/host/CgroupText.h"
#include "platform/host/ProcText.h"
#include "platform/host/SmapsRollup.h"
#include "platform/host/WineProgram.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace quenvary::platform::host {

namespace {

// Both files are a few lines; a cgroup file holds one line per hierarchy.
constexpr std::size_t kRollupLimit = 16 * 1024;
constexpr std::size_t kCgroupLimit = 64 * 1024;
constexpr std::size_t kStatLimit = 4 * 1024;

// What a failed open or read of a process's file says.
FigureRead FailureOf(int error) {
    if (error == ENOENT || error == ESRCH)
        return FigureRead::Ended;
    return FigureRead::NotReadable;
}

std::string Digits(std::uint64_t value) {
    char text[24] = {};
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

ProcessMemory ReadRollup(int folder) {
    std::string buffer;
    errno = 0;
    const auto text = ReadOnePieceFileInto(folder, "smaps_rollup", kRollupLimit, buffer);
    if (!text)
        return {FailureOf(errno), {}};
    const auto figures = ParseSmapsRollup(*text);
    if (!figures)
        return {FigureRead::NotReadable, {}};
    return {FigureRead::Read, *figures};
}

// One process's memory, its read a step on its own key: the address space, by the folder's
// inode, which no later process gets.
ProcessMemory ReadOne(int proc, std::uint32_t processId, const BoundedStep& step) {
    const UniqueFd folder(::openat(proc, Digits(processId).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0)
        return {FailureOf(errno), {}};
    ProcessMemory memory{FigureRead::NoAnswer, {}};
    step("memory of process " + Digits(processId) + "/" + Digits(st.st_ino),
         [&] { memory = ReadRollup(folder.get()); });
    return memory;
}

// The session's leader, and the Wine prefix of a process Wine runs (its exe link is readable
// by its owner and root only, as its environment is).
void ReadFallbacks(int folder, ProcessApplication& found) {
    std::string buffer;
    if (const auto stat = ReadOnePieceFileInto(folder, "stat", kStatLimit, buffer))
        if (const auto facts = ParseStat(*stat))
            found.sessionLeader = facts->session.value_or(0);
    const auto exe = ReadLinkAt(folder, "exe");
    struct stat st {};
    if (!exe || !IsWineLoader(*exe) || ::fstat(folder, &st) != 0)
        return;
    found.winePrefix = WinePrefixOf(folder, st.st_uid).value_or("");
}

} // namespace

HostProcessFigures::HostProcessFigures(std::shared_ptr<StuckMounts> mounts, std::chrono::milliseconds limit)
    : mounts_(std::move(mounts)), limit_(limit),
      proc_(std::make_shared<const UniqueFd>(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {}

ProcessMemory HostProcessFigures::ReadProcessMemory(std::uint32_t processId) {
    return ReadProcessMemories({processId}).front();
}

std::vector<ProcessMemory>
HostProcessFigures::ReadProcessMemories(const std::vector<std::uint32_t>& processIds) {
    const auto ids = std::make_shared<const std::vector<std::uint32_t>>(processIds);
    std::vector<std::optional<ProcessMemory>> read;
    try {
        read = RunBoundedEach<ProcessMemory>(mounts_, ids->size(), limit_,
                                             [proc = proc_, ids](std::size_t at, const BoundedStep& step) {
                                                 return ReadOne(proc->get(), (*ids)[at], step);
                                             });
    } catch (const std::system_error&) {
        read.resize(ids->size()); // no thread to be had
    }
    std::vector<ProcessMemory> memories;
    memories.reserve(read.size());
    for (auto& memory : read)
        memories.push_back(memory.value_or(ProcessMemory{FigureRead::NoAnswer, {}}));
    return memories;
}

ProcessApplication HostProcessFigures::ReadProcessApplication(std::uint32_t processId) {
    const UniqueFd folder(
        ::openat(proc_->get(), Digits(processId).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return {FailureOf(errno), std::nullopt, 0, {}};
    std::string buffer;
    errno = 0;
    const auto text = ReadOnePieceFileInto(folder.get(), "cgroup", kCgroupLimit, buffer);
    if (!text)
        return {FailureOf(errno), std::nullopt, 0, {}};
    ProcessApplication found{FigureRead::Read, ApplicationOfCgroups(*text), 0, {}};
    if (!found.application)
        ReadFallbacks(folder.get(), found);
    return found;
}

} // namespace quenvary::platform::host
