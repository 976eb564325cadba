// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuning/Tweaks.h"

#include "platform/Types.h"
#include "platform/ClockApi.h"
#include "registry/RegistryAccess.h"
#include "support/Numbers.h"

#include <cmath>

namespace quenvary::tuning {

namespace {

// Writes a set of Windows performance settings to the registry and keeps the chosen positions as
// text under kTuneKey, from which LoadStoredState restores them. The constants tie each setting to
// a value name and two key paths, and Write puts the same number under both. Box, cache and server
// changes update state_, then the registry, and report through the Changed callback. Presets write
// all their numbers first and bring the boxes into line afterwards. The window effects are
// separate: they are text values of the current user and have no part in state_.
const char* const kMemoryCurrent =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\currentControlSet\\Control\\Session Manager\\Memory Management";
const char* const kMemory001 =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session Manager\\Memory Management";
const char* const kFileSystemCurrent = "HKEY_LOCAL_MACHINE\\SYSTEM\\currentControlSet\\Control\\FileSystem";
const char* const kFileSystem001 = "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\FileSystem";
const char* const kServerCurrent =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\currentControlSet\\Services\\lanmanserver\\parameters";
const char* const kServer001 =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\lanmanserver\\parameters";

const WindowsValue kDisablePagingExecutive{"DisablePagingExecutive", {kMemoryCurrent, kMemory001}};
const WindowsValue kLargeSystemCache{"LargeSystemCache", {kMemoryCurrent, kMemory001}};
const WindowsValue kNtfsDisableLastAccessUpdate{"NtfsDisableLastAccessUpdate",
                                                {kFileSystem001, kFileSystemCurrent}};
const WindowsValue kNtfsDisable8dot3NameCreation{"NtfsDisable8dot3NameCreation",
                                                 {kFileSystem001, kFileSystemCurrent}};
const WindowsValue kIoPageLockLimit{"IoPageLockLimit", {kMemoryCurrent, kMemory001}};
const WindowsValue kServerSize{"size", {kServer001, kServerCurrent}};

// Each box writes the value its caption names: "Use large System cache.", "Improve Core Kernel
// Performance.", "Disable 8.3 filename creation.", "Disable Time last access on files.".
const std::array<const WindowsValue*, kBoxCount> kBoxValues = {&kLargeSystemCache, &kDisablePagingExecutive,
                                                               &kNtfsDisable8dot3NameCreation,
                                                               &kNtfsDisableLastAccessUpdate};

// The preset figures below are matched to this list by index, so a change of order here must be
// made in both of them too. The order differs from that of kBoxValues.
const std::array<const WindowsValue*, 6> kPresetValues = {
    &kDisablePagingExecutive,       &kLargeSystemCache, &kNtfsDisableLastAccessUpdate,
    &kNtfsDisable8dot3NameCreation, &kIoPageLockLimit,  &kServerSize};

// The keys carry no root; WriteEffects and EffectDestinations each supply HKEY_CURRENT_USER.
const std::array<EffectValue, 2> kEffectValues = {{
    {"Control Panel\\Desktop\\WindowMetrics", "MinAnimate"},
    {"Control Panel\\Desktop", "DragFullWindows"},
}};

// Preset figures in the order of kPresetValues.
constexpr std::array<std::uint32_t, 6> kSpeedPreset = {1, 1, 1, 1, 261834, 3};
// Read by index: 1024 goes to IoPageLockLimit and the last 1 to size.
constexpr std::array<std::uint32_t, 6> kLowMemoryPreset = {1, 0, 0, 0, 1024, 1};

// Must pass before an index is cast to size_t, where a negative one would become a huge number.
bool ValidBox(int index) {
    return index >= 0 && index < kBoxCount;
}

// The full path as the store keeps it: the control set the other path names through its link.
std::string StoredPath(const WindowsValue& value) {
    // Searches by name because the position varies: the memory values list ControlSet001 second,
    // the file system and server values list it first.
    for (const char* path : value.paths)
        if (std::string(path).find("ControlSet001") != std::string::npos)
            return path;
    return value.paths.front();
}

} // namespace

TuningTweaks::TuningTweaks(registry::RegistryAccess& registry, platform::ClockApi& clock,
                           std::function<void()> changed)
    : registry_(registry), clock_(clock), changed_(std::move(changed)) {}

void TuningTweaks::Changed() {
    // The callback is optional; calling an empty std::function would throw.
    if (changed_)
        changed_();
}

std::string TuningTweaks::ReadState(const std::string& valueName) {
    std::string text;
    // The result of the read is not checked. The text starts empty, so a read that leaves it
    // untouched yields an empty string.
    registry_.ReadRegString(platform::HKEY_LOCAL_MACHINE, kTuneKey, valueName, text);
    return text;
}

void TuningTweaks::StoreState(const std::string& valueName, const std::string& text) {
    registry_.WriteRegString(platform::HKEY_LOCAL_MACHINE, kTuneKey, valueName, text);
}

void TuningTweaks::Write(const WindowsValue& value, std::uint32_t number) {
    for (const char* path : value.paths)
        registry_.WriteRegDword(path, value.name, number);
}

void TuningTweaks::LoadStoredState() {
    for (int i = 0; i < kBoxCount; ++i) {
        clock_.PumpMessages();
        // Each box is stored under its own index, box 2 under "2". A stored 1.5 rounds to 2 and is
        // ignored, while 0.5 rounds to 0 and means off.
        const std::int64_t stored =
            support::RoundHalfEven(support::LeadingNumber(ReadState(support::DecimalText(i))));
        // A box is either off or on; any other stored figure is not a state, and the box keeps its own.
        if (stored == 0 || stored == 1)
            SetBox(i, stored == 1);
    }
    // "s1" holds the size in Kb, not the position, so the division undoes the product made in
    // SetCacheLimit. The floor drops a partial step: three steps less 1 Kb gives 2. The result
    // stays a double until the range check, because casting a number too large for int is
    // undefined.
    const double cache = std::floor(support::LeadingNumber(ReadState("s1")) / kCacheStep);
    if (cache >= kCacheFirst && cache <= kCacheLast)
        state_.cachePosition = static_cast<int>(cache);
    // "s2" holds the position itself, so nothing has to be converted back. Unlike a box that
    // changes, a restored position is not written to the Windows values.
    const std::int64_t server = support::RoundHalfEven(support::LeadingNumber(ReadState("s2")));
    if (server >= kServerFirst && server <= kServerLast)
        state_.serverPosition = static_cast<int>(server);
    // Outside the check, so a rejected figure still leaves the text matching the position that was
    // kept.
    state_.serverText = ServerTuningText(state_.serverPosition);
    Changed();
}

// Stores, writes and reports only when the state differs, so loading or a preset leaves matching
// boxes alone. The index is not checked here; both callers loop below kBoxCount.
void TuningTweaks::SetBox(int index, bool on) {
    auto& box = state_.boxes[static_cast<std::size_t>(index)];
    if (box == on)
        return;
    box = on;
    ApplyTweakBox(index);
    Changed();
}

// Does not compare with the old state as SetBox does: a click writes the setting again even when
// the box already had that state.
void TuningTweaks::ClickBox(int index, bool checked) {
    if (!ValidBox(index))
        return;
    state_.boxes[static_cast<std::size_t>(index)] = checked;
    ApplyTweakBox(index);
    Changed();
}

void TuningTweaks::ApplyTweakBox(int index) {
    if (!ValidBox(index))
        return;
    const bool on = state_.boxes[static_cast<std::size_t>(index)];
    StoreState(support::DecimalText(index), on ? "1" : "0");
    // On is 1 for every box, including those whose value disables something: checking box 2 writes
    // 1 to NtfsDisable8dot3NameCreation.
    Write(BoxValue(index), on ? 1 : 0);
}

void TuningTweaks::SetCacheLimit(int position) {
    // A position out of range changes nothing, neither state_ nor the registry. The check also
    // keeps the cast below within valid positions.
    if (position < kCacheFirst || position > kCacheLast)
        return;
    state_.cachePosition = position;
    const std::uint32_t figure = static_cast<std::uint32_t>(position) * kCacheStep;
    state_.cacheText = support::DecimalText(figure) + " Kb windows cache";
    // Reported before the registry writes, so the callback sees the new position and text while
    // the registry still holds the old figure. The box methods report after writing.
    Changed();
    Write(kIoPageLockLimit, figure);
    StoreState("s1", support::DecimalText(figure));
}

void TuningTweaks::SetServerTuning(int position) {
    if (position < kServerFirst || position > kServerLast)
        return;
    state_.serverPosition = position;
    state_.serverText = ServerTuningText(position);
    Changed();
    // The position is itself the number written: 3 stores 3 in size and "3" in "s2".
    Write(kServerSize, static_cast<std::uint32_t>(position));
    StoreState("s2", support::DecimalText(position));
}

void TuningTweaks::ApplyPreset(const std::array<std::uint32_t, 6>& numbers, bool boxesOn) {
    for (std::size_t i = 0; i < kPresetValues.size(); ++i)
        Write(*kPresetValues[i], numbers[i]);
    // Runs after the direct writes. A box that changes stores its new state and writes its own 0
    // or 1 over the number from the first loop; a box already in the wanted state leaves that
    // number in place.
    for (int i = 0; i < kBoxCount; ++i) {
        clock_.PumpMessages();
        SetBox(i, boxesOn);
    }
}

void TuningTweaks::ApplySpeedPreset() {
    ApplyPreset(kSpeedPreset, true);
}

void TuningTweaks::ApplyLowMemoryPreset() {
    ApplyPreset(kLowMemoryPreset, false);
}

void TuningTweaks::WriteEffects(const char* text) {
    // These values are written as strings, not as numbers like the system settings, and both get
    // the same text.
    for (const EffectValue& effect : kEffectValues)
        registry_.WriteRegString(platform::HKEY_CURRENT_USER, effect.subKey, effect.name, text);
}

void TuningTweaks::ApplyBestSpeedEffects() {
    WriteEffects("0");
}

void TuningTweaks::ApplyBestEffects() {
    WriteEffects("1");
}

std::string TuningTweaks::ServerTuningText(int position) {
    switch (position) {
    case 3:
        return "maximum system performance-high memory usage";
    case 4:
        return "maximize communications for network applications";
    // Every position other than 3 and 4 gets this text, so the function has an answer for any
    // number.
    default:
        return "tune for minimal memory usage";
    }
}

const WindowsValue& TuningTweaks::BoxValue(int index) {
    // A bad index throws out_of_range; a negative one becomes a huge size_t and throws as well.
    return *kBoxValues.at(static_cast<std::size_t>(index));
}
const WindowsValue& TuningTweaks::CacheValue() {
    return kIoPageLockLimit;
}
const WindowsValue& TuningTweaks::ServerValue() {
    return kServerSize;
}
const std::array<const WindowsValue*, 6>& TuningTweaks::PresetValues() {
    return kPresetValues;
}
const std::array<EffectValue, 2>& TuningTweaks::EffectValues() {
    return kEffectValues;
}

// Gives one line per value although Write fills two paths; StoredPath picks the one to name.
// Server size reads "size in
// HKEY_LOCAL_MACHINE\SYSTEM\ControlSet001\Services\lanmanserver\parameters". The pointers must not
// be null.
std::vector<std::string> Destinations(const std::vector<const WindowsValue*>& values) {
    std::vector<std::string> lines;
    for (const WindowsValue* value : values)
        lines.push_back(std::string(value->name) + " in " + StoredPath(*value));
    return lines;
}

std::vector<std::string> EffectDestinations() {
    std::vector<std::string> lines;
    for (const EffectValue& effect : kEffectValues)
        lines.push_back(std::string(effect.name) + " in HKEY_CURRENT_USER\\" + effect.subKey);
    return lines;
}

} // namespace quenvary::tuning
