// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimAutostart.h"
#include "platform/sim/SimDialogs.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimFixture.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimMemory.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSystem.h"
#include "platform/sim/SimTray.h"
#include "platform/sim/SimWindows.h"
#include "platform/store/RunHistory.h"
#include "platform/store/SqliteRegistry.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quenvary::platform {

// The machine and one object per interface of the platform, each with its own recorders.
struct SimPlatform::Impl {
    SimMachine machine;
    std::unique_ptr<SqliteRegistry> registry;
    sim::SimMemory memory{machine};
    sim::SimProcesses processes{machine};
    sim::SimSystem system{machine};
    sim::SimFiles files{machine};
    sim::SimShell shell{machine};
    sim::SimDialogs dialogs;
    sim::SimWindows windows{machine};
    sim::SimHotKeys hotKeys;
    sim::SimAutostart autostart;
    sim::SimTray tray;
    // The history of optimizations lives in memory, stamped by the machine's own clock: a fixed
    // day plus the seconds of its tick count.
    MemoryRunHistory runHistory{[this] { return kHistoryEpoch + machine.tickCount / 1000; }};
    static constexpr std::int64_t kHistoryEpoch = 1104537600; // 2005-01-01
};

SimPlatform::SimPlatform() : impl_(std::make_unique<Impl>()) {}
SimPlatform::~SimPlatform() = default;

std::unique_ptr<SimPlatform> SimPlatform::FromFixtureFile(const std::string& path,
                                                          const std::string& registryDir) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(path + ": no such fixture file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot read the fixture: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error(path + ": cannot read the fixture");
    return Load(text.str(), path, registryDir);
}

std::unique_ptr<SimPlatform> SimPlatform::FromJson(const std::string& json, const std::string& registryDir) {
    return Load(json, "fixture", registryDir);
}

std::unique_ptr<SimPlatform> SimPlatform::Load(const std::string& json, const std::string& sourceName,
                                               const std::string& registryDir) {
    SimFixture fixture = ParseSimFixture(json, sourceName);
    std::unique_ptr<SimPlatform> sim(new SimPlatform());
    Impl& m = *sim->impl_;
    m.machine = std::move(fixture.machine);
    m.registry = std::make_unique<SqliteRegistry>(RegistryStoreOptions{registryDir, nullptr});

    // Keys the machine lacks go first (a store on disk may have them from its seeding), then the
    // fixture's values, the machine's state at start, are written over whatever the store kept
    // from an earlier run.
    for (const SimAbsentKey& key : fixture.absentKeys) {
        const long removed = m.registry->DeleteKeyTree(key.root, key.subKey);
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
            throw std::runtime_error(sourceName + ": absent key \"" + key.subKey +
                                     "\": the registry refused to remove it (error " +
                                     std::to_string(removed) + ")");
    }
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
                m.registry->RegCloseKey(handle);
                throw std::runtime_error(where + ": value \"" + value.name +
                                         "\": the registry refused it (error " + std::to_string(set) + ")");
            }
        }
        m.registry->RegCloseKey(handle);
    }
    for (HKEY hive : fixture.readOnlyHives)
        m.registry->SetHiveReadOnly(hive, true);
    return sim;
}

RunHistoryApi& SimPlatform::runHistory() {
    return impl_->runHistory;
}
MemoryApi& SimPlatform::memory() {
    return impl_->memory;
}
ProcessApi& SimPlatform::processes() {
    return impl_->processes;
}
SystemApi& SimPlatform::system() {
    return impl_->system;
}
RegistryApi& SimPlatform::registry() {
    return *impl_->registry;
}
FileApi& SimPlatform::files() {
    return impl_->files;
}
ShellApi& SimPlatform::shell() {
    return impl_->shell;
}
DialogApi& SimPlatform::dialogs() {
    return impl_->dialogs;
}
WindowApi& SimPlatform::windows() {
    return impl_->windows;
}
HotKeyApi& SimPlatform::hotKeys() {
    return impl_->hotKeys;
}
AutostartApi& SimPlatform::autostart() {
    return impl_->autostart;
}
TrayApi& SimPlatform::tray() {
    return impl_->tray;
}

SimMachine& SimPlatform::machine() {
    return impl_->machine;
}
const SimMachine& SimPlatform::machine() const {
    return impl_->machine;
}
SqliteRegistry& SimPlatform::registryStore() {
    return *impl_->registry;
}

void SimPlatform::ScriptAnswer(MessageBoxResult answer) {
    impl_->dialogs.scriptedAnswers.push_back(answer);
}
void SimPlatform::SetInteractive(DialogApi* dialogs) {
    impl_->windows.interactive = true;
    impl_->dialogs.interactive = dialogs;
}
std::optional<int> SimPlatform::exitCode() const {
    return impl_->windows.exitCode;
}
const std::vector<RecordedMessageBox>& SimPlatform::messageBoxes() const {
    return impl_->dialogs.messageBoxes;
}
const std::vector<RecordedShellExecute>& SimPlatform::shellCalls() const {
    return impl_->shell.calls;
}
const std::vector<std::uint32_t>& SimPlatform::enumProcessesRequests() const {
    return impl_->processes.enumRequests;
}
int SimPlatform::pumpCount() const {
    return impl_->windows.pumpCount;
}
int SimPlatform::openProcessHandles() const {
    return static_cast<int>(impl_->processes.openHandles.size());
}
int SimPlatform::notTopMostCalls() const {
    return impl_->windows.notTopMostCalls;
}
const std::vector<RecordedCounterQuery>& SimPlatform::counterQueries() const {
    return impl_->system.counters.queries;
}
const std::vector<RecordedMemoryCall>& SimPlatform::memoryCalls() const {
    return impl_->memory.calls;
}
int SimPlatform::liveBlocks() const {
    return static_cast<int>(impl_->memory.liveBlocks.size());
}
void SimPlatform::RequestTermination() {
    if (impl_->windows.terminationHandler)
        impl_->windows.terminationHandler();
}

const std::vector<RecordedHotKey>& SimPlatform::hotKeyRegistrations() const {
    return impl_->hotKeys.registrations;
}
const std::vector<int>& SimPlatform::hotKeyUnregistrations() const {
    return impl_->hotKeys.unregistrations;
}
std::vector<int> SimPlatform::registeredHotKeys() const {
    std::vector<int> ids;
    for (const auto& [id, combination] : impl_->hotKeys.registered)
        ids.push_back(id);
    return ids;
}
bool SimPlatform::hasHotKeyHandler() const {
    return static_cast<bool>(impl_->hotKeys.handler);
}
void SimPlatform::TakeHotKey(std::uint32_t modifiers, std::uint32_t virtualKey) {
    impl_->hotKeys.taken.emplace_back(modifiers, virtualKey);
}
bool SimPlatform::PressHotKey(int id) {
    if (impl_->hotKeys.registered.count(id) == 0 || !impl_->hotKeys.handler)
        return false;
    // A copy: the handler may replace itself.
    const std::function<void(int)> handler = impl_->hotKeys.handler;
    handler(id);
    return true;
}

const std::vector<RecordedTermination>& SimPlatform::terminations() const {
    return impl_->processes.terminations;
}
void SimPlatform::ScriptSaveFileName(const std::string& name) {
    impl_->dialogs.scriptedSaveNames.push_back(name);
}
const std::vector<std::string>& SimPlatform::saveDialogFilters() const {
    return impl_->dialogs.saveDialogFilters;
}

const std::vector<RecordedNotifyCall>& SimPlatform::notifyCalls() const {
    return impl_->tray.calls;
}
std::vector<SimTrayIcon> SimPlatform::trayIcons() const {
    std::vector<SimTrayIcon> icons;
    for (const auto& [key, entry] : impl_->tray.area.shown())
        icons.push_back({key.first, key.second, entry.picture, entry.tip});
    return icons;
}
int SimPlatform::liveTrayIcons() const {
    return static_cast<int>(impl_->tray.area.liveIcons());
}
bool SimPlatform::MouseOverTrayIcon(std::uint32_t hWnd, std::uint32_t uID, std::uint32_t mouseMessage) {
    return impl_->tray.area.Notify({hWnd, uID}, mouseMessage);
}

} // namespace quenvary::platform
