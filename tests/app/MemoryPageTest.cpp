// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form1.h"
#include "controls/SkinProgressBarWidget.h"
#include "memory/MemoryStatus.h"
#include "monitor/LevelMonitorWidget.h"
#include "platform/sim/SimPlatform.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quenvary;
using platform::SimPlatform;

namespace {

std::unique_ptr<SimPlatform> Machine() {
    return SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
}

QLabel* Label(app::Form1& form, const char* name) {
    auto* label = form.findChild<QLabel*>(name);
    EXPECT_NE(label, nullptr) << name;
    return label;
}

// The texts the memory page's figures show, as the window's labels carry them.
struct Figures {
    const char* lblavailableRAM;
    const char* LblMaxPhyicalRam;
    const char* label2_3;
    const char* label2_15;
    const char* label2_9;
    const char* label2_16;
    const char* label2_5;
    const char* label2_7;
};

void ExpectFigures(app::Form1& form, const Figures& f) {
    const std::pair<const char*, const char*> shown[] = {
        {"lblavailableRAM", f.lblavailableRAM},
        {"LblMaxPhyicalRam", f.LblMaxPhyicalRam},
        {"Label2(3)", f.label2_3},
        {"Label2(15)", f.label2_15},
        {"Label2(9)", f.label2_9},
        {"Label2(16)", f.label2_16},
        {"Label2(5)", f.label2_5},
        {"Label2(7)", f.label2_7},
    };
    for (const auto& [name, text] : shown)
        if (QLabel* label = Label(form, name)) {
            EXPECT_EQ(label->text(), text) << name;
        }
}

// The winxp machine: 536330240 bytes in all (513.7 MB), 187265024 free (179.4 MB).
constexpr Figures kWinXpFigures = {"179.40 MB", "514 Mb", "514 Mb", "385 Mb",
                                   "257 Mb",    "128 Mb", "179 Mb", "(34%)"};

// 24 GiB in all, 20 GiB free.
void GiveTwentyFourGigabytes(SimPlatform& sim) {
    sim.machine().memory.totalPhys = 25769803776;
    sim.machine().memory.availPhys = 21474836480;
}
constexpr Figures kTwentyFourGigabyteFigures = {"20569.10 MB", "24683 Mb", "24683 Mb", "18512 Mb",
                                                "12341 Mb",    "6170 Mb",  "20569 Mb", "(83%)"};

} // namespace

TEST(MemoryPage, ShowsItsDesignTextsInTheirBoxesBeforeTheFirstSnapshot) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    ExpectFigures(form,
                  {"Label2", "Label2", "Total :", "Total :", "Total :", "Total :", "Total :", "Total :"});
    EXPECT_TRUE(Label(form, "lblavailableRAM")->isHidden());
    EXPECT_TRUE(Label(form, "LblMaxPhyicalRam")->isHidden());

    // The scale labels stand in their black boxes, in the colours the window was drawn with.
    const struct {
        const char* name;
        const char* box;
        QColor colour;
        const char* text; // nullptr: a figure
    } scale[] = {
        {"Label2(3)", "Picture1", QColor(255, 0, 0), nullptr},
        {"Label2(15)", "Picture1", QColor(255, 128, 0), nullptr},
        {"Label2(9)", "Picture1", QColor(255, 255, 0), nullptr},
        {"Label2(16)", "Picture1", QColor(0, 192, 0), nullptr},
        {"Label2(8)", "Picture1", QColor(0, 192, 0), "0 Mb"},
        {"Label2(14)", "Picture2", QColor(255, 0, 0), "100%"},
        {"Label2(11)", "Picture2", QColor(255, 255, 0), "50%"},
        {"Label2(13)", "Picture2", QColor(0, 192, 0), "0%"},
    };
    for (const auto& s : scale) {
        QLabel* label = Label(form, s.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget()->objectName(), s.box) << s.name;
        EXPECT_EQ(label->parentWidget()->parentWidget(), form.page("Frame1")) << s.name;
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), s.colour) << s.name;
        if (s.text) {
            EXPECT_EQ(label->text(), s.text) << s.name;
        }
    }

    // Grey boxes behind the graphs, the graphs' black surfaces, black scale boxes at their left.
    const QImage page = form.page("Frame1")->grab().toImage();
    const struct {
        int twipsLeft, twipsTop;
        QColor colour;
    } points[] = {
        {9960, 1200, QColor(128, 128, 128)}, // inside Shape1(1), right of the memory graph
        {9960, 4100, QColor(128, 128, 128)}, // inside Shape1(0), right of the processor graph
        {5000, 1200, QColor(0, 0, 0)},       // the memory graph, between its grid lines
        {5000, 4100, QColor(0, 0, 0)},       // the processor graph
        {1320, 2100, QColor(0, 0, 0)},       // inside Picture1, below the scale's texts
        {1320, 4900, QColor(0, 0, 0)},       // inside Picture2
    };
    for (const auto& p : points)
        EXPECT_EQ(page.pixelColor(p.twipsLeft / 15, p.twipsTop / 15), p.colour)
            << p.twipsLeft << "," << p.twipsTop;
}

TEST(MemoryPage, EveryFigureAndTextOfTheHelpArrayOpensTheHelpFile) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    form.ShowMemoryPage();
    const int indices[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16};
    for (int index : indices) {
        const auto before = sim->shellCalls().size();
        const std::string name = "Label2(" + std::to_string(index) + ")";
        QLabel* label = Label(form, name.c_str());
        ASSERT_NE(label, nullptr);
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_EQ(sim->shellCalls().size(), before + 1) << name;
        EXPECT_EQ(sim->shellCalls().back().file, "C:\\Program Files\\Quenvary\\Vadariza.chm") << name;
    }
}

TEST(MemoryPage, StartUpTakesTheMachinesFiguresAndATickShowsThem) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    EXPECT_EQ(Label(form, "lblavailableRAM")->text(), kWinXpFigures.lblavailableRAM);
    EXPECT_EQ(Label(form, "LblMaxPhyicalRam")->text(), kWinXpFigures.LblMaxPhyicalRam);
    EXPECT_EQ(form.memoryFigures().ProgressBar1, 34); // floor(100 * 179.4 / 513.7)

    form.Timer1Tick();
    ExpectFigures(form, kWinXpFigures);
}

TEST(MemoryPage, Timer1FollowsTheMachinesMemory) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    auto* timer1 = form.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer1, nullptr);
    EXPECT_TRUE(timer1->isActive());
    EXPECT_EQ(timer1->interval(), 100);

    GiveTwentyFourGigabytes(*sim);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Label(form, "Label2(7)")->text() == "(83%)"; }, 5000));
    ExpectFigures(form, kTwentyFourGigabyteFigures);
}

TEST(MemoryPage, FiguresTooLongForTheirBoxesAreSetSmallerToFit) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    form.Timer1Tick();
    const QFont usual = Label(form, "Label2(3)")->font(); // "514 Mb" fits
    GiveTwentyFourGigabytes(*sim);
    form.Timer1Tick();
    for (const char* name :
         {"Label2(3)", "Label2(15)", "Label2(9)", "Label2(16)", "Label2(5)", "Label2(7)"}) {
        QLabel* label = Label(form, name);
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width()) << name;
    }
    EXPECT_LT(Label(form, "Label2(3)")->font().pointSizeF(), usual.pointSizeF());
    EXPECT_EQ(Label(form, "Label2(3)")->font().family(), usual.family());
    // The scale keeps one size for all its texts.
    for (const char* name : {"Label2(15)", "Label2(9)", "Label2(16)", "Label2(8)"})
        EXPECT_EQ(Label(form, name)->font().pointSizeF(), Label(form, "Label2(3)")->font().pointSizeF())
            << name;
}

TEST(MemoryPage, TicksDoNothingOnceTheProgramHasEnded) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    form.Timer1Tick();
    form.EndProgram();
    ASSERT_TRUE(sim->exitCode().has_value());

    GiveTwentyFourGigabytes(*sim);
    const int pumps = sim->pumpCount();
    form.Timer1Tick();
    ExpectFigures(form, kWinXpFigures);
    EXPECT_EQ(sim->pumpCount(), pumps);
    EXPECT_FALSE(form.findChild<QTimer*>("Timer1")->isActive());
}

TEST(MemoryPage, PageFileRowShowsTheMachinesFiguresAfterATick) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    // Until the first tick the row shows its design texts.
    EXPECT_EQ(Label(form, "Label2(0)")->text(), "Total :");
    EXPECT_EQ(Label(form, "Label2(10)")->text(), "Total :");
    form.Load();

    // The winxp machine: 905289728 of 1313787904 page-file bytes free.
    form.Timer1Tick();
    EXPECT_EQ(Label(form, "Label2(0)")->text(), "863 Mb");
    EXPECT_EQ(Label(form, "Label2(10)")->text(), "(68%)");

    // A machine of more than 4 GiB of page file, then one without a page file.
    sim->machine().memory.totalPageFile = 48ull << 30;
    sim->machine().memory.availPageFile = 36ull << 30;
    form.Timer1Tick();
    EXPECT_EQ(Label(form, "Label2(0)")->text(), "36864 Mb");
    EXPECT_EQ(Label(form, "Label2(10)")->text(), "(75%)");
    sim->machine().memory.totalPageFile = sim->machine().memory.availPageFile = 0;
    form.Timer1Tick();
    EXPECT_EQ(Label(form, "Label2(0)")->text(), "0 Mb");
    EXPECT_EQ(Label(form, "Label2(10)")->text(), "(0%)");
}

TEST(MemoryPage, TheTwoGraphsStandAtTheirPlacesAndDrawTheirSeriesAsTheyTick) {
    auto sim = Machine();
    // Each processor reading finds a quarter of the interval idle: a load of 76 %.
    for (std::uint64_t second = 0; second < 20; ++second) {
        sim->machine().counters.systemTimes.push_back(second * 10'000'000);
        sim->machine().counters.idleTimes.push_back(second * 2'500'000);
    }
    app::Form1 form(*sim, {});
    form.Load();
    struct Case {
        const char* name;
        QRect place; // in the memory page, outside the border
        QRgb drawn;  // the series' colour
        QRgb notDrawn;
    } cases[] = {
        {"LevelMonitor1", QRect(89, 29, 574, 116), qRgb(255, 255, 0), qRgb(0, 255, 0)},
        {"LevelMonitor2", QRect(90, 220, 574, 116), qRgb(0, 255, 0), qRgb(255, 255, 0)},
    };
    const auto count = [](const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    };
    for (const Case& c : cases) {
        auto* graph = form.findChild<monitor::LevelMonitorWidget*>(c.name);
        ASSERT_NE(graph, nullptr) << c.name;
        EXPECT_EQ(graph->parentWidget(), form.page("Frame1")) << c.name;
        EXPECT_EQ(graph->geometry(), c.place) << c.name;
        const QImage& image = graph->monitor().surface().image();
        EXPECT_EQ(image.size(), QSize(572, 114)) << c.name;
        EXPECT_EQ(graph->monitor().history().Width(), 572) << c.name;
        EXPECT_EQ(graph->timer1()->interval(), 100) << c.name;
        EXPECT_TRUE(graph->timer1()->isActive()) << c.name;
        // Only the ticks given here from now on: on a slow machine the running timer may have
        // ticked while the window loaded, and would add its own while a tick pumps messages.
        graph->timer1()->stop();
        EXPECT_FALSE(graph->accessibleName().isEmpty()) << c.name;
        EXPECT_LE(count(image, c.drawn), 1) << c.name << ": one reading draws no line yet";
    }
    // The winxp machine's memory load, then the two ticks a line needs; no tick pumps messages.
    const int pumps = sim->pumpCount();
    for (int tick = 0; tick < 2; ++tick)
        for (const Case& c : cases)
            form.findChild<monitor::LevelMonitorWidget*>(c.name)->Timer1Tick();
    EXPECT_EQ(sim->pumpCount(), pumps);
    for (const Case& c : cases) {
        auto* graph = form.findChild<monitor::LevelMonitorWidget*>(c.name);
        const QImage& image = graph->monitor().surface().image();
        EXPECT_GT(count(image, c.drawn), 0) << c.name;
        EXPECT_EQ(count(image, c.notDrawn), 0) << c.name;
        // The grid's dark green outline and the black background.
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 128, 0)) << c.name;
        EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0)) << c.name;
        EXPECT_TRUE(graph->accessibleDescription().contains("%")) << c.name;
    }
    EXPECT_EQ(form.findChild<monitor::LevelMonitorWidget*>("LevelMonitor2")->accessibleDescription(),
              "Processor load 76%");
}

TEST(MemoryPage, TheGraphsShowTheirPixelsWholeOnAScaledScreen) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    auto* graph = form.findChild<monitor::LevelMonitorWidget*>("LevelMonitor1");
    ASSERT_NE(graph, nullptr);
    sim->machine().memory.memoryLoad = 30;
    graph->Timer1Tick();
    sim->machine().memory.memoryLoad = 70;
    graph->Timer1Tick();
    // Painted at twice the pixel density, each pixel of the surface becomes a 2 x 2 block.
    QImage screen(graph->size() * 2, QImage::Format_RGB32);
    screen.setDevicePixelRatio(2);
    graph->render(&screen);
    const QImage& surface = graph->monitor().surface().image();
    int differing = 0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            for (int d = 0; d < 4; ++d)
                differing += screen.pixel(2 * (x + 1) + d % 2, 2 * (y + 1) + d / 2) != surface.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // The flat border is one black pixel, two on the doubled screen.
    EXPECT_EQ(screen.pixel(0, 40), qRgb(0, 0, 0));
    EXPECT_EQ(screen.pixel(1, 40), qRgb(0, 0, 0));
}

// The graph painted at a device pixel ratio onto a picture of a colour it never draws, so a
// pixel the paint leaves alone shows.
namespace {
QImage Painted(monitor::LevelMonitorWidget& graph, int ratio) {
    QImage screen(graph.size() * ratio, QImage::Format_RGB32);
    screen.fill(qRgb(255, 0, 255));
    screen.setDevicePixelRatio(ratio);
    graph.render(&screen);
    return screen;
}
} // namespace

TEST(MemoryPage, EachBorderOfAGraphIsPaintedWholeOnAScaledScreen) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    auto* graph = form.findChild<monitor::LevelMonitorWidget*>("LevelMonitor1");
    ASSERT_NE(graph, nullptr);
    graph->Timer1Tick();
    graph->Timer1Tick();
    const struct {
        std::int16_t appearance;
        std::int16_t borderStyle;
        int width;
    } looks[] = {{0, 1, 1}, {1, 1, 2}, {0, 0, 0}};
    for (const auto& look : looks) {
        graph->monitor().SetAppearance(look.appearance);
        graph->monitor().SetBorderStyle(look.borderStyle);
        ASSERT_EQ(graph->BorderWidth(), look.width);
        // Every pixel at twice the density is the 2 x 2 block of the same pixel at the usual one.
        const QImage usual = Painted(*graph, 1);
        const QImage doubled = Painted(*graph, 2);
        int differing = 0;
        QPoint first;
        for (int y = 0; y < usual.height(); ++y)
            for (int x = 0; x < usual.width(); ++x)
                for (int d = 0; d < 4; ++d) {
                    const QPoint at(2 * x + d % 2, 2 * y + d / 2);
                    if (doubled.pixel(at) == usual.pixel(x, y))
                        continue;
                    first = differing++ == 0 ? at : first;
                }
        EXPECT_EQ(differing, 0) << "border " << look.width << ", the first at (" << first.x() << ", "
                                << first.y() << ")";
        EXPECT_NE(usual.pixel(usual.width() / 2, 0), qRgb(255, 0, 255)) << "border " << look.width;
    }
}

TEST(MemoryPage, AGraphRaisesUpdateWithEachSampleAndDblClickOnADoubleClick) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    auto* graph = form.findChild<monitor::LevelMonitorWidget*>("LevelMonitor1");
    ASSERT_NE(graph, nullptr);
    std::vector<int> loads;
    int doubleClicks = 0;
    QObject::connect(
        graph, &monitor::LevelMonitorWidget::Update,
        [&loads](const monitor::SystemLevels& levels) { loads.push_back(levels.MemoryLoadPercent); });
    QObject::connect(graph, &monitor::LevelMonitorWidget::DblClick, [&doubleClicks] { ++doubleClicks; });
    sim->machine().memory.memoryLoad = 42;
    graph->Timer1Tick();
    EXPECT_EQ(loads, std::vector<int>{42});
    QTest::mouseDClick(graph, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(doubleClicks, 1);

    // Once the program has ended the graph's clock stops and samples nothing more.
    form.EndProgram();
    graph->Timer1Tick();
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_FALSE(graph->timer1()->isActive());
}

TEST(MemoryPage, EverySnapshotGivesTheInvisibleProgressBar1TheFreeShare) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    // Only the ticks given here: on a slow machine the running timer would add its own while a
    // tick pumps the window's messages.
    form.findChild<QTimer*>("Timer1")->stop();
    controls::SkinProgressBarWidget* bar = form.progressBar1();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->bar().surface().Width(), 317); // 4755 x 150 twips
    EXPECT_EQ(bar->bar().surface().Height(), 10);
    EXPECT_EQ(bar->bar().properties().Value, 34);
    // 3.17 x 34 = 107.78: blocks up to x = 104 in the look master.
    EXPECT_EQ(bar->bar().nextX(), 114);

    sim->machine().memory.availPhys = sim->machine().memory.totalPhys / 2;
    // One unit a tick: the fourth reaches past x = 114, where the next block starts.
    for (int tick = 0; tick < 4; ++tick)
        form.Timer1Tick();
    const std::int32_t half = bar->bar().properties().Value;
    EXPECT_EQ(half, form.memoryFigures().ProgressBar1);
    EXPECT_GE(half, 49);
    EXPECT_LE(half, 50);
    // Hidden, the bar draws nothing at a tick; its picture, once read, is the one of a bar that
    // drew every step.
    EXPECT_GT(bar->bar().heldCopies(), 0u);
    controls::SkinProgressBar shown(sim->dialogs());
    shown.ReadProperties({});
    shown.Resize(317, 10);
    for (std::int32_t value : {34, half, half, half, half})
        shown.SetValue(value);
    EXPECT_EQ(bar->bar().surface().image(), shown.surface().image());
    // A record with more free than total memory is not given to the bar, which would refuse it
    // with a message box at every tick.
    sim->machine().memory.availPhys = sim->machine().memory.totalPhys * 2;
    form.Timer1Tick();
    EXPECT_EQ(form.memoryFigures().ProgressBar1, 200);
    EXPECT_EQ(bar->bar().properties().Value, half);
    EXPECT_TRUE(sim->messageBoxes().empty());
}

// The graphs of a page that is not on screen (another page shown, the window minimized or put
// away) go on sampling what they draw, are not painted, and are painted once they are shown.
TEST(MemoryPage, GraphsOffScreenSampleWhatTheyDrawAndArePaintedOnceShown) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load(); // the process page is shown
    auto* graph = form.findChild<monitor::LevelMonitorWidget*>("LevelMonitor1");
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    std::vector<monitor::SystemLevels> updates;
    QObject::connect(graph, &monitor::LevelMonitorWidget::Update,
                     [&updates](const monitor::SystemLevels& levels) { updates.push_back(levels); });
    graph->Timer1Tick();
    ASSERT_EQ(updates.size(), 1u);
    const std::uint64_t driveBytes = updates.back().HDTotalBytes;
    // The memory graph draws no drive: off screen its size is not read again.
    sim->machine().drives['C'].totalBytes = driveBytes + 4096;
    sim->machine().memory.memoryLoad = 63;
    for (int tick = 0; tick < 3; ++tick)
        graph->Timer1Tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(updates.back().MemoryLoadPercent, 63);
    EXPECT_EQ(updates.back().HDTotalBytes, driveBytes);
    EXPECT_FALSE(graph->OnScreen());
    EXPECT_TRUE(graph->monitor().RedrawDue());

    form.ShowMemoryPage();
    ASSERT_TRUE(QTest::qWaitFor([graph] { return !graph->monitor().RedrawDue(); }));
    graph->Timer1Tick();
    EXPECT_TRUE(graph->OnScreen());
    EXPECT_EQ(updates.back().HDTotalBytes, driveBytes + 4096);

    struct Case {
        const char* name;
        std::function<void()> put;
        bool onScreen;
    };
    const Case cases[] = {
        {"minimized", [&form] { form.showMinimized(); }, false},
        {"restored", [&form] { form.showNormal(); }, true},
        {"put away in the tray", [&form] { form.hide(); }, false},
        {"opened again", [&form] { form.show(); }, true},
        {"another page", [&form] { form.ShowOptionsPage(); }, false},
    };
    for (const Case& c : cases) {
        c.put();
        graph->Timer1Tick();
        EXPECT_EQ(graph->OnScreen(), c.onScreen) << c.name;
        EXPECT_EQ(graph->monitor().OnScreen(), c.onScreen) << c.name;
    }
}
