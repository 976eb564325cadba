// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ProcessApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenvary::process {

// Where the name of a process comes from.
enum class NameOrigin {
    Executable,  // the file name of the program the system verified it runs
    WineProgram, // the Windows program a Wine process runs
    Kernel,      // the kernel's short name, at most 15 bytes, which the process sets itself
};

// One process as the enumeration found it. Every view (the list's cells, the sorter, ending,
// the scan log, the lookups, quenvaryctl) formats its own text from these figures.
struct ProcessRecord {
    std::uint32_t id = 0;
    std::string name;
    NameOrigin nameFrom = NameOrigin::Executable;
    std::string path;         // verified, as the system gives it; empty where it cannot be
    bool fileDeleted = false; // the program's file was deleted since it started
    std::string owner;        // empty where the system does not tell
    std::optional<std::uint64_t> workingSetBytes;
    // From the snapshot that follows the enumeration; none where it did not list the process.
    std::optional<std::uint32_t> threads;
    std::optional<std::uint32_t> parent;
    // Read on demand (a read of its own per process): none until asked for.
    std::optional<platform::ProcessTimes> times;

    bool NamedByKernel() const { return nameFrom == NameOrigin::Kernel; }
    platform::NameSource NameKind() const {
        return NamedByKernel() ? platform::NameSource::Kernel : platform::NameSource::Program;
    }
};

using ProcessRecords = std::vector<ProcessRecord>;

// Processor share in percent, as top counts it (100 = one processor busy all the time), between
// two readings of one process; nothing when they are not of the same process or no time passed.
std::optional<double> ProcessorShare(const platform::ProcessTimes& before,
                                     const platform::ProcessTimes& after);
// The share over the process's whole life so far, as ps -o %cpu counts it.
std::optional<double> LifetimeProcessorShare(const platform::ProcessTimes& times);

// The processor share of one process between its last two readings: a figure that follows one
// process over time (the window's tool tip of the row under the pointer, read once a second).
class RecentShare {
public:
    // Starts following process id afresh: its share is unknown until two readings are in.
    void Follow(std::uint32_t id);
    std::uint32_t id() const { return id_; }
    void Add(const std::optional<platform::ProcessTimes>& reading);
    std::optional<double> Share() const;

private:
    std::uint32_t id_ = 0;
    std::optional<platform::ProcessTimes> before_;
    std::optional<platform::ProcessTimes> after_;
};

} // namespace quenvary::process
