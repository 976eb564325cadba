// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CorePlatform.h"
#include "platform/sim/SimMachine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenvary::platform {

class SqliteRegistry;

// The simulated machine without a window: what quenvaryctl and the core's tests run on. The
// window's SimPlatform is this machine with the window's parts on top.
class SimCorePlatform final : public CorePlatform {
public:
    // A machine from a fixture (format: docs/fixtures.md). The registry lives in memory when
    // registryDir is empty, else in hive files in that folder; either way the fixture's values are
    // written into it at start. Throws std::runtime_error naming the file and the field at fault;
    // messages of FromJson start with "fixture".
    static std::unique_ptr<SimCorePlatform> FromFixtureFile(const std::string& path,
                                                            const std::string& registryDir = {});
    static std::unique_ptr<SimCorePlatform> FromJson(const std::string& json,
                                                     const std::string& registryDir = {});
    ~SimCorePlatform() override;

    MemoryApi& memory() override;
    ProcessApi& processes() override;
    ProcessFiguresApi& processFigures() override;
    SystemApi& system() override;
    RegistryApi& registry() override;
    FileApi& files() override;
    RunHistoryApi& runHistory() override;
    ClockApi& clock() override;

    // The window's events, run at every pump of the machine's clock.
    void SetEventPump(const EventPump& pump);

    SimMachine& machine();
    const SimMachine& machine() const;
    SqliteRegistry& registryStore();

    // Buffer sizes in bytes of every EnumProcesses call, in order.
    const std::vector<std::uint32_t>& enumProcessesRequests() const;
    int pumpCount() const;
    int openProcessHandles() const; // process handles opened and not yet closed
    // Every process TerminateProcess ended, in order.
    const std::vector<RecordedTermination>& terminations() const;
    // Every GlobalAlloc and GlobalFree, in order, and the blocks given and not yet freed.
    const std::vector<RecordedMemoryCall>& memoryCalls() const;
    int liveBlocks() const;
    // Every NtQuerySystemInformation query, in order.
    const std::vector<RecordedCounterQuery>& counterQueries() const;

private:
    SimCorePlatform();
    static std::unique_ptr<SimCorePlatform> Load(const std::string& json, const std::string& sourceName,
                                                 const std::string& registryDir);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quenvary::platform
