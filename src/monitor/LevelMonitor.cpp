// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/LevelMonitor.h"

#include "support/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenvary::monitor {

namespace {

using Props = LevelMonitorProperties;
using support::PropertyBag;

// The drive series keeps its own colour whatever HDMonitorColor holds.
constexpr Colour kDriveColour = 0xFF80FF;
// Held as 64-bit values to serve as the bounds passed to ReadInteger; a number within them
// survives the cast back to std::int32_t.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Ties a stored key to its member, so that reading and writing walk the same table. A property
// added as a row is both loaded and saved.
struct BooleanKey {
    const char* key;
    bool Props::*field;
};
constexpr BooleanKey kBooleans[] = {
    {"CPUMonitorDisplayed", &Props::CPUMonitorDisplayed},
    {"MemoryLoadDisplayed", &Props::MemoryLoadDisplayed},
    {"PageFileDisplayed", &Props::PageFileDisplayed},
    {"VirtualMemoryDisplayed", &Props::VirtualMemoryDisplayed},
    {"HDMonitorDisplayed", &Props::HDMonitorDisplayed},
    {"DisplayGrid", &Props::DisplayGrid},
    {"ScrollGrid", &Props::ScrollGrid},
    {"Enabled", &Props::Enabled},
};

struct ColourKey {
    const char* key;
    Colour Props::*field;
};
// MemoryLoadColor is stored under "MemoryColor".
constexpr ColourKey kColours[] = {
    {"BackColor", &Props::BackColor},
    {"CPUMonitorColor", &Props::CPUMonitorColor},
    {"MemoryColor", &Props::MemoryLoadColor},
    {"PageFileColor", &Props::PageFileColor},
    {"VirtualMemoryColor", &Props::VirtualMemoryColor},
    {"HDMonitorColor", &Props::HDMonitorColor},
    {"DisplayGridColor", &Props::DisplayGridColor},
};

struct ChoiceKey {
    const char* key;
    std::int16_t Props::*field;
};
// These two take only 0 or 1 when read, the same limit their setters apply.
constexpr ChoiceKey kChoices[] = {{"Appearance", &Props::Appearance}, {"BorderStyle", &Props::BorderStyle}};

struct WholeKey {
    const char* key;
    std::int32_t Props::*field;
};
// The whole 32-bit range is accepted here. Odd values are dealt with where they are used: an
// unknown style draws no series, and an interval of 0 or less gives no timer period.
constexpr WholeKey kWholes[] = {{"DiagramStyle", &Props::DiagramStyle},
                                {"UpdateInterval", &Props::UpdateInterval}};

constexpr char kDriveKey[] = "HDDriveLetter";

// Changes ASCII letters only and does not depend on the locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// r(H - v / 100 x H); nothing for a value that is not a number. Far-off values are brought in
// before the whole number is taken; no visible pixel depends on how far they lie.
std::optional<std::int64_t> RowOf(float value, int height) {
    // Must come before the clamp, which would let a NaN through to the rounding.
    if (std::isnan(value))
        return std::nullopt;
    const double far = static_cast<double>(Surface::kFar);
    // Row 0 is the top, so the value is turned over: at height 60, 100 gives row 0, 25 gives 45,
    // and 0 gives 60, one below the last visible row.
    const double row = std::clamp(height - static_cast<double>(value) / 100.0 * height, -far, far);
    return support::RoundHalfEven(row);
}

} // namespace

LevelMonitorProperties AbsentKeyProperties() {
    return {};
}

std::string NormalisedDriveLetter(const std::string& oldValue, const std::string& text) {
    if (text.empty())
        return oldValue;
    if (text.size() == 1)
        return text;
    // Only the first character counts, whatever follows it: "d:\data" gives "D:\".
    return std::string(1, Upper(text[0])) + ":\\";
}

LevelMonitorProperties ReadLevelMonitorProperties(const PropertyBag& bag) {
    // Starting from the absent-key values lets each read below pass the member's present value as
    // its own fallback.
    LevelMonitorProperties p = AbsentKeyProperties();
    for (const auto& [key, field] : kBooleans)
        p.*field = bag.ReadBoolean(key, p.*field);
    // Colours with the high bit set name system colours, which this control does not know.
    for (const auto& [key, field] : kColours)
        p.*field = static_cast<Colour>(bag.ReadInteger(key, p.*field, 0, 0xFFFFFF));
    for (const auto& [key, field] : kChoices)
        p.*field = static_cast<std::int16_t>(bag.ReadInteger(key, p.*field, 0, 1));
    for (const auto& [key, field] : kWholes)
        p.*field = static_cast<std::int32_t>(bag.ReadInteger(key, p.*field, kInt32Min, kInt32Max));
    // The stored text is taken as it is; NormalisedDriveLetter is applied only in
    // SetHDDriveLetter.
    p.HDDriveLetter = bag.ReadText(kDriveKey, p.HDDriveLetter);
    return p;
}

void WriteLevelMonitorProperties(const LevelMonitorProperties& p, PropertyBag& bag) {
    const LevelMonitorProperties absent = AbsentKeyProperties();
    // Removing the key, not just skipping it, matters when the bag already holds an older text:
    // left there, it would be read back in place of the default.
    auto store = [&bag](const char* key, bool isDefault, std::string text) {
        if (isDefault)
            bag.Remove(key);
        else
            bag.Write(key, std::move(text));
    };
    for (const auto& [key, field] : kBooleans)
        store(key, p.*field == absent.*field, p.*field ? "True" : "False");
    for (const auto& [key, field] : kColours)
        store(key, p.*field == absent.*field, std::to_string(p.*field));
    for (const auto& [key, field] : kChoices)
        store(key, p.*field == absent.*field, std::to_string(p.*field));
    for (const auto& [key, field] : kWholes)
        store(key, p.*field == absent.*field, std::to_string(p.*field));
    store(kDriveKey, p.HDDriveLetter == absent.HDDriveLetter, support::QuotedText(p.HDDriveLetter));
}

// The single-slot history is a placeholder, so that code reaching through history_ works before
// ApplyLoadedProperties builds the real one.
LevelMonitor::LevelMonitor(LevelSampling& sampling, bool runTime) : sampling_(sampling), runTime_(runTime) {
    history_.emplace(sampling_, 1, false);
    history_->HDDriveLetter = properties_.HDDriveLetter;
}

// The counter is stopped only if ApplyLoadedProperties started it; a control in a design tool
// never does.
LevelMonitor::~LevelMonitor() {
    if (counterStarted_)
        sampling_.StopCpuCounter(isNT_);
}

void LevelMonitor::InitNewControl() {
    properties_ = LevelMonitorProperties{};
    // The first three characters are the drive root: "C:\Windows" gives "C:\".
    properties_.HDDriveLetter = sampling_.GetWindowsFolder().substr(0, 3);
    Redraw();
}

// The surface must have its size before this call, since the history takes its slot count from the
// surface's width. Building the history anew drops the samples taken so far and needs isNT_ read
// first, because the history keeps its own copy.
void LevelMonitor::ApplyLoadedProperties() {
    isNT_ = sampling_.IsWindowsNT();
    history_.emplace(sampling_, surface_.Width(), isNT_);
    history_->HDDriveLetter = properties_.HDDriveLetter;
    // The flag keeps a second call from starting the counter again and tells the destructor that
    // there is one to stop.
    if (runTime_ && !counterStarted_) {
        sampling_.StartCpuCounter(isNT_);
        counterStarted_ = true;
    }
    Redraw();
}

std::optional<int> LevelMonitor::TimerInterval() const {
    if (!runTime_ || properties_.UpdateInterval <= 0)
        return std::nullopt;
    return properties_.UpdateInterval;
}

void LevelMonitor::Resize(int width, int height) {
    surface_.Resize(width, height);
    Redraw();
}

// The order matters: a pending jump of the grid is settled before the grid moves, and the sample
// is in the history before the redraw is asked for and Update is raised. Whoever reacts to either
// sees the new sample.
void LevelMonitor::Tick() {
    if (!properties_.Enabled || !runTime_)
        return;
    SettleGrid();
    --gridOffset_;
    history_->TakeSample(pageFileLabels_, ReadingsNeeded());
    Redraw();
    if (Update)
        Update(history_->NewestLevels());
}

// Works on the same history as the ticks, so each call also moves the graph one column at its next
// drawing, while the grid stays where it was.
SystemLevels LevelMonitor::GetCurrentSystemLevels() {
    return history_->GetCurrentSystemLevels(pageFileLabels_);
}

void LevelMonitor::Reset() {
    SettleGrid();
    gridOffset_ = 0;
    Redraw();
}

// Off screen the memory reading serves three series, so one of them is enough to ask for it; the
// address space is wanted for the virtual memory series alone. The values follow the member order
// of SampleReadings.
SampleReadings LevelMonitor::ReadingsNeeded() const {
    if (onScreen_)
        return {};
    const Props& p = properties_;
    return {p.MemoryLoadDisplayed || p.PageFileDisplayed || p.VirtualMemoryDisplayed,
            p.VirtualMemoryDisplayed, p.HDMonitorDisplayed, p.CPUMonitorDisplayed};
}

// For a whole width the floor comes to width - 1: 100 gives 99, so the grid wraps once the offset
// reaches -99.
bool LevelMonitor::GridWraps(std::int64_t offset, int width) {
    return offset <= -static_cast<std::int64_t>(std::floor(width - 1.0 / 6));
}

// Tests against the width remembered by the last redraw with a grid, not the present one, so a
// resize in between does not change whether the jump is made. Clearing wrapDue_ makes each redraw
// count once.
void LevelMonitor::SettleGrid() {
    if (wrapDue_ && GridWraps(gridOffset_, *wrapDue_))
        gridOffset_ = 0;
    wrapDue_.reset();
}

// Answers as if the jump had been made, without making it. DrawGrid uses the raw gridOffset_
// instead, because the picture still due has to show the grid before its jump.
std::int64_t LevelMonitor::GridOffset() const {
    return wrapDue_ && GridWraps(gridOffset_, *wrapDue_) ? 0 : gridOffset_;
}

// Draws nothing itself: it marks the picture as out of date, and the next call of surface() draws
// it. Several redraws between two looks therefore cost one drawing. The old jump is settled first
// because wrapDue_ is about to be overwritten.
void LevelMonitor::Redraw() {
    SettleGrid();
    // While the grid is hidden wrapDue_ stays empty, so the offset goes on falling without a jump.
    if (properties_.DisplayGrid)
        wrapDue_ = surface_.Width();
    // Set before Refresh is called, so that a handler which looks at the surface at once gets the
    // new picture.
    redrawDue_ = true;
    if (Refresh)
        Refresh();
}

// Const for the caller although it may draw: the surface and its flag are mutable and act as a
// cache of the state.
const Surface& LevelMonitor::surface() const {
    if (redrawDue_)
        Draw();
    return surface_;
}

// Later drawing covers earlier: the grid lies at the bottom, then processor, memory, page file and
// virtual memory, with the drive series on top.
void LevelMonitor::Draw() const {
    redrawDue_ = false;
    surface_.Clear(properties_.BackColor);
    if (properties_.DisplayGrid)
        DrawGrid();
    if (runTime_) {
        const Props& p = properties_;
        if (p.CPUMonitorDisplayed)
            DrawSeries(&SystemLevelSample::CPULoadPercent, p.CPUMonitorColor);
        if (p.MemoryLoadDisplayed)
            DrawSeries(&SystemLevelSample::MemoryLoadPercent, p.MemoryLoadColor);
        if (p.PageFileDisplayed)
            DrawSeries(&SystemLevelSample::PageFileAvailablePercent, p.PageFileColor);
        if (p.VirtualMemoryDisplayed)
            DrawSeries(&SystemLevelSample::VirtualMemoryAvailablePercent, p.VirtualMemoryColor);
        if (p.HDMonitorDisplayed)
            DrawSeries(&SystemLevelSample::HDAvailablePercent, kDriveColour);
    }
}

void LevelMonitor::DrawGrid() const {
    const int w = surface_.Width();
    const int h = surface_.Height();
    const Colour colour = properties_.DisplayGridColor;
    if (w > 0 && h > 0) {
        // A step below 1 (a surface narrower than 7 or lower than 5 pixels) would never advance.
        const std::int64_t sx = support::RoundHalfEven((w - 1) / 11.0);
        // Six steps down and eleven across: a surface 111 wide and 61 high gives steps of 10 both
        // ways.
        const std::int64_t sy = support::RoundHalfEven((h - 1) / 6.0);
        if (sx >= 1) {
            // The skip is a whole number of steps, so the lines keep their places: with a step of
            // 10 and an offset of -25, x becomes -5 and the visible lines fall at 5, 15, 25 and so
            // on. It also keeps the loop short when the offset is far below zero.
            std::int64_t x = properties_.ScrollGrid ? gridOffset_ : 0;
            // Lines left of the surface draw nothing; the first one that can is where to start.
            if (x < 0)
                x += (-x / sx) * sx;
            for (; x <= w - 1; x += sx)
                surface_.Line(x, 0, x, h, colour);
        }
        if (sy >= 1)
            for (std::int64_t y = 0; y <= h - 1; y += sy)
                surface_.Line(0, y, w, y, colour);
        // Drawn after the lines and without the offset, so the frame stays still while the grid
        // scrolls.
        surface_.Outline(0, 0, w - 1, h - 1, colour);
    }
}

// The member pointer picks the field to plot, so one routine serves all five series.
void LevelMonitor::DrawSeries(float SystemLevelSample::*value, Colour colour) const {
    const auto& samples = history_->LevelHistorySlots();
    const std::int64_t slotCount = static_cast<std::int64_t>(samples.size());
    const int w = surface_.Width();
    const int h = surface_.Height();
    // The newest sample stays at the right edge: column x shows slot x + shift, so a surface
    // resized after loading never reads beyond the history's samples.
    const std::int64_t shift = slotCount - w;
    // Starts at the later of the first real sample and the slot in column 0. With 100 slots, a
    // surface 80 wide has a shift of 20 and starts no earlier than slot 20; one 120 wide has a
    // shift of -20 and leaves its first 20 columns empty.
    const std::int64_t first = std::max<std::int64_t>(history_->FirstValidIndex() + 1, shift);
    // Stops one short of the newest slot because a line needs the sample after it; a history with
    // a single sample draws nothing.
    for (std::int64_t s = first; s <= slotCount - 2; ++s) {
        const std::int64_t x = s - shift;
        const auto y = RowOf(samples[static_cast<std::size_t>(s)].*value, h);
        // A value that is not a number leaves a gap and does not end the series.
        if (!y)
            continue;
        switch (properties_.DiagramStyle) {
        case static_cast<std::int32_t>(DiagramStyle::Lines):
            // The segment is also left out when its far end is not a number.
            if (const auto next = RowOf(samples[static_cast<std::size_t>(s + 1)].*value, h))
                surface_.Line(x, *y, x + 1, *next, colour);
            break;
        case static_cast<std::int32_t>(DiagramStyle::Points):
            surface_.SetPixel(x + 1, *y, colour);
            break;
        case static_cast<std::int32_t>(DiagramStyle::Bars):
            // The bar runs from the value's row down to the bottom edge.
            surface_.Line(x, *y, x, h, colour);
            break;
        default:
            // The style is the same for every sample, so there is nothing further to draw.
            return;
        }
    }
}

std::string LevelMonitor::DescribeNewest() const {
    const auto& samples = history_->LevelHistorySlots();
    if (history_->FirstValidIndex() >= static_cast<int>(samples.size()) - 1)
        return "No samples yet";
    const SystemLevelSample& s = samples.back();
    const Props& p = properties_;
    const struct {
        bool shown;
        const char* name;
        float value;
    } series[] = {{p.CPUMonitorDisplayed, "Processor load", s.CPULoadPercent},
                  {p.MemoryLoadDisplayed, "Memory load", s.MemoryLoadPercent},
                  {p.PageFileDisplayed, "Page file in use", s.PageFileAvailablePercent},
                  {p.VirtualMemoryDisplayed, "Virtual memory in use", s.VirtualMemoryAvailablePercent},
                  {p.HDMonitorDisplayed, "Drive free", s.HDAvailablePercent}};
    std::string text;
    for (const auto& one : series) {
        if (!one.shown)
            continue;
        // Tested on the text and not on the position in the table, so hidden series leave no stray
        // comma.
        if (!text.empty())
            text += ", ";
        text += one.name;
        // A failed processor reading is stored as -1.
        if (one.value == -1) {
            text += " unknown";
        } else {
            text += ' ';
            // Rounds as NewestLevels does, halves to the even number: 12.5 reads 12 and 13.5 reads
            // 14.
            text += support::DecimalText(support::RoundHalfEven(one.value));
            text += '%';
        }
    }
    // Empty when no series is displayed.
    return text;
}

// The common path of the setters. An equal value ends here without a notice or a redraw. Otherwise
// the value is stored before PropertyChanged is called, since a handler may read it back, as the
// widget does for its border and timer; the redraw comes last and so takes in what the handler
// changed.
template <typename T>
void LevelMonitor::Set(T LevelMonitorProperties::*field, T value, std::string_view key, bool redraw) {
    if (properties_.*field == value)
        return;
    properties_.*field = std::move(value);
    if (PropertyChanged)
        PropertyChanged(key);
    if (redraw)
        Redraw();
}

void LevelMonitor::SetBackColor(Colour v) {
    Set(&Props::BackColor, v, "BackColor", true);
}
// Any other value is ignored without a notice, and the old one stays.
void LevelMonitor::SetAppearance(std::int16_t v) {
    if (v == 0 || v == 1)
        Set(&Props::Appearance, v, "Appearance", true);
}
void LevelMonitor::SetBorderStyle(std::int16_t v) {
    if (v == 0 || v == 1)
        Set(&Props::BorderStyle, v, "BorderStyle", true);
}
void LevelMonitor::SetCPUMonitorDisplayed(bool v) {
    Set(&Props::CPUMonitorDisplayed, v, "CPUMonitorDisplayed", true);
}
void LevelMonitor::SetMemoryLoadDisplayed(bool v) {
    Set(&Props::MemoryLoadDisplayed, v, "MemoryLoadDisplayed", true);
}
void LevelMonitor::SetPageFileDisplayed(bool v) {
    Set(&Props::PageFileDisplayed, v, "PageFileDisplayed", true);
}
void LevelMonitor::SetVirtualMemoryDisplayed(bool v) {
    Set(&Props::VirtualMemoryDisplayed, v, "VirtualMemoryDisplayed", true);
}
void LevelMonitor::SetHDMonitorDisplayed(bool v) {
    Set(&Props::HDMonitorDisplayed, v, "HDMonitorDisplayed", true);
}
void LevelMonitor::SetCPUMonitorColor(Colour v) {
    Set(&Props::CPUMonitorColor, v, "CPUMonitorColor", true);
}
// Reports the key the colour is stored under, which differs from the member's name.
void LevelMonitor::SetMemoryLoadColor(Colour v) {
    Set(&Props::MemoryLoadColor, v, "MemoryColor", true);
}
void LevelMonitor::SetPageFileColor(Colour v) {
    Set(&Props::PageFileColor, v, "PageFileColor", true);
}
void LevelMonitor::SetVirtualMemoryColor(Colour v) {
    Set(&Props::VirtualMemoryColor, v, "VirtualMemoryColor", true);
}
// No redraw, because the drive series is drawn in kDriveColour and the picture does not depend on
// this property.
void LevelMonitor::SetHDMonitorColor(Colour v) {
    Set(&Props::HDMonitorColor, v, "HDMonitorColor", false);
}
void LevelMonitor::SetDisplayGrid(bool v) {
    Set(&Props::DisplayGrid, v, "DisplayGrid", true);
}
void LevelMonitor::SetDisplayGridColor(Colour v) {
    Set(&Props::DisplayGridColor, v, "DisplayGridColor", true);
}
void LevelMonitor::SetScrollGrid(bool v) {
    Set(&Props::ScrollGrid, v, "ScrollGrid", true);
}
void LevelMonitor::SetDiagramStyle(std::int32_t v) {
    Set(&Props::DiagramStyle, v, "DiagramStyle", true);
}
// The picture does not change; the host learns of it through PropertyChanged and sets its timer
// anew from TimerInterval.
void LevelMonitor::SetUpdateInterval(std::int32_t v) {
    Set(&Props::UpdateInterval, v, "UpdateInterval", false);
}
// Disabling makes Tick return early but keeps the samples and the picture. TimerInterval does not
// look at this property.
void LevelMonitor::SetEnabled(bool v) {
    Set(&Props::Enabled, v, "Enabled", true);
}
void LevelMonitor::SetHDDriveLetter(const std::string& text) {
    // An empty text yields the old value, which Set sees as no change, so no notice goes out.
    Set(&Props::HDDriveLetter, NormalisedDriveLetter(properties_.HDDriveLetter, text), kDriveKey, false);
    // The history reads its own copy of the drive, so it has to follow the property. Samples
    // already taken stay in the graph; the new drive counts from the next reading.
    history_->HDDriveLetter = properties_.HDDriveLetter;
}

} // namespace quenvary::monitor
