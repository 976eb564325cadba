// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimAutostart.h"
#include "platform/sim/SimDialogs.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimTray.h"
#include "platform/sim/SimWindows.h"
#include "platform/ToolkitEvents.h"

namespace quenvary::platform {

// The headless machine, and one object per window interface, each with its own recorders.
struct SimPlatform::Impl {
    // The core must not be null: the initialisers of shell and windows have already dereferenced
    // it when this body runs.
    explicit Impl(std::unique_ptr<SimCorePlatform> machineCore) : core(std::move(machineCore)) {
        core->SetEventPump(&RunToolkitEvents);
    }
    // Must stay the first member. Members are built in order of declaration, and shell and windows
    // take the machine from it; they are also destroyed before it, so what they were given
    // outlives them.
    std::unique_ptr<SimCorePlatform> core;
    sim::SimShell shell{core->machine()};
    sim::SimDialogs dialogs;
    sim::SimWindows windows{core->machine()};
    sim::SimHotKeys hotKeys;
    sim::SimAutostart autostart;
    sim::SimTray tray;
};

// The core is moved into Impl, which owns it from then on; all the accessors below go through
// impl_ and hand out references that last as long as this object.
SimPlatform::SimPlatform(std::unique_ptr<SimCorePlatform> core) : impl_(std::make_unique<Impl>(std::move(core))) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
SimPlatform::~SimPlatform() = default;

std::unique_ptr<SimPlatform> SimPlatform::FromFixtureFile(const std::string& path,
                                                          const std::string& registryDir) {
    // The constructor is private, so std::make_unique could not call it; the new expression inside
    // this member can.
    return std::unique_ptr<SimPlatform>(new SimPlatform(SimCorePlatform::FromFixtureFile(path, registryDir)));
}

std::unique_ptr<SimPlatform> SimPlatform::FromJson(const std::string& json, const std::string& registryDir) {
    return std::unique_ptr<SimPlatform>(new SimPlatform(SimCorePlatform::FromJson(json, registryDir)));
}

// From here to clock() the calls go to the headless core; from shell() to tray() they go to the
// window parts held in Impl.
MemoryApi& SimPlatform::memory() {
    return impl_->core->memory();
}
ProcessApi& SimPlatform::processes() {
    return impl_->core->processes();
}
ProcessFiguresApi& SimPlatform::processFigures() {
    return impl_->core->processFigures();
}
SystemApi& SimPlatform::system() {
    return impl_->core->system();
}
RegistryApi& SimPlatform::registry() {
    return impl_->core->registry();
}
FileApi& SimPlatform::files() {
    return impl_->core->files();
}
RunHistoryApi& SimPlatform::runHistory() {
    return impl_->core->runHistory();
}
ClockApi& SimPlatform::clock() {
    return impl_->core->clock();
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

SimCorePlatform& SimPlatform::core() {
    return *impl_->core;
}
SimMachine& SimPlatform::machine() {
    // The same machine object that shell and windows were built with, so a change made through
    // this reference concerns them too.
    return impl_->core->machine();
}
const SimMachine& SimPlatform::machine() const {
    return impl_->core->machine();
}
SqliteRegistry& SimPlatform::registryStore() {
    return impl_->core->registryStore();
}
const std::vector<std::uint32_t>& SimPlatform::enumProcessesRequests() const {
    return impl_->core->enumProcessesRequests();
}
int SimPlatform::pumpCount() const {
    return impl_->core->pumpCount();
}
int SimPlatform::openProcessHandles() const {
    return impl_->core->openProcessHandles();
}
const std::vector<RecordedTermination>& SimPlatform::terminations() const {
    return impl_->core->terminations();
}
const std::vector<RecordedMemoryCall>& SimPlatform::memoryCalls() const {
    return impl_->core->memoryCalls();
}
int SimPlatform::liveBlocks() const {
    return impl_->core->liveBlocks();
}
const std::vector<RecordedCounterQuery>& SimPlatform::counterQueries() const {
    return impl_->core->counterQueries();
}

void SimPlatform::ScriptAnswer(MessageBoxResult answer) {
    // Answers queue up at the back, so several can be scripted before the first message box is
    // shown.
    impl_->dialogs.scriptedAnswers.push_back(answer);
}
void SimPlatform::SetInteractive(DialogApi* dialogs) {
    // Both parts are switched together: windows gets a flag, dialogs the pointer to the real
    // dialogs. The pointer is not owned here, so the caller must keep the object alive while it
    // may be used.
    impl_->windows.interactive = true;
    impl_->dialogs.interactive = dialogs;
}
std::optional<int> SimPlatform::exitCode() const {
    // Empty until an exit code has been set, which tells a program that has not exited from one
    // that exited with 0.
    return impl_->windows.exitCode;
}
const std::vector<RecordedMessageBox>& SimPlatform::messageBoxes() const {
    return impl_->dialogs.messageBoxes;
}
const std::vector<RecordedShellExecute>& SimPlatform::shellCalls() const {
    return impl_->shell.calls;
}
int SimPlatform::notTopMostCalls() const {
    return impl_->windows.notTopMostCalls;
}
void SimPlatform::RequestTermination() {
    // Without a handler the request has no effect; an empty std::function would throw if it were
    // called.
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
    // The map is sorted by id, so the result is in ascending order and not in order of
    // registration: registering 7 and then 2 gives 2, 7.
    for (const auto& [id, combination] : impl_->hotKeys.registered)
        ids.push_back(id);
    return ids;
}
bool SimPlatform::hasHotKeyHandler() const {
    return static_cast<bool>(impl_->hotKeys.handler);
}
void SimPlatform::TakeHotKey(std::uint32_t modifiers, std::uint32_t virtualKey) {
    // Affects later registrations only: a combination that is already registered under an id stays
    // registered. Adding the same one twice makes no difference, as the list is only searched for
    // a match.
    impl_->hotKeys.taken.emplace_back(modifiers, virtualKey);
}
bool SimPlatform::PressHotKey(int id) {
    // Both conditions are checked before anything runs, so false also means that the handler was
    // not called.
    if (impl_->hotKeys.registered.count(id) == 0 || !impl_->hotKeys.handler)
        return false;
    // A copy: the handler may replace itself.
    const std::function<void(int)> handler = impl_->hotKeys.handler;
    // Runs synchronously, so whatever the handler changes is visible when PressHotKey returns.
    // True says that it ran, even if it has unregistered id meanwhile.
    handler(id);
    return true;
}

void SimPlatform::ScriptSaveFileName(const std::string& name) {
    // An empty name is queued like any other, since it stands for a cancelled dialog and must keep
    // its place in the order.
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
    // The key is the pair of hWnd and uID, the same pair that MouseOverTrayIcon looks up. The
    // entries are copied into a list of their own, so it does not follow later changes to the
    // area.
    for (const auto& [key, entry] : impl_->tray.area.shown())
        icons.push_back({key.first, key.second, entry.picture, entry.larger, entry.tip});
    return icons;
}
int SimPlatform::liveTrayIcons() const {
    // Counts icon handles, not shown icons, so it can differ from the size of trayIcons().
    return static_cast<int>(impl_->tray.area.liveIcons());
}
bool SimPlatform::MouseOverTrayIcon(std::uint32_t hWnd, std::uint32_t uID, std::uint32_t mouseMessage) {
    // Passes on the area's own answer; nothing is added to notifyCalls() here.
    return impl_->tray.area.Notify({hWnd, uID}, mouseMessage);
}

} // namespace quenvary::platform
