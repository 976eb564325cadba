// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace quenvary::platform {
class HotKeyApi;
}
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::memory {

// What the hot key does to the window around it.
struct HotKeyWindow {
    // Runs one whole optimization (through the trigger box Text1) before returning.
    std::function<void()> optimize;
    // A minimized window counts as visible.
    std::function<bool()> isVisible;
    std::function<void()> show;
    std::function<void()> showNormal;
    std::function<void()> hide;
    // Runs a press's work, now or, while the window is busy with a timer's tick, once that is
    // done; without it a press acts at once.
    std::function<void(std::function<void()>)> start;
};

// The global hot key: Alt plus the stored key optimizes from any program, then shows the main
// window when it is hidden or hides it when it is shown.
class HotKey {
public:
    // The id whose press acts; later registrations get higher ids and do nothing.
    static constexpr int kActingId = 1;

    HotKey(platform::HotKeyApi& hotKeys, registry::RegistryAccess& registry, HotKeyWindow window);
    // Gives the hot keys back, so no press reaches a handler that is gone.
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    // Start-up: returns the stored key without surrounding blanks, for the choice box. When the
    // stored settings ask for it ("1" is 1 and a key is stored) the handler is installed and
    // Alt + the key registered. A refusal changes nothing else; refused() tells the page.
    std::string SetUpHotKey();
    // The last set-up asked for the hot key and the system refused it (no X11 display, as under
    // Wayland, or another program holds the combination).
    bool refused() const { return refused_; }
    // The plain words the options page shows beside the hot-key controls after a refusal.
    static std::string RefusalNotice(const std::string& key);

    // Counts the registration and registers under the count as id.
    bool RegisterAltHotKey(std::uint32_t modifiers, std::uint32_t virtualKey);
    // Unregisters every id handed out so far and starts counting again.
    void UnregisterAllHotKeys();
    // The program's end: every hot key unregistered, the handler removed.
    void TearDown();

    // A press of the combination registered under id.
    void OnHotKey(int id);

    // The choice box's click: stores the choice; it acts from the next start.
    void StoreChoice(const std::string& comboText);

    int hotKeyCount() const { return hotKeyCount_; }
    bool handlerInstalled() const { return handlerInstalled_; }

private:
    void RemoveHandler();

    platform::HotKeyApi& hotKeys_;
    registry::RegistryAccess& registry_;
    HotKeyWindow window_;
    int hotKeyCount_ = 0;
    bool handlerInstalled_ = false;
    bool refused_ = false;
};

// A text without the blanks around it.
std::string TrimBlanks(const std::string& text);

} // namespace quenvary::memory
