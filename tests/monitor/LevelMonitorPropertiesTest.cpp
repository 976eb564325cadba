// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorTestMachine.h"
#include "monitor/LevelMonitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenvary;
using monitor::LevelMonitor;
using monitor::LevelMonitorProperties;

namespace {

// Runs the level control on a simulated machine and checks how its properties are set, announced,
// saved to a property bag and read back. This fixture joins machine, sampler and control, and
// records the key of each property change. Tests change properties through the setters, then
// compare the recorded keys, the saved bag, the timer period or the drawn image with what they
// expect.
struct Graph {
    // Members initialise in declaration order and are destroyed in reverse. The sampler is built
    // from the machine and the control from the sampler, so this order must stay.
    std::unique_ptr<platform::SimPlatform> sim = monitortest::Machine();
    monitor::LevelSampling sampling{sim->system(), sim->memory()};
    LevelMonitor graph{sampling};
    std::vector<std::string> changed;
    Graph() {
        graph.Resize(40, 20);
        graph.ApplyLoadedProperties();
        // Hooked up last, so nothing announced during setup ends up in the list. The callback
        // captures this, so a Graph must stay where it was built.
        graph.PropertyChanged = [this](std::string_view key) { changed.emplace_back(key); };
    }
    // Saves into an empty bag, so its entries are exactly what SaveProperties writes.
    support::PropertyBag Saved() const {
        support::PropertyBag bag;
        graph.SaveProperties(bag);
        return bag;
    }
};

} // namespace

TEST(LevelMonitorProperties, ANewControlStoresNothingAndOnlyValuesOffTheirDefaultAreStored) {
    Graph g;
    EXPECT_TRUE(g.Saved().entries().empty());

    g.graph.SetMemoryLoadColor(0x123456);
    g.graph.SetDiagramStyle(2);
    g.graph.SetScrollGrid(false);
    g.graph.SetHDDriveLetter("e:");
    const support::PropertyBag bag = g.Saved();
    EXPECT_EQ(bag.entries().size(), 4u);
    // Colours are stored as decimal text: 0x123456 is 1193046.
    EXPECT_EQ(bag.Read("MemoryColor"), std::string("1193046")); // stored under its own key
    EXPECT_FALSE(bag.Contains("MemoryLoadColor"));
    EXPECT_EQ(g.changed,
              (std::vector<std::string>{"MemoryColor", "DiagramStyle", "ScrollGrid", "HDDriveLetter"}));

    // Read back, then set back to the defaults: the keys go again.
    EXPECT_EQ(monitor::ReadLevelMonitorProperties(bag), g.graph.properties());
    g.graph.SetMemoryLoadColor(0x00FFFF);
    g.graph.SetDiagramStyle(0);
    g.graph.SetScrollGrid(true);
    // The copy still holds the four stored keys, so saving has to remove the three that are back
    // at their defaults; merely skipping them would leave four entries.
    support::PropertyBag again = bag;
    g.graph.SaveProperties(again);
    EXPECT_EQ(again.entries().size(), 1u);
    EXPECT_TRUE(again.Contains("hddriveletter"));
}

TEST(LevelMonitorProperties, StoredKeysCompareWithoutCaseAndBadValuesGiveTheAbsentKeysValue) {
    support::PropertyBag bag;
    bag.Write("memorycolor", "255");
    bag.Write("MemoryLoadColor", "0"); // not the key of any property
    // Hexadecimal in Visual Basic notation is accepted beside decimal, so this reads as 255.
    bag.Write("BACKCOLOR", "&HFF&");
    bag.Write("displaygrid", "0");
    bag.Write("ScrollGrid", "maybe");
    // A number outside the property's range is treated like unreadable text and gives 1, while the
    // 0 for BorderStyle below is valid and kept.
    bag.Write("Appearance", "7");
    bag.Write("BorderStyle", "0");
    bag.Write("PageFileColor", "-2147483643"); // a system colour, which this control does not know
    bag.Write("VirtualMemoryColor", "99999999999999999999");
    bag.Write("UpdateInterval", "-5");
    // The surrounding quotes are dropped on reading and the rest, D:\, is kept.
    bag.Write("hddriveletter", "\"D:\\\"");
    const LevelMonitorProperties p = monitor::ReadLevelMonitorProperties(bag);
    EXPECT_EQ(p.MemoryLoadColor, 255u);
    EXPECT_EQ(p.BackColor, 255u);
    EXPECT_FALSE(p.DisplayGrid);
    EXPECT_TRUE(p.ScrollGrid);
    EXPECT_EQ(p.Appearance, 1);
    EXPECT_EQ(p.BorderStyle, 0);
    EXPECT_EQ(p.PageFileColor, 255u);
    EXPECT_EQ(p.VirtualMemoryColor, 16711680u);
    // A negative period is kept as read; it is TimerInterval that later refuses it.
    EXPECT_EQ(p.UpdateInterval, -5);
    EXPECT_EQ(p.HDDriveLetter, "D:\\");
    // An absent drive key is the empty text, not the new control's Windows folder.
    EXPECT_EQ(monitor::ReadLevelMonitorProperties({}).HDDriveLetter, "");

    // A period no timer can take leaves the timer stopped rather than firing without pause.
    auto sim = monitortest::Machine();
    monitor::LevelSampling sampling(sim->system(), sim->memory());
    LevelMonitor graph(sampling);
    graph.ReadProperties(bag);
    EXPECT_FALSE(graph.TimerInterval().has_value());
    graph.SetUpdateInterval(0);
    EXPECT_FALSE(graph.TimerInterval().has_value());
    graph.SetUpdateInterval(100);
    EXPECT_EQ(graph.TimerInterval(), 100);
}

// A single character is stored unchanged. From longer text only the first letter counts,
// upper-cased and followed by :\, so "data" becomes D:\.
TEST(LevelMonitorProperties, DriveLetterIsNormalisedOnSetting) {
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {{"d", "d"}, {"d:", "D:\\"}, {"data", "D:\\"}, {"", "C:\\"}, {"C:\\WINDOWS", "C:\\"}};
    for (const auto& c : cases) {
        Graph g;
        // Starts every case from a known drive, because a new control begins with the Windows
        // folder.
        g.graph.SetHDDriveLetter("C:\\");
        g.graph.SetHDDriveLetter(c.text);
        EXPECT_EQ(g.graph.properties().HDDriveLetter, c.stored) << c.text;
        // The next sample reads the drive the property names.
        EXPECT_EQ(g.graph.history().HDDriveLetter, c.stored) << c.text;
    }
}

TEST(LevelMonitorProperties, HDMonitorColorIsStoredOnlyAndRedrawingPropertiesRedraw) {
    Graph g;
    g.sim->machine().memory.memoryLoad = 50;
    g.graph.Tick();
    g.graph.Tick();
    // QImage shares its pixels until one copy is written to, so this copy keeps the old picture
    // even if the surface is painted again.
    const QImage before = g.graph.surface().image();
    g.graph.SetHDMonitorColor(0x0000FF);
    EXPECT_EQ(g.graph.surface().image(), before);
    EXPECT_EQ(g.Saved().Read("HDMonitorColor"), std::string("255"));
    EXPECT_EQ(g.changed, (std::vector<std::string>{"HDMonitorColor"}));

    g.graph.SetBackColor(0xFFFFFF);
    // The pixel is read with no Tick in between, so the setter itself must have redrawn the
    // surface.
    EXPECT_EQ(g.graph.surface().PixelAt(5, 5), 0xFFFFFFu);
    // Setting a property to the value it has changes nothing and tells no one.
    g.graph.SetBackColor(0xFFFFFF);
    // The two entries are HDMonitorColor and the first BackColor change.
    EXPECT_EQ(g.changed.size(), 2u);
}
