// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/Options.h"

#include "platform/AutostartApi.h"
#include "platform/SystemApi.h"
#include "registry/RegistryAccess.h"
#include "support/Numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quenvary::memory {

namespace {
// Keeps the memory page's options and threshold as text values under one registry key and reads
// them back as numbers. Option values are named by their index and hold "1" or "0"; the start-up
// option also updates two Run values and the desktop's autostart entry. The threshold goes from
// label text to stored number, then back to a slider position and text, and CheckAutoOptimize
// compares it with the free memory.
constexpr int kThresholdWithoutSetting = 50;

// A whole number that fits the slider's int, or nothing.
std::optional<int> SliderInt(std::int64_t value) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}
} // namespace

// Whole values below 1e15 print as integers, a bound that also keeps the cast within 64 bits. The
// rest get up to 15 significant digits and a capital E: 12.5 gives "12.5", 1e15 gives "1E+15".
std::string NumberText(double value) {
    if (!std::isfinite(value))
        return "0";
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return support::DecimalText(static_cast<std::int64_t>(value));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

MemoryOptions::MemoryOptions(registry::RegistryAccess& registry, platform::SystemApi& system,
                             platform::AutostartApi& autostart)
    : registry_(registry), system_(system), autostart_(autostart) {
    // Timer1 reads the settings on every tick: from memory, so a store that another process
    // holds never holds up the window. The program's own writes keep them current.
    registry_.KeepInMemory(platform::HKEY_LOCAL_MACHINE, settings::kKey);
}

// The read's success is not passed on, so callers work from the text alone; StoredOptionStates
// needs that result and asks the registry itself.
std::string MemoryOptions::ReadSetting(const char* valueName) {
    std::string text;
    registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, settings::kKey, valueName, text);
    return text;
}

std::string MemoryOptions::StartupCommand() {
    return system_.ApplicationFolder() + system_.PathSeparator() + autostart_.ExecutableName() + " " +
           settings::kStartSwitch;
}

// The start-up index first changes what really starts the program; then every index, that one
// included, has its "1" or "0" written under its own number.
void MemoryOptions::StoreOption(int index, bool checked) {
    if (index == settings::kStartWithSystem && !checked) {
        // A value that is not there is no error.
        registry_.fDeleteValue("HKCU", settings::kRunKeyNtForDelete, settings::kRunValue);
        registry_.fDeleteValue("HKCU", settings::kRunKeyForDelete, settings::kRunValue);
        autostart_.DisableAutostart();
    }
    if (index == settings::kStartWithSystem && checked) {
        const std::string command = StartupCommand();
        registry_.WriteRegString(platform::HKEY_CURRENT_USER, settings::kRunKeyNt, settings::kRunValue,
                                 command);
        registry_.WriteRegString(platform::HKEY_CURRENT_USER, settings::kRunKey, settings::kRunValue,
                                 command);
        // The Run values start nothing on the Linux desktop; its autostart entry does.
        autostart_.EnableAutostart(settings::kStartSwitch);
    }
    registry_.WriteRegString(platform::HKEY_LOCAL_MACHINE, settings::kKey, support::DecimalText(index),
                             checked ? "1" : "0");
}

std::string MemoryOptions::ShowThreshold(int sliderValue) {
    return support::DecimalText(sliderValue) + " MB";
}

// Only the number in front is stored: "75 MB" is saved as "75", so the unit's spelling doesn't
// matter.
void MemoryOptions::SaveThreshold(const std::string& label5Text) {
    registry_.WriteRegString(platform::HKEY_LOCAL_MACHINE, settings::kKey, settings::kThreshold,
                             NumberText(support::LeadingNumber(label5Text)));
}

ThresholdDisplay MemoryOptions::LoadThreshold(double totalMegabytes) {
    ThresholdDisplay display;
    // Clamped before the cast, because converting a double beyond int's range is undefined; 512.9
    // becomes 512.
    const double total = std::floor(totalMegabytes);
    display.maximum = total <= 0                                 ? 0
                      : total >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                 : static_cast<int>(total);
    const double stored = support::LeadingNumber(ReadSetting(settings::kThreshold));
    // A stored 0 counts as no setting and shows the default of 50.
    if (stored == 0) {
        display.value = kThresholdWithoutSetting;
        display.text = NumberText(kThresholdWithoutSetting) + " Mb";
    } else {
        // The position is rounded but the text keeps the fraction: 62.5 puts the slider at 62 and
        // shows "62.5 Mb".
        display.value = SliderInt(support::RoundHalfEven(stored));
        display.text = NumberText(stored) + " Mb";
    }
    // A slider refuses a position outside its range; it then stays where it was.
    if (display.value && (*display.value < 0 || *display.value > display.maximum))
        display.value.reset();
    return display;
}

// Both settings are read at each call, so a changed one counts from the next check. True means the
// condition held, even if no optimize function was given.
bool MemoryOptions::CheckAutoOptimize(double availableMegabytes, const std::function<void()>& optimize) {
    const double threshold = support::LeadingNumber(ReadSetting(settings::kThreshold));
    const double enabled =
        support::LeadingNumber(ReadSetting(std::to_string(settings::kAutoOptimize).c_str()));
    // Rounding down lets a threshold of 50 still act at 50.9 MB free, but not at 51.
    const double freeMegabytes = std::floor(availableMegabytes);
    if (!(threshold >= freeMegabytes && enabled == 1))
        return false;
    if (optimize)
        optimize();
    return true;
}

// Slot i belongs to the value named i. An empty slot means nothing usable was stored, which
// differs from false, an option stored as off.
std::array<std::optional<bool>, 4> MemoryOptions::StoredOptionStates() {
    std::array<std::optional<bool>, 4> states;
    for (int i = 0; i < 4; ++i) {
        std::string text;
        if (!registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, settings::kKey, support::DecimalText(i),
                                     text) ||
            text.empty())
            continue;
        // The same reading the stored value gets where it acts: on when its leading number is 1.
        states[static_cast<std::size_t>(i)] = support::LeadingNumber(text) == 1;
    }
    return states;
}

} // namespace quenvary::memory
