// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Platform.h"
#include "platform/TrayApi.h"
#include "platform/sim/SimCorePlatform.h"

#include <QImage>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenvary::platform {

struct RecordedMessageBox {
    std::string text;
    std::string title;
    MessageBoxButtons buttons;
    MessageBoxIcon icon;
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
    std::vector<QImage> larger; // the same figure at the larger sizes the icon holds
    std::string tip;
};

// The simulated machine with a window: SimCorePlatform and the window's parts, with recorders
// for both.
class SimPlatform final : public Platform {
public:
    // A machine from a fixture, as SimCorePlatform::FromFixtureFile and FromJson read it.
    static std::unique_ptr<SimPlatform> FromFixtureFile(const std::string& path,
                                                        const std::string& registryDir = {});
    static std::unique_ptr<SimPlatform> FromJson(const std::string& json,
                                                 const std::string& registryDir = {});
    ~SimPlatform() override;

    MemoryApi& memory() override;
    ProcessApi& processes() override;
    ProcessFiguresApi& processFigures() override;
    SystemApi& system() override;
    RegistryApi& registry() override;
    FileApi& files() override;
    RunHistoryApi& runHistory() override;
    ClockApi& clock() override;
    ShellApi& shell() override;
    DialogApi& dialogs() override;
    WindowApi& windows() override;
    HotKeyApi& hotKeys() override;
    AutostartApi& autostart() override;
    TrayApi& tray() override;

    // The headless machine below the window's parts, and its state and recorders.
    SimCorePlatform& core();
    SimMachine& machine();
    const SimMachine& machine() const;
    SqliteRegistry& registryStore();
    const std::vector<std::uint32_t>& enumProcessesRequests() const;
    int pumpCount() const;
    int openProcessHandles() const;
    const std::vector<RecordedTermination>& terminations() const;
    const std::vector<RecordedMemoryCall>& memoryCalls() const;
    int liveBlocks() const;
    const std::vector<RecordedCounterQuery>& counterQueries() const;

    // Modal answers: scripted answers are used first, in order; then, when a person runs the
    // real program on the sim machine, the real dialogs; otherwise the first button's answer.
    void ScriptAnswer(MessageBoxResult answer);
    // A person runs the real program: message boxes are shown with these dialogs and
    // ExitProcess really ends the program. In tests both are only recorded.
    void SetInteractive(DialogApi* dialogs);
    std::optional<int> exitCode() const; // set once ExitProcess was called
    const std::vector<RecordedMessageBox>& messageBoxes() const;

    const std::vector<RecordedShellExecute>& shellCalls() const;
    int notTopMostCalls() const;
    // Save dialog answers: scripted names first, in order (an empty name cancels); then, when a
    // person runs the program, the real dialog; otherwise the dialog is cancelled.
    void ScriptSaveFileName(const std::string& name);
    // The filter of every Save dialog shown, in order.
    const std::vector<std::string>& saveDialogFilters() const;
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
    explicit SimPlatform(std::unique_ptr<SimCorePlatform> core);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quenvary::platform
