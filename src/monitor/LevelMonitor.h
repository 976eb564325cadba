// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The graph control: samples the system levels on each tick and draws them as scrolling graphs
// on a grid. Numbers in, pixels out: the control draws only into its own surface; the widget
// that shows it (LevelMonitorWidget) holds nothing but the timer and the screen. A redraw is
// made when the surface is looked at (the screen paints it), so a graph that is not on screen
// samples on but draws nothing.
#include "draw/Surface.h"
#include "monitor/LevelHistory.h"
#include "monitor/LevelSampling.h"
#include "support/PropertyBag.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenvary::monitor {

// The graph draws with the drawing floor's colours and surface.
using draw::Colour;
using draw::Surface;

enum class DiagramStyle : std::int32_t { Lines = 0, Points = 1, Bars = 2 };

// The control's persisted properties with the values a new control has.
struct LevelMonitorProperties {
    Colour BackColor = 0;
    std::int16_t Appearance = 1;  // 0 flat, 1 3-D
    std::int16_t BorderStyle = 1; // 0 none, 1 fixed single
    bool CPUMonitorDisplayed = true;
    bool MemoryLoadDisplayed = true;
    bool PageFileDisplayed = true;
    bool VirtualMemoryDisplayed = true;
    bool HDMonitorDisplayed = true;
    Colour CPUMonitorColor = 0x00FF00;
    Colour MemoryLoadColor = 0x00FFFF;
    Colour PageFileColor = 0x0000FF;
    Colour VirtualMemoryColor = 0xFF0000;
    Colour HDMonitorColor = 0xFF80FF;
    bool DisplayGrid = true;
    Colour DisplayGridColor = 0x008000;
    bool ScrollGrid = true;
    std::int32_t DiagramStyle = 0; // 0 lines, 1 points, 2 bars; any other draws no series
    std::int32_t UpdateInterval = 1000;
    bool Enabled = true;
    std::string HDDriveLetter;

    bool operator==(const LevelMonitorProperties&) const = default;
};

// The values of the properties whose keys are absent from a stored set. They are the new
// control's values, except HDDriveLetter, which a new control takes from the Windows folder.
LevelMonitorProperties AbsentKeyProperties();

// HDDriveLetter as setting it leaves it: "" keeps the old value, two or more characters become
// the first one in upper case and ":\", a single character stays as it is.
std::string NormalisedDriveLetter(const std::string& oldValue, const std::string& text);

// The properties of a stored set; a key that is absent, or whose text is not a value of the
// property, gives the value for an absent key.
LevelMonitorProperties ReadLevelMonitorProperties(const support::PropertyBag& bag);
// Writes every key; a value equal to its value for an absent key is removed instead, since
// reading it back gives the same.
void WriteLevelMonitorProperties(const LevelMonitorProperties& properties, support::PropertyBag& bag);

class LevelMonitor {
public:
    // runTime is false inside a design tool: no sampling, and only the grid is drawn.
    LevelMonitor(LevelSampling& sampling, bool runTime = true);
    ~LevelMonitor();
    LevelMonitor(const LevelMonitor&) = delete;
    LevelMonitor& operator=(const LevelMonitor&) = delete;

    // A control made in a design tool: the new control's values, its drive from the Windows
    // folder, then a redraw.
    void InitNewControl();
    // Reads the stored set; ApplyLoadedProperties puts it to work.
    void ReadProperties(const support::PropertyBag& bag) { properties_ = ReadLevelMonitorProperties(bag); }
    void SaveProperties(support::PropertyBag& bag) const { WriteLevelMonitorProperties(properties_, bag); }
    // Sizes the history to the surface, starts the processor counter and redraws. The timer's
    // period is TimerInterval(); the widget starts it.
    void ApplyLoadedProperties();

    // The inner drawing area, W x H pixels; a resize redraws and keeps the history's size.
    void Resize(int width, int height);

    // One timer tick: nothing while disabled or in a design tool; otherwise the grid moves, one
    // sample is taken, the surface is redrawn and Update is raised with the newest sample.
    void Tick();
    void Redraw();
    // Whether the graph is on screen. Off screen a tick reads only what the displayed series
    // draw (the Update event's other fields keep their values); on screen, every reading.
    void SetOnScreen(bool onScreen) { onScreen_ = onScreen; }
    bool OnScreen() const { return onScreen_; }
    // GridOffset := 0, then a redraw; the history stays.
    void Reset();
    // One sample into the history without a redraw, a grid move or an event, enabled or not.
    SystemLevels GetCurrentSystemLevels();

    const LevelMonitorProperties& properties() const { return properties_; }
    // The timer's period in milliseconds; nothing when the timer does not run (0 ms, as a
    // stopped timer's period, or a negative value that no timer takes).
    std::optional<int> TimerInterval() const;

    void SetBackColor(Colour value);
    void SetAppearance(std::int16_t value);
    void SetBorderStyle(std::int16_t value);
    void SetCPUMonitorDisplayed(bool value);
    void SetMemoryLoadDisplayed(bool value);
    void SetPageFileDisplayed(bool value);
    void SetVirtualMemoryDisplayed(bool value);
    void SetHDMonitorDisplayed(bool value);
    void SetCPUMonitorColor(Colour value);
    void SetMemoryLoadColor(Colour value);
    void SetPageFileColor(Colour value);
    void SetVirtualMemoryColor(Colour value);
    void SetHDMonitorColor(Colour value);
    void SetDisplayGrid(bool value);
    void SetDisplayGridColor(Colour value);
    void SetScrollGrid(bool value);
    void SetDiagramStyle(std::int32_t value);
    void SetUpdateInterval(std::int32_t value);
    void SetEnabled(bool value);
    void SetHDDriveLetter(const std::string& text);

    // The surface, redrawn first when a redraw is due.
    const Surface& surface() const;
    // True while a redraw is due: the surface has not been looked at since the graph changed.
    bool RedrawDue() const { return redrawDue_; }
    const LevelHistory& history() const { return *history_; }
    std::int64_t GridOffset() const;
    bool IsNT() const { return isNT_; }
    // The page-file row's texts from the last sample.
    const PageFileLabels& pageFileLabels() const { return pageFileLabels_; }
    // The newest sample's displayed series in words, for screen readers.
    std::string DescribeNewest() const;

    // Raised after every timer sample with the newest sample.
    std::function<void(const SystemLevels&)> Update;
    // Asked to show the surface anew after every redraw.
    std::function<void()> Refresh;
    // Told the key of each property that changes, so the host can mark its layout changed.
    std::function<void(std::string_view key)> PropertyChanged;

private:
    template <typename T>
    void Set(T LevelMonitorProperties::*field, T value, std::string_view key, bool redraw);
    // The picture of the current state; the surface is its cache.
    void Draw() const;
    void DrawGrid() const;
    void DrawSeries(float SystemLevelSample::*value, Colour colour) const;
    // The grid jumps back once it has moved W - 1 pixels, after the redraw that drew it there;
    // the jump is made before the grid moves again or another redraw is asked for, so the
    // picture drawn later is the one that redraw would have drawn.
    static bool GridWraps(std::int64_t offset, int width);
    void SettleGrid();
    SampleReadings ReadingsNeeded() const;

    LevelSampling& sampling_;
    bool runTime_;
    LevelMonitorProperties properties_;
    mutable Surface surface_;
    mutable bool redrawDue_ = false;
    // The width of the last redraw that drew the grid, while its jump back is still to be made.
    std::optional<int> wrapDue_;
    bool onScreen_ = true;
    std::optional<LevelHistory> history_;
    bool isNT_ = false;
    bool counterStarted_ = false;
    std::int64_t gridOffset_ = 0;
    PageFileLabels pageFileLabels_;
};

} // namespace quenvary::monitor
