// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Figures of a process that cost a read of their own (the memory it really holds) or that the
// process list does not need at every rebuild (the application it belongs to). They are asked
// for one process at a time, by its identifier, when a view needs them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenvary::platform {

// How asking for one figure of one process ended.
enum class FigureRead {
    Read,        // the figure is there
    NotReadable, // the system does not show it to this user (another user's process)
    Ended,       // there is no such process, or it has no memory of its own any more
    NoAnswer,    // the system did not answer within the time allowed
};

// The memory a process really holds, in bytes.
struct MemoryFigures {
    std::uint64_t pss = 0;  // proportional: each shared page split among the processes that map it
    std::uint64_t uss = 0;  // unique: the pages no other process maps, what ending it gives back
    std::uint64_t swap = 0; // its pages written out to swap
    bool operator==(const MemoryFigures&) const = default;
};

struct ProcessMemory {
    FigureRead read = FigureRead::NotReadable;
    MemoryFigures figures; // all 0 unless read is Read
};

// What kind of thing an application is, by the way the system started it.
enum class ApplicationKind {
    Desktop, // launched from the desktop (a desktop entry, a launcher, a terminal)
    Flatpak, // a Flatpak application
    Snap,    // a snap package's application
    Docker,  // a Docker container
    Podman,  // a Podman container
    Service, // a system or user service
};

// The application a process belongs to. Processes of one application have the same kind and id.
struct Application {
    ApplicationKind kind = ApplicationKind::Service;
    // Desktop and Flatpak: the application's id ("org.gnome.Terminal"), or the unit's own name
    // where it carries none; Snap: the snap's name; Docker, Podman: the container's id; Service:
    // the service's name without ".service".
    std::string id;
    // The name to show: the id, or "Docker container" / "Podman container" and the first 12
    // characters of the container's id. No control characters.
    std::string name;
    // The desktop entry the application was launched from ("org.gnome.Terminal.desktop"); empty
    // where the unit's name carries none.
    std::string desktopFileId;
    bool operator==(const Application&) const = default;
};

struct ProcessApplication {
    FigureRead read = FigureRead::NotReadable;
    // Nothing when read is not Read or no unit of the process names an application: the caller
    // then falls back (a Wine prefix, the session's leader program, "other").
    std::optional<Application> application;
    // Read only where no unit names an application, for the caller's fallbacks: the identifier
    // of the leader of the process's session (0 where it has none or it cannot be read), and the
    // Wine prefix of a process Wine runs (empty for any other).
    std::uint32_t sessionLeader = 0;
    std::string winePrefix;
};

class ProcessFiguresApi {
public:
    virtual ~ProcessFiguresApi() = default;
    virtual ProcessMemory ReadProcessMemory(std::uint32_t processId) = 0;
    // The memory of each of processIds, in their order: what a view of many processes asks.
    virtual std::vector<ProcessMemory> ReadProcessMemories(const std::vector<std::uint32_t>& processIds) {
        std::vector<ProcessMemory> memories;
        memories.reserve(processIds.size());
        for (const std::uint32_t processId : processIds)
            memories.push_back(ReadProcessMemory(processId));
        return memories;
    }
    virtual ProcessApplication ReadProcessApplication(std::uint32_t processId) = 0;
};

} // namespace quenvary::platform
