// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimProcessFigures.h"

#include <algorithm>

namespace quenvary::platform::sim {

// Answers figure requests from two separate parts of the machine: the process list decides whether
// a process has ended, and processFigures supplies what is known about a running one. Both readers
// ask Runs first, so figures left behind for a process that is gone are not given out.
bool SimProcessFigures::Runs(std::uint32_t processId) const {
    return std::any_of(machine_.processes.begin(), machine_.processes.end(),
                       [&](const SimProcess& p) { return p.pid == processId; });
}

const SimFigures* SimProcessFigures::FiguresOf(std::uint32_t processId) const {
    const auto it = machine_.processFigures.find(processId);
    return it == machine_.processFigures.end() ? nullptr : &it->second;
}

ProcessMemory SimProcessFigures::ReadProcessMemory(std::uint32_t processId) {
    if (!Runs(processId))
        return {FigureRead::Ended, {}};
    const SimFigures* figures = FiguresOf(processId);
    // No entry at all and an entry without memory give the same answer.
    if (!figures || !figures->memory)
        return {FigureRead::NotReadable, {}};
    return {FigureRead::Read, *figures->memory};
}

ProcessApplication SimProcessFigures::ReadProcessApplication(std::uint32_t processId) {
    if (!Runs(processId))
        return {FigureRead::Ended, std::nullopt, 0, {}};
    const SimFigures* figures = FiguresOf(processId);
    // Unlike memory, a missing entry counts as a successful read that found nothing.
    if (!figures)
        return {FigureRead::Read, std::nullopt, 0, {}};
    // An application takes precedence: the session leader and Wine prefix are then left at 0 and
    // empty, even if they are scripted.
    if (figures->application)
        return {FigureRead::Read, figures->application, 0, {}};
    return {FigureRead::Read, std::nullopt, figures->sessionLeader, figures->winePrefix};
}

} // namespace quenvary::platform::sim
