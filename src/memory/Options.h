// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quenvary::platform {
class AutostartApi;
class SystemApi;
} // namespace quenvary::platform
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::memory {

// The registry values the program keeps for itself. All are REG_SZ texts; a missing value reads
// as the empty text, whose leading number is 0.
namespace settings {
// HKEY_LOCAL_MACHINE: the optimizer's settings.
inline constexpr const char* kKey = "software\\voskar\\quenvary\\ramopt";
// Values "0" to "3": the states ("0" or "1") of the four option boxes; "3" gates the automatic
// optimization and "1" the hot key at the next start.
inline constexpr int kStartWithSystem = 0;
inline constexpr int kShowIcon = 1;
inline constexpr int kClearClipboard = 2;
inline constexpr int kAutoOptimize = 3;
// The automatic optimization's threshold in whole megabytes.
inline constexpr const char* kThreshold = "trigg";
// The hot key's character.
inline constexpr const char* kHotKey = "key";
// HKEY_CURRENT_USER: the start-with-the-system value "quenvary" under both Run keys. Written
// with a final backslash, deleted without one.
inline constexpr const char* kRunKey = "software\\microsoft\\windows\\currentversion\\run\\";
inline constexpr const char* kRunKeyNt = "software\\microsoft\\windows nt\\currentversion\\run\\";
inline constexpr const char* kRunKeyForDelete = "software\\microsoft\\windows\\currentversion\\run";
inline constexpr const char* kRunKeyNtForDelete = "software\\microsoft\\windows nt\\currentversion\\run";
inline constexpr const char* kRunValue = "quenvary";
// The switch the start-with-the-system entry passes: start minimized.
inline constexpr const char* kStartSwitch = "s";
} // namespace settings

// What the threshold slider and its text show after LoadThreshold.
struct ThresholdDisplay {
    int maximum = 0;
    // Nothing when the slider cannot take the stored value (out of its range); it then keeps
    // its position.
    std::optional<int> value;
    std::string text;
};

// The options page's logic: the four option boxes, the threshold of the automatic optimization
// and the trigger itself. The settings key's values are read from the registry once and kept in
// memory by RegistryAccess, which every write of the program goes through.
class MemoryOptions {
public:
    MemoryOptions(registry::RegistryAccess& registry, platform::SystemApi& system,
                  platform::AutostartApi& autostart);

    // A click on option box `index` (0-3) whose new state is `checked`: stores the state; box 0
    // also writes (ticked) or deletes (unticked) the start-with-the-system entries.
    void StoreOption(int index, bool checked);

    // The slider's text while it is moved: "120 MB".
    static std::string ShowThreshold(int sliderValue);
    // "Save Settings": stores the leading number of the slider's text as the threshold.
    void SaveThreshold(const std::string& label5Text);
    // Start-up: the slider's range from the total memory in megabytes as LblMaxPhyicalRam shows
    // it, its position and text from the stored threshold; 50 and "50 Mb" when none is stored.
    ThresholdDisplay LoadThreshold(double totalMegabytes);

    // One tick of Timer1: runs `optimize` when the automatic optimization is on ("3" is 1) and
    // the free memory in whole megabytes (of the figure lblavailableRAM shows) has fallen to the
    // stored threshold. True when it ran.
    bool CheckAutoOptimize(double availableMegabytes, const std::function<void()>& optimize);

    // Start-up: the stored states of the four option boxes ("0" to "3"), so each box shows what
    // acts. Nothing for a value that is missing or cannot be read: that box keeps its design state.
    std::array<std::optional<bool>, 4> StoredOptionStates();

    // The text of the Run values: the executable followed by the start switch.
    std::string StartupCommand();

private:
    std::string ReadSetting(const char* valueName);

    registry::RegistryAccess& registry_;
    platform::SystemApi& system_;
    platform::AutostartApi& autostart_;
};

// A number as decimal text, as the program writes a threshold it read: whole numbers without a
// decimal point (120), others with the digits they need (120.5).
std::string NumberText(double value);

} // namespace quenvary::memory
