// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/HotKey.h"

#include "memory/Options.h"
#include "platform/HotKeyApi.h"
#include "registry/RegistryAccess.h"
#include "support/Numbers.h"

namespace quenvary::memory {

// Ties one Alt combination to the main window. SetUpHotKey clears earlier registrations, reads the
// settings, installs a handler and then registers the key; a press travels through the handler, by
// way of window_.start when there is one, to OnHotKey. Ids are counted up from 1 and only the
// first acts, so the count has to return to 0 before each set-up.
std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // The search from the end must succeed, since a non-blank was found: " X " has first and last
    // at 1, so the length is 1.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

HotKey::HotKey(platform::HotKeyApi& hotKeys, registry::RegistryAccess& registry, HotKeyWindow window)
    : hotKeys_(hotKeys), registry_(registry), window_(std::move(window)) {}

HotKey::~HotKey() {
    TearDown();
}

std::string HotKey::SetUpHotKey() {
    std::string stored;
    registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, settings::kKey, settings::kHotKey, stored);
    const std::string shown = TrimBlanks(stored);

    // Without this reset a second set-up would register under id 2, whose presses OnHotKey
    // ignores.
    UnregisterAllHotKeys();
    RemoveHandler();

    std::string showIcon;
    std::string key;
    registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, settings::kKey,
                            std::to_string(settings::kShowIcon).c_str(), showIcon);
    registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, settings::kKey, settings::kHotKey, key);
    key = TrimBlanks(key);
    refused_ = false;
    if (support::LeadingNumber(showIcon) == 1 && !key.empty()) {
        // Installed ahead of the registration, so the first press already finds it. The lambdas
        // hold this, so the object must outlive work that start puts off.
        hotKeys_.OnHotKey([this](int id) {
            if (window_.start)
                window_.start([this, id] { OnHotKey(id); });
            else
                OnHotKey(id);
        });
        handlerInstalled_ = true;
        // The character's code is the virtual-key code: "X" is the X key, "x" (120) is F9.
        refused_ = !RegisterAltHotKey(platform::MOD_ALT, static_cast<unsigned char>(key.front()));
    }
    return shown;
}

// Shows only the first character, the one SetUpHotKey registers; an empty key is accepted and
// leaves that place empty.
std::string HotKey::RefusalNotice(const std::string& key) {
    return "ALT + " + key.substr(0, 1) +
           " does not work as a hot key here: the desktop did not let the program take it (a Wayland "
           "session never does; another program may hold it). Optimize from the window or the tray.";
}

bool HotKey::RegisterAltHotKey(std::uint32_t modifiers, std::uint32_t virtualKey) {
    // The count rises even when the system refuses, so a refused id is used up and
    // UnregisterAllHotKeys covers it too.
    ++hotKeyCount_;
    return hotKeys_.RegisterHotKey(hotKeyCount_, modifiers, virtualKey);
}

void HotKey::UnregisterAllHotKeys() {
    for (int id = 1; id <= hotKeyCount_; ++id)
        hotKeys_.UnregisterHotKey(id);
    hotKeyCount_ = 0;
}

void HotKey::RemoveHandler() {
    if (!handlerInstalled_)
        return;
    hotKeys_.OnHotKey(nullptr);
    handlerInstalled_ = false;
}

void HotKey::TearDown() {
    UnregisterAllHotKeys();
    RemoveHandler();
}

void HotKey::OnHotKey(int id) {
    if (id != kActingId)
        return;
    if (window_.optimize)
        window_.optimize();
    // Visibility is asked after the optimization, so the choice between hiding and showing follows
    // the window's state at that moment.
    if (window_.isVisible && window_.isVisible()) {
        if (window_.hide)
            window_.hide();
        return;
    }
    // Shown and set to normal twice, as the window has always done it.
    for (int i = 0; i < 2; ++i) {
        if (window_.show)
            window_.show();
        if (window_.showNormal)
            window_.showNormal();
    }
}

void HotKey::StoreChoice(const std::string& comboText) {
    registry_.WriteRegString(platform::HKEY_LOCAL_MACHINE, settings::kKey, settings::kHotKey,
                             TrimBlanks(comboText));
}

} // namespace quenvary::memory
