// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Platform.h"
#include "platform/TrayApi.h"

#include <QImage>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenvary::platform {

class SqliteRegistry;

// One process of the simulated machine.
struct SimProcess {
    std::uint32_t pid = 0;
    std::string exeName;    // the snapshot's executable name
    std::string modulePath; // what the first module's path query gives
    bool openable = true;   // OpenProcess with query rights succeeds
    bool modulesReadable = true;
    bool terminable = true;                  // false: TerminateProcess is refused (access denied)
    std::optional<std::uint64_t> workingSet; // nothing: the counters cannot be read
    std::uint32_t threads = 1;
    std::uint32_t parentPid = 0;
};

// The readings NtQuerySystemInformation gives for the processor load, one list per query. Each
// query takes the first entry of its list and removes it while another follows, so the last one
// is given again and again; an empty entry, or an empty list, makes that query fail. Times are
// in units of 100 ns.
struct SimCounterReadings {
    std::deque<std::optional<std::uint32_t>> processorCounts{std::optional<std::uint32_t>{1}};
    std::deque<std::optional<std::uint64_t>> systemTimes;
    std::deque<std::optional<std::uint64_t>> idleTimes;
};

// The machine a fixture describes; tests may change it between calls.
struct SimMachine {
    std::string description;
    std::optional<OsVersionInfo> version;       // nothing: GetVersionEx fails
    std::optional<DllVersionInfo> shellVersion; // nothing: DllGetVersion fails
    ProcessorInfo processor;
    MemoryStatus memory;
    // What the kernel of a Linux machine counts and a Windows machine does not: nothing, so a
    // receipt says "not measured", unless a test scripts them.
    std::optional<std::uint64_t> pageCacheBytes;
    PageCounters pageCounters;
    std::optional<double> memoryStallPercent;
    Rect desktop;
    std::map<char, DiskSpace> drives; // upper-case letter -> sizes
    SimCounterReadings counters;
    std::string windowsFolder = "C:\\WINDOWS"; // GetWindowsDirectory
    std::vector<SimProcess> processes;
    bool enumProcessesFails = false;
    bool snapshotFails = false;               // CreateToolhelp32Snapshot gives nothing
    std::map<std::string, std::string> files; // path -> content; paths compare without case
    std::string applicationFolder = "C:\\Program Files\\Quenvary";
    // GlobalAlloc gives a block while memory.availPhys holds it and takes it from there;
    // GlobalFree puts it back. The call numbers listed here (from 0, counting every GlobalAlloc)
    // are refused whatever memory is left.
    std::vector<int> refusedAllocations;
    // GetTickCount; every pump of window messages lets one millisecond pass.
    std::uint32_t tickCount = 1000000;
    std::string clipboardText;
    bool clipboardLocked = false; // another program holds the clipboard: emptying it fails
};

// One GlobalAlloc or GlobalFree call of the sim machine.
struct RecordedMemoryCall {
    enum class Kind { Alloc, Free } kind;
    std::uint32_t flags; // Alloc only
    HANDLE handle;       // the handle given or freed; 0 for a refused allocation
};

// One NtQuerySystemInformation query of the sim machine and what it gave (nothing: it failed).
struct RecordedCounterQuery {
    enum class Kind { ProcessorCount, SystemTime, IdleTime } kind;
    std::optional<std::uint64_t> result;
};

struct RecordedMessageBox {
    std::string text;
    std::string title;
    MessageBoxButtons buttons;
    MessageBoxIcon icon;
};

// One process that TerminateProcess ended.
struct RecordedTermination {
    std::uint32_t pid;
    std::string exeName;
    std::uint32_t exitCode;
};

struct RecordedShellExecute {
    std::string verb;
    std::string file;
    std::string parameters;
    std::string directory;
    int showCommand;
};

struct RecordedHotKey {
    int id;
    std::uint32_t modifiers;
    std::uint32_t virtualKey;
    bool accepted;
};

// One Shell_NotifyIcon call of the sim machine: the command, the record as passed, the picture
// its icon handle stood for (null without NIF_ICON or for an unknown handle) and the shell's answer.
struct RecordedNotifyCall {
    std::uint32_t message;
    NotifyIconData data;
    QImage picture;
    bool accepted;
};

// An icon the sim machine's notification area shows now.
struct SimTrayIcon {
    std::uint32_t hWnd;
    std::uint32_t uID;
    QImage picture;
    std::string tip;
};

class SimPlatform final : public Platform {
public:
    // A machine from a fixture (format: docs/fixtures.md). The registry lives in memory when
    // registryDir is empty, else in hive files in that folder; either way the fixture's values are
    // written into it at start. Throws std::runtime_error naming the file and the field at fault;
    // messages of FromJson start with "fixture".
    static std::unique_ptr<SimPlatform> FromFixtureFile(const std::string& path,
                                                        const std::string& registryDir = {});
    static std::unique_ptr<SimPlatform> FromJson(const std::string& json,
                                                 const std::string& registryDir = {});
    ~SimPlatform() override;

    MemoryApi& memory() override;
    ProcessApi& processes() override;
    SystemApi& system() override;
    RegistryApi& registry() override;
    FileApi& files() override;
    ShellApi& shell() override;
    DialogApi& dialogs() override;
    WindowApi& windows() override;
    HotKeyApi& hotKeys() override;
    AutostartApi& autostart() override;
    TrayApi& tray() override;
    RunHistoryApi& runHistory() override;

    SimMachine& machine();
    const SimMachine& machine() const;
    SqliteRegistry& registryStore();

    // Modal answers: scripted answers are used first, in order; then, when a person runs the
    // real program on the sim machine, the real dialogs; otherwise the first button's answer.
    void ScriptAnswer(MessageBoxResult answer);
    // A person runs the real program: message boxes are shown with these dialogs and
    // ExitProcess really ends the program. In tests both are only recorded.
    void SetInteractive(DialogApi* dialogs);
    std::optional<int> exitCode() const; // set once ExitProcess was called
    const std::vector<RecordedMessageBox>& messageBoxes() const;

    const std::vector<RecordedShellExecute>& shellCalls() const;
    // Buffer sizes in bytes of every EnumProcesses call, in order.
    const std::vector<std::uint32_t>& enumProcessesRequests() const;
    int pumpCount() const;
    int openProcessHandles() const; // process handles opened and not yet closed
    int notTopMostCalls() const;
    // Every process TerminateProcess ended, in order.
    const std::vector<RecordedTermination>& terminations() const;
    // Save dialog answers: scripted names first, in order (an empty name cancels); then, when a
    // person runs the program, the real dialog; otherwise the dialog is cancelled.
    void ScriptSaveFileName(const std::string& name);
    // The filter of every Save dialog shown, in order.
    const std::vector<std::string>& saveDialogFilters() const;
    // Every GlobalAlloc and GlobalFree, in order, and the blocks given and not yet freed.
    const std::vector<RecordedMemoryCall>& memoryCalls() const;
    int liveBlocks() const;
    // Every NtQuerySystemInformation query, in order.
    const std::vector<RecordedCounterQuery>& counterQueries() const;
    // The system asks the program to end, as a termination signal does on the host.
    void RequestTermination();

    // Hot keys: every RegisterHotKey call in order, every UnregisterHotKey id in order, and the
    // ids registered now.
    const std::vector<RecordedHotKey>& hotKeyRegistrations() const;
    const std::vector<int>& hotKeyUnregistrations() const;
    std::vector<int> registeredHotKeys() const;
    bool hasHotKeyHandler() const;
    // Another program holds the combination, so registering it fails.
    void TakeHotKey(std::uint32_t modifiers, std::uint32_t virtualKey);
    // The user presses the combination registered under id: the handler runs at once. False when
    // nothing is registered under id or no handler is set.
    bool PressHotKey(int id);

    // The notification area: every Shell_NotifyIcon call in order, the icons shown now, and the
    // icon handles made and not yet destroyed.
    const std::vector<RecordedNotifyCall>& notifyCalls() const;
    std::vector<SimTrayIcon> trayIcons() const;
    int liveTrayIcons() const;
    // The user does something with the mouse (a WM_ message) over the shown icon of hWnd and uID.
    // False when no such icon is shown or it asked for no notifications.
    bool MouseOverTrayIcon(std::uint32_t hWnd, std::uint32_t uID, std::uint32_t mouseMessage);

private:
    SimPlatform();
    static std::unique_ptr<SimPlatform> Load(const std::string& json, const std::string& sourceName,
                                             const std::string& registryDir);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quenvary::platform
