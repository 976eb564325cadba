// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quenvary::platform {
class ClockApi;
}
namespace quenvary::registry {
class RegistryAccess;
}

namespace quenvary::tuning {

// HKEY_LOCAL_MACHINE: the page's own states, REG_SZ texts. "0" to "3" hold the boxes ("0" or
// "1"), "s1" the cache figure (position × 12032), "s2" the server tuning position.
inline constexpr const char* kTuneKey = "software\\voskar\\quenvary\\option\\ram\\tune";

inline constexpr int kBoxCount = 4;
// Slider1: the I/O page lock limit in steps of 12032 KB.
inline constexpr int kCacheFirst = 1;
inline constexpr int kCacheLast = 28;
inline constexpr std::uint32_t kCacheStep = 12032;
// Slider2: the server service's tuning level.
inline constexpr int kServerFirst = 1;
inline constexpr int kServerLast = 4;

// What the tuning page shows: the four boxes Check2(0)-(3), the two sliders and their labels.
struct TuningState {
    std::array<bool, kBoxCount> boxes{};
    int cachePosition = kCacheLast;                     // Slider1
    int serverPosition = kServerFirst;                  // Slider2
    std::string cacheText = "338400 Kb windows cache";  // Label2(23)
    std::string serverText = "338400 Kb windows cache"; // Label2(24)
};

// A Windows value the page writes as REG_DWORD, with its two full key paths (one under each
// control set) in the order they are written.
struct WindowsValue {
    const char* name;
    std::array<const char*, 2> paths;
};

// The current user's visual effects, REG_SZ "0" or "1".
struct EffectValue {
    const char* subKey; // under HKEY_CURRENT_USER
    const char* name;
};

// The tuning page's logic: the tweak boxes, the two sliders and the four presets, and the
// registry values they write. The page's widgets only show state() and pass on the user's
// clicks and slider moves.
class TuningTweaks {
public:
    // changed runs after every change of state(), also between the steps of a loading or a
    // preset, so the page shows each box as it turns while messages are pumped.
    TuningTweaks(registry::RegistryAccess& registry, platform::ClockApi& clock,
                 std::function<void()> changed);

    const TuningState& state() const { return state_; }

    // Brings back the stored states when the page is shown: each box from "0"-"3" (a box that
    // changes writes its value), the sliders from "s1" and "s2" (a position outside a slider's
    // range is not taken), and the server text. The cache text is left as it is.
    void LoadStoredState();

    // The user's click on box `index`, which now shows `checked`.
    void ClickBox(int index, bool checked);
    // Stores the box's state and writes its Windows value at both paths.
    void ApplyTweakBox(int index);
    // The user moved Slider1 or Slider2 to `position`; a position outside the range is ignored.
    void SetCacheLimit(int position);
    void SetServerTuning(int position);

    // The four preset buttons.
    void ApplySpeedPreset();
    void ApplyLowMemoryPreset();
    void ApplyBestSpeedEffects();
    void ApplyBestEffects();

    // The server tuning text for a Slider2 position.
    static std::string ServerTuningText(int position);
    // The Windows value box `index` writes: each box writes the value its caption names.
    static const WindowsValue& BoxValue(int index);
    static const WindowsValue& CacheValue();
    static const WindowsValue& ServerValue();
    // Every Windows value a performance preset writes, in its order.
    static const std::array<const WindowsValue*, 6>& PresetValues();
    static const std::array<EffectValue, 2>& EffectValues();

private:
    // Turns a box on or off; only a real change runs ApplyTweakBox.
    void SetBox(int index, bool on);
    void Write(const WindowsValue& value, std::uint32_t number);
    void StoreState(const std::string& valueName, const std::string& text);
    std::string ReadState(const std::string& valueName);
    void WriteEffects(const char* text);
    void ApplyPreset(const std::array<std::uint32_t, 6>& numbers, bool boxesOn);
    void Changed();

    registry::RegistryAccess& registry_;
    platform::ClockApi& clock_;
    std::function<void()> changed_;
    TuningState state_;
};

// Where the values of the page's controls go, one line per value: "LargeSystemCache in
// HKEY_LOCAL_MACHINE\SYSTEM\ControlSet001\...". The control set's name is the one the store
// keeps (CurrentControlSet leads there).
std::vector<std::string> Destinations(const std::vector<const WindowsValue*>& values);
std::vector<std::string> EffectDestinations();

} // namespace quenvary::tuning
