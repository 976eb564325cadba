// SPDX-License-Identifier: GPL-3.0-or-later
// The receipts in the window on the simulated machine: the automatic runs' gap and back-off through
// Timer1 with the machine's scripted clock, what each trigger leaves in the history, the memory
// page's line, the tray tip's last line and the watch of what comes back.
#include "app/Form1.h"
#include "app/MemoryPage.h"
#include "app/OptionsPage.h"
#include "controls/StyleButtonWidget.h"
#include "memory/Options.h"
#include "memory/RunPacing.h"
#include "memory/RunReceipts.h"
#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"
#include "tray/TrayIcon.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace quenvary;

constexpr std::uint64_t kMegabyte = 1044032;

class ReceiptWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::SimPlatform> sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    platform::SimMachine& machine = sim->machine();
    std::unique_ptr<app::Form1> form;
    int runs = 0;
    // Bytes a run leaves available beyond what it found, as the machine's other programs give way.
    std::uint64_t freedByNextRun = 0;

    void SetUp() override {
        registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "Quenvary");
        for (const auto& [name, text] : {std::pair{"3", "1"}, {"trigg", "400"}, {"1", "1"}, {"key", "x"}})
            ASSERT_TRUE(
                access.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, name, text));
        // Above the threshold while the window starts, so no tick of start-up runs one.
        machine.memory.availPhys = 500 * kMegabyte;
        form = std::make_unique<app::Form1>(*sim, app::StartOptions{});
        QObject::connect(form->findChild<QLineEdit*>("Text1"), &QLineEdit::textChanged,
                         [this](const QString& t) {
                             if (t != "0")
                                 return;
                             machine.memory.availPhys += freedByNextRun;
                         });
        form->Load();
        // Only the ticks the test makes count.
        form->findChild<QTimer*>("Timer1")->stop();
        QCoreApplication::processEvents();
        ASSERT_EQ(sim->runHistory().Latest(1).size(), 0u);
        machine.memory.availPhys = 40 * kMegabyte; // low, and a short run of some 500 passes
    }

    // One tick of Timer1 after `seconds` of the machine's clock; true when it started a run.
    bool TickAfter(double seconds) {
        machine.tickCount += static_cast<std::uint32_t>(seconds * 1000);
        const std::size_t before = RunsInHistory();
        form->Timer1Tick();
        QCoreApplication::processEvents();
        return RunsInHistory() > before;
    }
    std::size_t RunsInHistory() {
        std::size_t n = 0;
        for (const auto& r : sim->runHistory().Latest(100))
            n += r.skipped.empty() ? 1 : 0;
        return n;
    }
    std::string PageLine() const { return form->findChild<QLabel*>("ReceiptLine")->text().toStdString(); }
};

TEST_F(ReceiptWindowTest, AutomaticRunsKeepAGapThatDoublesUntilARunHelps) {
    const auto& pacing = form->receipts().pacing();
    ASSERT_TRUE(TickAfter(0)); // the first automatic run; on the sim machine it frees nothing
    EXPECT_EQ(pacing.gapMs(), 60'000u);
    EXPECT_FALSE(TickAfter(0.1));
    EXPECT_FALSE(TickAfter(59));
    ASSERT_TRUE(TickAfter(1)); // 60 s after the end of the run
    EXPECT_EQ(pacing.gapMs(), 120'000u);
    EXPECT_FALSE(TickAfter(119.5));
    EXPECT_EQ(PageLine().rfind("Automatic run skipped: last run 119 s ago", 0), 0u) << PageLine();
    // The next run frees 5 % of the memory: the gap falls back to 30 s.
    freedByNextRun = machine.memory.totalPhys / 20 + 1;
    ASSERT_TRUE(TickAfter(0.5));
    EXPECT_EQ(pacing.gapMs(), 30'000u);
    machine.memory.availPhys = 40 * kMegabyte;
    freedByNextRun = 0;
    EXPECT_FALSE(TickAfter(29.9));
    EXPECT_TRUE(TickAfter(0.1));

    // The history: four automatic runs and one held-back receipt for each gap, not one per tick.
    const auto history = sim->runHistory().Latest(100);
    std::vector<std::string> kinds;
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        kinds.push_back(it->skipped.empty() ? "run" : "skip");
    EXPECT_EQ(kinds, (std::vector<std::string>{"run", "skip", "run", "skip", "run", "skip", "run"}));
    for (const auto& record : history)
        EXPECT_EQ(record.trigger, "automatic");
}

TEST_F(ReceiptWindowTest, MemoryPressureHoldsAutomaticRunsButNotTheOnesAPersonAsksFor) {
    machine.memoryStallPercent = 23.0;
    EXPECT_FALSE(TickAfter(0));
    EXPECT_FALSE(TickAfter(10));
    EXPECT_EQ(PageLine(), "Automatic run skipped: memory pressure 23 %");
    form->UpdateTrayToolTip();
    EXPECT_EQ(form->trayIcon1().ToolTip(), "Quenvary - 40 Mb free (7%)\nSkipped: memory pressure 23 %");

    // The button and the hot key run at once, in the middle of the spell.
    form->findChild<controls::StyleButtonWidget*>("Command1")->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sim->PressHotKey(1));
    QCoreApplication::processEvents();
    const auto history = sim->runHistory().Latest(100);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[2].trigger, "automatic");
    EXPECT_EQ(history[2].skipped, "memory pressure 23 %");
    EXPECT_EQ(history[1].trigger, "button");
    EXPECT_EQ(history[0].trigger, "hot key");
    EXPECT_TRUE(history[0].skipped.empty());
    // A person's run ends the pressure's spell: the line shows that run until the next receipt.
    EXPECT_EQ(PageLine().rfind("Freed nothing in ", 0), 0u) << PageLine();
    EXPECT_NE(PageLine().find("cache not measured, swap not measured \u00b7 came back: not measured"),
              std::string::npos)
        << PageLine();
}

TEST_F(ReceiptWindowTest, TheLineTakesTheBarsPlaceAfterARunAndTheWatchRunsOnlyWhereSomethingIsCounted) {
    auto* line = form->findChild<QLabel*>("ReceiptLine");
    auto* bar = form->findChild<QWidget*>("ProcessIndicator");
    auto* watch = form->receiptWatch();
    EXPECT_FALSE(line->isVisibleTo(form.get()));
    // Seen during the run: the bar, not the line.
    bool lineDuringRun = true;
    QObject::connect(form->findChild<QLineEdit*>("Text1"), &QLineEdit::textChanged, [&](const QString& t) {
        if (t == "0")
            lineDuringRun = line->isVisibleTo(form.get()) || !bar->isVisibleTo(form.get());
    });
    freedByNextRun = 120 * kMegabyte;
    // Through the trigger box, whose return to "0" at the run's end lets the machine give way.
    auto* text1 = form->findChild<QLineEdit*>("Text1");
    text1->setText("1");
    EXPECT_FALSE(lineDuringRun);
    EXPECT_TRUE(line->isVisibleTo(form.get()));
    EXPECT_EQ(line->geometry().topLeft(), bar->geometry().topLeft());
    EXPECT_EQ(line->accessibleName(), "Last optimization");
    EXPECT_EQ(PageLine().rfind("Freed 120 Mb in ", 0), 0u) << PageLine();
    EXPECT_FALSE(watch->isActive()); // the Windows machine counts no page read back in

    // A machine that counts refaults: the line says what came back so far, then after a minute.
    machine.pageCounters.refaultsFile = 1000;
    lineDuringRun = true;
    text1->setText("1");
    EXPECT_FALSE(lineDuringRun); // the last run's line made way for the bar
    ASSERT_TRUE(watch->isActive());
    EXPECT_EQ(watch->interval(), 1000);
    EXPECT_NE(PageLine().find("0 Mb came back machine-wide so far"), std::string::npos) << PageLine();
    machine.pageCounters.refaultsFile = 1000 + 3 * 256;
    machine.tickCount += 61'000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch->isActive(); }, 5000));
    EXPECT_NE(PageLine().find("\u00b7 3 Mb came back machine-wide"), std::string::npos) << PageLine();
    EXPECT_EQ(sim->runHistory().Latest(1)[0].cameBack, 3u * 256u * 4096u);
}

} // namespace
