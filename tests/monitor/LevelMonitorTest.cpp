// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/LevelMonitor.h"
#include "MonitorTestMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

using namespace quenvary;
using monitor::Colour;
using monitor::LevelMonitor;

namespace {

constexpr Colour kYellow = 0x00FFFF;
constexpr Colour kGreen = 0x00FF00;
constexpr Colour kGridGreen = 0x008000;
constexpr std::uint64_t kSecond = 10'000'000;

using Pixels = std::set<std::pair<int, int>>;

// Every pixel of the surface in the colour.
Pixels Lit(const LevelMonitor& graph, Colour colour) {
    Pixels lit;
    const auto& surface = graph.surface();
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x)
            if (surface.PixelAt(x, y) == colour)
                lit.insert({x, y});
    return lit;
}

// The pixels from (x, top) to (x, bottom), both included.
Pixels Column(int x, int top, int bottom) {
    Pixels pixels;
    for (int y = top; y <= bottom; ++y)
        pixels.insert({x, y});
    return pixels;
}

Pixels Join(Pixels a, const Pixels& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// The grid pixels of one row (x positions) or one column (y positions).
std::vector<int> GridInRow(const LevelMonitor& graph, int y) {
    std::vector<int> xs;
    for (int x = 0; x < graph.surface().Width(); ++x)
        if (graph.surface().PixelAt(x, y) == kGridGreen)
            xs.push_back(x);
    return xs;
}

// A graph on a small NT machine, loaded from stored keys, W x H pixels inside.
struct Graph {
    std::unique_ptr<platform::SimPlatform> sim = monitortest::Machine();
    monitor::LevelSampling sampling{sim->system(), sim->memory()};
    LevelMonitor graph{sampling};

    // script sets the machine's readings up before the graph loads and starts its counter.
    Graph(int width, int height, std::vector<std::pair<const char*, const char*>> stored,
          const std::function<void(platform::SimMachine&)>& script = {}) {
        if (script)
            script(sim->machine());
        support::PropertyBag bag;
        for (const auto& [key, value] : stored)
            bag.Write(key, value);
        graph.ReadProperties(bag);
        graph.Resize(width, height);
        graph.ApplyLoadedProperties();
    }
    // Ticks with the memory load at each of the values.
    void TickMemoryLoads(std::initializer_list<std::uint32_t> loads) {
        for (std::uint32_t load : loads) {
            sim->machine().memory.memoryLoad = load;
            graph.Tick();
        }
    }
};

// Only the memory load, in yellow, on black without a grid: what each case draws is then all
// there is.
const std::vector<std::pair<const char*, const char*>> kMemoryOnly = {
    {"CPUMonitorDisplayed", "False"}, {"PageFileDisplayed", "False"}, {"VirtualMemoryDisplayed", "False"},
    {"HDMonitorDisplayed", "False"},  {"DisplayGrid", "False"},
};

std::vector<std::pair<const char*, const char*>> With(std::vector<std::pair<const char*, const char*>> keys,
                                                      std::pair<const char*, const char*> extra) {
    keys.push_back(extra);
    return keys;
}

} // namespace

TEST(LevelMonitorLines, FirstTickDrawsNothingAndTheSecondOneSegmentWithoutItsEndPoint) {
    Graph g(572, 114, kMemoryOnly);
    EXPECT_EQ(g.graph.history().FirstValidIndex(), 571);
    g.TickMemoryLoads({50});
    EXPECT_EQ(g.graph.history().FirstValidIndex(), 570);
    EXPECT_TRUE(Lit(g.graph, kYellow).empty());

    // 50 % lies on y = 57, 100 % on y = 0. The segment (570, 57)-(571, 0) is 57 steps high: the
    // first 29 in column 570, the next 28 in column 571; its end point (571, 0) stays black.
    g.TickMemoryLoads({100});
    EXPECT_EQ(Lit(g.graph, kYellow), Join(Column(570, 29, 57), Column(571, 1, 28)));
    EXPECT_EQ(g.graph.surface().PixelAt(571, 0), 0u);
}

TEST(LevelMonitorLines, AfterAFullWidthOfTicksEveryColumnButTheFirstIsDrawnAndTheHistoryStaysFull) {
    Graph g(572, 114, kMemoryOnly);
    for (int tick = 0; tick < 571; ++tick)
        g.TickMemoryLoads({50});
    EXPECT_EQ(g.graph.history().FirstValidIndex(), 0);
    // A flat line at y = 57 from column 1 (the segment of slots 1 and 2) to column 570; the
    // last segment ends in 571 without painting it.
    Pixels flat;
    for (int x = 1; x <= 570; ++x)
        flat.insert({x, 57});
    EXPECT_EQ(Lit(g.graph, kYellow), flat);
    g.TickMemoryLoads({50, 50});
    EXPECT_EQ(g.graph.history().FirstValidIndex(), 0);
    EXPECT_EQ(Lit(g.graph, kYellow), flat);
}

TEST(LevelMonitorStyles, EachStyleDrawsItsOwnPixels) {
    // Three samples: 50 % (y 57), 100 % (y 0), 0 % (y 114, one row below the surface).
    struct Case {
        const char* style;
        Pixels expected;
    } cases[] = {
        // Lines: (569,57)-(570,0) as above one column left, then (570,0)-(571,114): 114 steps
        // down; step 57 lies half-way between the columns and stays on the start's side, so 58
        // in column 570 (y 0..57) and 56 in 571 (y 58..113).
        {"0",
         Join(Join(Column(569, 29, 57), Column(570, 1, 28)), Join(Column(570, 0, 57), Column(571, 58, 113)))},
        // Points: each sample one column right of its line position; the 0 % of the newest
        // sample is not drawn at all.
        {"1", {{570, 57}, {571, 0}}},
        // Bars: down to H, never the newest sample.
        {"2", Join(Column(569, 57, 113), Column(570, 0, 113))},
        // Any other style draws no series.
        {"3", {}},
        {"-1", {}},
    };
    for (const Case& c : cases) {
        Graph g(572, 114, With(kMemoryOnly, {"DiagramStyle", c.style}));
        g.TickMemoryLoads({50, 100, 0});
        EXPECT_EQ(g.graph.history().FirstValidIndex(), 568);
        EXPECT_EQ(Lit(g.graph, kYellow), c.expected) << "DiagramStyle " << c.style;
    }
}

TEST(LevelMonitorStyles, BarsAtHalfLoadRunFromTheMiddleToTheBottom) {
    Graph g(572, 114, With(kMemoryOnly, {"DiagramStyle", "2"}));
    g.TickMemoryLoads({50, 50, 50, 50});
    // Slots 568 to 571 hold samples; the bars of 568, 569 and 570 run from y 57 to y 114,
    // which paints rows 57 to 113.
    EXPECT_EQ(Lit(g.graph, kYellow),
              Join(Join(Column(568, 57, 113), Column(569, 57, 113)), Column(570, 57, 113)));
}

TEST(LevelMonitorValues, OutOfRangeValuesAreNotClampedAndLieBeyondTheEdges) {
    // Memory load 150 % lies at y = -57, above the top edge: the segment from 50 % climbs in
    // column 570 past the top (58 of its 114 steps lie there) and paints nothing in 571.
    Graph high(572, 114, kMemoryOnly);
    high.TickMemoryLoads({50, 150});
    EXPECT_EQ(Lit(high.graph, kYellow), Column(570, 0, 57));

    // A failed processor reading is -1 %: y = r(115.14) = 115, just below the bottom edge. The
    // segment from there to 50 % (y 57): 58 steps, 30 in column 570 (y 115..86, of which 86..113
    // show) and 28 in column 571 (y 85..58).
    Graph cpu(572, 114,
              {{"MemoryLoadDisplayed", "False"},
               {"PageFileDisplayed", "False"},
               {"VirtualMemoryDisplayed", "False"},
               {"HDMonitorDisplayed", "False"},
               {"DisplayGrid", "False"}},
              [](platform::SimMachine& machine) {
                  // The load starts the counter at (0, 0); the first reading fails, the second
                  // finds half of a second idle.
                  machine.counters.systemTimes = {0, std::nullopt, kSecond};
                  machine.counters.idleTimes = {0, kSecond / 2};
              });
    cpu.graph.Tick();
    ASSERT_EQ(cpu.graph.history().LevelHistorySlots()[571].CPULoadPercent, -1);
    EXPECT_EQ(cpu.graph.DescribeNewest(), "Processor load unknown");
    cpu.graph.Tick();
    ASSERT_EQ(cpu.graph.history().LevelHistorySlots()[571].CPULoadPercent, 50);
    EXPECT_EQ(Lit(cpu.graph, kGreen), Join(Column(570, 86, 113), Column(571, 58, 85)));
}

TEST(LevelMonitorGrid, ScrollingGridMovesLeftOnePixelPerTickAndJumpsBack) {
    Graph g(572, 114,
            {{"CPUMonitorDisplayed", "False"},
             {"MemoryLoadDisplayed", "False"},
             {"PageFileDisplayed", "False"},
             {"VirtualMemoryDisplayed", "False"},
             {"HDMonitorDisplayed", "False"}});
    // Steps: r(571 / 11) = 52 across, r(113 / 6) = 19 down; the outline holds columns 0 and 571
    // and rows 0 and 113. Row 10 crosses only the vertical lines.
    const std::vector<int> still = {0, 52, 104, 156, 208, 260, 312, 364, 416, 468, 520, 571};
    const std::vector<int> movedOne = {0, 51, 103, 155, 207, 259, 311, 363, 415, 467, 519, 571};
    const std::vector<int> moved571 = {0, 1, 53, 105, 157, 209, 261, 313, 365, 417, 469, 521, 571};
    EXPECT_EQ(GridInRow(g.graph, 10), still);
    g.graph.Tick();
    EXPECT_EQ(g.graph.GridOffset(), -1);
    EXPECT_EQ(GridInRow(g.graph, 10), movedOne);
    for (int tick = 1; tick < 570; ++tick)
        g.graph.Tick();
    EXPECT_EQ(g.graph.GridOffset(), -570);
    // The tick that reaches -571 draws there, then the offset returns to 0.
    g.graph.Tick();
    EXPECT_EQ(GridInRow(g.graph, 10), moved571);
    EXPECT_EQ(g.graph.GridOffset(), 0);
    g.graph.Tick();
    EXPECT_EQ(GridInRow(g.graph, 10), movedOne);

    // Reset puts the grid back at once; the history stays.
    const int firstValid = g.graph.history().FirstValidIndex();
    g.graph.Reset();
    EXPECT_EQ(GridInRow(g.graph, 10), still);
    EXPECT_EQ(g.graph.history().FirstValidIndex(), firstValid);

    // Without scrolling the lines stay where they are.
    g.graph.SetScrollGrid(false);
    for (int tick = 0; tick < 7; ++tick)
        g.graph.Tick();
    EXPECT_EQ(GridInRow(g.graph, 10), still);
    // The horizontal lines and the outline, seen down column 10.
    std::vector<int> ys;
    for (int y = 0; y < 114; ++y)
        if (g.graph.surface().PixelAt(10, y) == kGridGreen)
            ys.push_back(y);
    EXPECT_EQ(ys, (std::vector<int>{0, 19, 38, 57, 76, 95, 113}));
}

TEST(LevelMonitorGrid, StepsBelowOneAreNotDrawnWithAndTinySurfacesKeepTheirOutline) {
    // 6 x 4: r(5 / 11) = 0 and r(3 / 6) = r(0.5) = 0; only the outline is drawn.
    Graph small(6, 4, {});
    small.graph.Tick();
    Pixels outline;
    for (int x = 0; x < 6; ++x)
        outline.insert({x, 0}), outline.insert({x, 3});
    for (int y = 0; y < 4; ++y)
        outline.insert({0, y}), outline.insert({5, y});
    EXPECT_EQ(Lit(small.graph, kGridGreen), outline);

    // One pixel: the outline is that pixel.
    Graph dot(1, 1, {{"CPUMonitorDisplayed", "False"}});
    dot.graph.Tick();
    EXPECT_EQ(Lit(dot.graph, kGridGreen), (Pixels{{0, 0}}));
}

TEST(LevelMonitorGrid, ASurfaceResizedAfterLoadingNeverReadsBeyondTheHistory) {
    Graph g(20, 10, kMemoryOnly);
    g.TickMemoryLoads({50, 50});
    ASSERT_EQ(g.graph.history().Width(), 20);
    // Wider: the history keeps its 20 slots and the newest sample stays at the right edge.
    g.graph.Resize(40, 10);
    g.TickMemoryLoads({50});
    EXPECT_EQ(g.graph.history().Width(), 20);
    EXPECT_EQ(Lit(g.graph, kYellow), (Pixels{{37, 5}, {38, 5}}));
    // Narrower than the history: the newest samples still end at the right edge.
    g.graph.Resize(10, 10);
    g.TickMemoryLoads({50});
    EXPECT_EQ(Lit(g.graph, kYellow), (Pixels{{6, 5}, {7, 5}, {8, 5}}));
    // And a surface of nothing.
    g.graph.Resize(0, 0);
    g.TickMemoryLoads({50});
    EXPECT_EQ(g.graph.surface().Width(), 0);
}

TEST(LevelMonitorEvents, UpdateCarriesTheNewestSampleAndDisablingStopsTicks) {
    Graph g(30, 20, kMemoryOnly);
    std::vector<monitor::SystemLevels> updates;
    g.graph.Update = [&updates](const monitor::SystemLevels& levels) { updates.push_back(levels); };
    g.TickMemoryLoads({40});
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].MemoryLoadPercent, 40);
    EXPECT_EQ(updates[0].HDTotalBytes, 0u); // no drive is stored: the absent key's "" is no drive
    EXPECT_EQ(g.graph.DescribeNewest(), "Memory load 40%");

    g.graph.SetEnabled(false);
    const QImage before = g.graph.surface().image();
    g.TickMemoryLoads({80, 80});
    EXPECT_EQ(updates.size(), 1u);
    EXPECT_EQ(g.graph.GridOffset(), -1);
    EXPECT_EQ(g.graph.surface().image(), before);
    // The query method still samples and moves the history, without a redraw or an event.
    const int firstValid = g.graph.history().FirstValidIndex();
    EXPECT_EQ(g.graph.GetCurrentSystemLevels().MemoryLoadPercent, 80);
    EXPECT_EQ(g.graph.history().FirstValidIndex(), firstValid - 1);
    EXPECT_EQ(g.graph.surface().image(), before);
    EXPECT_EQ(updates.size(), 1u);
}

TEST(LevelMonitorEvents, InADesignToolOnlyTheGridIsDrawnAndNothingSamples) {
    auto sim = monitortest::Machine();
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    LevelMonitor graph(sampling, false);
    graph.Resize(30, 20);
    graph.InitNewControl();
    EXPECT_EQ(graph.properties().HDDriveLetter, "C:\\"); // from the Windows folder "C:\WINDOWS"
    graph.ApplyLoadedProperties();
    EXPECT_FALSE(graph.TimerInterval().has_value());
    graph.Tick();
    EXPECT_EQ(graph.history().FirstValidIndex(), 29);
    EXPECT_EQ(graph.GridOffset(), 0);
    EXPECT_FALSE(Lit(graph, kGridGreen).empty());
}

namespace {

// The memory load of tick t: a saw-tooth with a jump, so every segment differs from the last.
std::uint32_t LoadOfTick(int t) {
    return static_cast<std::uint32_t>((t * 37) % 101);
}

// Memory load and processor, a scrolling grid: every kind of pixel the page's graphs draw.
const std::vector<std::pair<const char*, const char*>> kGridAndTwoSeries = {
    {"PageFileDisplayed", "False"}, {"VirtualMemoryDisplayed", "False"}, {"HDMonitorDisplayed", "False"}};

} // namespace

// One graph stays on screen and is painted after every tick; the other is put off screen and
// not looked at for a while, then looked at again. 60 pixels wide, so the grid jumps back after
// 59 ticks.
TEST(LevelMonitorOffScreen, AGraphShownAgainShowsWhatItWouldHaveShownHadItStayedOnScreen) {
    struct Case {
        const char* name;
        int hiddenTicks;
        // Done to both graphs half-way through the hidden ticks.
        std::function<void(LevelMonitor&)> meanwhile;
    };
    const std::vector<Case> cases = {
        {"one tick", 1, {}},
        {"a few ticks", 7, {}},
        // Three ticks on screen, then hidden up to the tick the grid jumps back on, ending on
        // it, and one past it.
        {"up to the jump back", 55, {}},
        {"ending on the jump back", 56, {}},
        {"one past the jump back", 57, {}},
        {"twice across the whole width", 130, {}},
        {"the grid switched off and on", 90,
         [](LevelMonitor& g) {
             g.SetDisplayGrid(false);
             g.SetDisplayGrid(true);
         }},
        {"the grid switched off", 70, [](LevelMonitor& g) { g.SetDisplayGrid(false); }},
        {"the grid put back", 30, [](LevelMonitor& g) { g.Reset(); }},
        {"points instead of lines", 20, [](LevelMonitor& g) { g.SetDiagramStyle(1); }},
        {"a narrower surface", 80, [](LevelMonitor& g) { g.Resize(40, 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph shown(60, 30, kGridAndTwoSeries);
        Graph hidden(60, 30, kGridAndTwoSeries);
        int tick = 0;
        auto both = [&](int ticks, bool hiddenLooks) {
            for (int end = tick + ticks; tick < end; ++tick) {
                shown.TickMemoryLoads({LoadOfTick(tick)});
                hidden.TickMemoryLoads({LoadOfTick(tick)});
                (void)shown.graph.surface();
                if (hiddenLooks)
                    (void)hidden.graph.surface();
            }
        };
        both(3, true);
        hidden.graph.SetOnScreen(false);
        both(c.hiddenTicks / 2, false);
        if (c.meanwhile) {
            c.meanwhile(shown.graph);
            (void)shown.graph.surface();
            c.meanwhile(hidden.graph);
        }
        both(c.hiddenTicks - c.hiddenTicks / 2, false);
        EXPECT_TRUE(hidden.graph.RedrawDue());
        hidden.graph.SetOnScreen(true);
        EXPECT_EQ(hidden.graph.GridOffset(), shown.graph.GridOffset());
        EXPECT_EQ(hidden.graph.surface().image(), shown.graph.surface().image());
        // And it goes on from there as one.
        both(5, true);
        EXPECT_EQ(hidden.graph.surface().image(), shown.graph.surface().image());
    }
}

TEST(LevelMonitorOffScreen, NothingIsDrawnUntilLookedAtAndOffScreenTicksReadOnlyWhatTheSeriesNeed) {
    Graph g(30, 20, kMemoryOnly);
    int refreshes = 0;
    g.graph.Refresh = [&refreshes] { ++refreshes; };
    std::vector<monitor::SystemLevels> updates;
    g.graph.Update = [&updates](const monitor::SystemLevels& levels) { updates.push_back(levels); };
    g.graph.SetHDDriveLetter("C:\\");
    g.TickMemoryLoads({40});
    EXPECT_TRUE(g.graph.RedrawDue());
    const QImage first = g.graph.surface().image();
    EXPECT_FALSE(g.graph.RedrawDue());
    ASSERT_EQ(updates.back().HDTotalBytes, 1000u);

    g.graph.SetOnScreen(false);
    const int firstValid = g.graph.history().FirstValidIndex();
    // The drive and the page file change; only the memory load is drawn.
    g.sim->machine().drives['C'] = {5000, 2000, 1000};
    g.sim->machine().memory.availPageFile = 0;
    g.TickMemoryLoads({60, 80});
    EXPECT_EQ(refreshes, 3); // each tick asks the screen to show the surface anew
    EXPECT_TRUE(g.graph.RedrawDue());
    EXPECT_EQ(g.graph.history().FirstValidIndex(), firstValid - 2);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates.back().MemoryLoadPercent, 80);
    EXPECT_EQ(updates.back().PageFileAvailable, 0u); // the memory record is read whole
    EXPECT_EQ(updates.back().HDTotalBytes, 1000u);   // the drive, drawn by no series, is not

    // Back on screen: looked at, drawn; every reading taken again.
    g.graph.SetOnScreen(true);
    EXPECT_NE(g.graph.surface().image(), first);
    g.TickMemoryLoads({80});
    EXPECT_EQ(updates.back().HDTotalBytes, 5000u);

    // A graph that draws the drive reads it off screen too.
    g.graph.SetHDMonitorDisplayed(true);
    g.graph.SetOnScreen(false);
    g.sim->machine().drives['C'] = {7000, 2000, 1000};
    g.TickMemoryLoads({80});
    EXPECT_EQ(updates.back().HDTotalBytes, 7000u);
}
