// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimCorePlatform.h"

#include "platform/sim/SimClock.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimFixture.h"
#include "platform/sim/SimMemory.h"
#include "platform/sim/SimProcessFigures.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimSystem.h"
#include "platform/store/RunHistory.h"
#include "platform/store/SqliteRegistry.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quenvary::platform {

// The machine and one object per headless interface, each with its own recorders.
struct SimCorePlatform::Impl {
    // Must stay the first member: members are built in declaration order, and the Sim objects
    // below take a reference to this machine in their constructors.
    SimMachine machine;
    // Null until Load creates the store, because its options need the registry folder. registry()
    // and registryStore() dereference it without a check, which holds since Load is what hands out
    // a finished object.
    std::unique_ptr<SqliteRegistry> registry;
    sim::SimMemory memory{machine};
    sim::SimProcesses processes{machine};
    sim::SimProcessFigures processFigures{machine};
    sim::SimSystem system{machine};
    sim::SimFiles files{machine};
    sim::SimClock clock{machine};
    // The history of optimizations lives in memory, stamped by the machine's own clock: a fixed
    // day plus the seconds of its tick count.
    MemoryRunHistory runHistory{[this] { return kHistoryEpoch + machine.tickCount / 1000; }};
    // In seconds, as the clock lambda adds whole seconds to it: a tick count of 2500 gives the
    // epoch plus 2.
    static constexpr std::int64_t kHistoryEpoch = 1104537600; // 2005-01-01
};

SimCorePlatform::SimCorePlatform() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type; the unique_ptr in the header could not delete an
// Impl that is merely declared.
SimCorePlatform::~SimCorePlatform() = default;

std::unique_ptr<SimCorePlatform> SimCorePlatform::FromFixtureFile(const std::string& path,
                                                          const std::string& registryDir) {
    std::error_code ec;
    // With the error code overload a failed look-up does not throw a filesystem exception, so a
    // missing path, a folder and a failed stat all end in the same message.
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(path + ": no such fixture file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot read the fixture: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error(path + ": cannot read the fixture");
    // The path doubles as the source name, so messages about a faulty field start with the file.
    return Load(text.str(), path, registryDir);
}

std::unique_ptr<SimCorePlatform> SimCorePlatform::FromJson(const std::string& json, const std::string& registryDir) {
    return Load(json, "fixture", registryDir);
}

std::unique_ptr<SimCorePlatform> SimCorePlatform::Load(const std::string& json, const std::string& sourceName,
                                               const std::string& registryDir) {
    SimFixture fixture = ParseSimFixture(json, sourceName);
    // The constructor is private, so make_unique cannot reach it. Owning the object from here on
    // means that a throw during the seeding below frees the half-built machine.
    std::unique_ptr<SimCorePlatform> sim(new SimCorePlatform());
    Impl& m = *sim->impl_;
    // Assigned into the existing object, not swapped for another one: the Sim objects already hold
    // references to this machine and see the fixture's state through them.
    m.machine = std::move(fixture.machine);
    m.registry = std::make_unique<SqliteRegistry>(RegistryStoreOptions{registryDir, nullptr});

    // Keys the machine lacks go first (a store on disk may have them from its seeding), then the
    // fixture's values, the machine's state at start, are written over whatever the store kept
    // from an earlier run.
    for (const SimAbsentKey& key : fixture.absentKeys) {
        // Finding no such key counts as success, since the aim is that the key is absent; a fresh
        // store has usually nothing to remove.
        const long removed = m.registry->DeleteKeyTree(key.root, key.subKey);
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
            throw std::runtime_error(sourceName + ": absent key \"" + key.subKey +
                                     "\": the registry refused to remove it (error " +
                                     std::to_string(removed) + ")");
    }
    // A key without values is still created here, so a fixture can state that an empty key exists.
    for (const SimRegistryKey& key : fixture.registry) {
        const std::string where = sourceName + ": registry key \"" + key.subKey + "\"";
        HKEY handle = 0;
        const long created =
            m.registry->RegCreateKeyEx(key.root, key.subKey, REG_OPTION_NON_VOLATILE, KEY_WRITE, handle);
        if (created != ERROR_SUCCESS)
            throw std::runtime_error(where + ": the registry refused to create it (error " +
                                     std::to_string(created) + ")");
        for (const SimRegistryValue& value : key.values) {
            const long set = m.registry->RegSetValueEx(handle, value.name, value.type, value.data);
            if (set != ERROR_SUCCESS) {
                // The handle is a plain value that nothing closes by itself, so it has to be
                // closed before the throw leaves the loop.
                m.registry->RegCloseKey(handle);
                throw std::runtime_error(where + ": value \"" + value.name +
                                         "\": the registry refused it (error " + std::to_string(set) + ")");
            }
        }
        m.registry->RegCloseKey(handle);
    }
    // Comes last because the seeding above has to delete and write in these same hives.
    for (HKEY hive : fixture.readOnlyHives)
        m.registry->SetHiveReadOnly(hive, true);
    return sim;
}

MemoryApi& SimCorePlatform::memory() {
    return impl_->memory;
}
ProcessApi& SimCorePlatform::processes() {
    return impl_->processes;
}
ProcessFiguresApi& SimCorePlatform::processFigures() {
    return impl_->processFigures;
}
SystemApi& SimCorePlatform::system() {
    return impl_->system;
}
RegistryApi& SimCorePlatform::registry() {
    return *impl_->registry;
}
FileApi& SimCorePlatform::files() {
    return impl_->files;
}
RunHistoryApi& SimCorePlatform::runHistory() {
    return impl_->runHistory;
}
ClockApi& SimCorePlatform::clock() {
    return impl_->clock;
}

void SimCorePlatform::SetEventPump(const EventPump& pump) {
    impl_->clock.SetEventPump(pump);
}

// This is the live machine that the Sim objects refer to, so a test that changes it here changes
// what their next calls see.
SimMachine& SimCorePlatform::machine() {
    return impl_->machine;
}
const SimMachine& SimCorePlatform::machine() const {
    return impl_->machine;
}
SqliteRegistry& SimCorePlatform::registryStore() {
    return *impl_->registry;
}
const std::vector<std::uint32_t>& SimCorePlatform::enumProcessesRequests() const {
    return impl_->processes.enumRequests;
}
int SimCorePlatform::pumpCount() const {
    return impl_->clock.pumpCount;
}
int SimCorePlatform::openProcessHandles() const {
    return static_cast<int>(impl_->processes.openHandles.size());
}
const std::vector<RecordedTermination>& SimCorePlatform::terminations() const {
    return impl_->processes.terminations;
}
const std::vector<RecordedMemoryCall>& SimCorePlatform::memoryCalls() const {
    return impl_->memory.calls;
}
int SimCorePlatform::liveBlocks() const {
    return static_cast<int>(impl_->memory.liveBlocks.size());
}
const std::vector<RecordedCounterQuery>& SimCorePlatform::counterQueries() const {
    return impl_->system.counters.queries;
}

} // namespace quenvary::platform
