// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form1.h"
#include "controls/StyleButtonWidget.h"
#include "memory/Optimizer.h"
#include "memory/Options.h"
#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quenvary;
using platform::RecordedMemoryCall;
using platform::SimPlatform;

namespace {

std::unique_ptr<SimPlatform> Machine() {
    return SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
}

std::size_t Allocations(const SimPlatform& sim) {
    std::size_t n = 0;
    for (const auto& call : sim.memoryCalls())
        n += call.kind == RecordedMemoryCall::Kind::Alloc ? 1 : 0;
    return n;
}

// The winxp machine's 187265024 free bytes give 2341 passes of two blocks.
constexpr std::size_t kWinxpAllocations = 2 * 2341;

} // namespace

TEST(Optimize, ButtonShortcutAndTriggerBoxEachRunOneOptimizationOnTheMemoryPage) {
    const struct {
        const char* name;
        std::function<void(app::Form1&)> start;
    } starters[] = {
        {"Ctrl+O",
         [](app::Form1& form) {
             QApplication::setActiveWindow(&form);
             QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
         }},
        {"Command1",
         [](app::Form1& form) { form.findChild<controls::StyleButtonWidget*>("Command1")->click(); }},
        {"Text1 = \"1\"", [](app::Form1& form) { form.findChild<QLineEdit*>("Text1")->setText("1"); }},
        {"Text1 = \" 1\"", [](app::Form1& form) { form.findChild<QLineEdit*>("Text1")->setText(" 1"); }},
    };
    for (const auto& s : starters) {
        SCOPED_TRACE(s.name);
        auto sim = Machine();
        const auto freeBefore = sim->machine().memory.availPhys;
        app::Form1 form(*sim, {});
        form.Load();
        ASSERT_TRUE(form.page("Frame5")->isVisibleTo(&form)); // start-up ends on the process page

        s.start(form);

        EXPECT_EQ(Allocations(*sim), kWinxpAllocations);
        EXPECT_EQ(sim->liveBlocks(), 0);
        EXPECT_EQ(sim->machine().memory.availPhys, freeBefore);
        // The memory page stays shown; the bar is hidden and the trigger box reads "0".
        EXPECT_TRUE(form.page("Frame1")->isVisibleTo(&form));
        EXPECT_FALSE(form.page("Frame5")->isVisibleTo(&form));
        EXPECT_EQ(form.pageTitle()->text(), "Memory Optimizer");
        EXPECT_FALSE(form.findChild<QProgressBar*>("ProcessIndicator")->isVisibleTo(&form));
        EXPECT_EQ(form.findChild<QLineEdit*>("Text1")->text(), "0");
    }
}

TEST(Optimize, TriggerBoxTextsThatAreNotOneStartNothing) {
    for (const char* text : {"2", "1.5", "abc", "", "0"}) {
        SCOPED_TRACE(std::string("Text1 = \"") + text + "\"");
        auto sim = Machine();
        app::Form1 form(*sim, {});
        form.Load();
        auto* text1 = form.findChild<QLineEdit*>("Text1");
        text1->setText("x"); // so that every text below is a change
        text1->setText(text);
        EXPECT_EQ(Allocations(*sim), 0u);
        EXPECT_TRUE(form.page("Frame5")->isVisibleTo(&form));
        EXPECT_EQ(text1->text(), text);
    }
}

TEST(Optimize, ProgressBarShowsTheRunAndRequestsDuringItAreDropped) {
    auto sim = Machine();
    app::Form1 form(*sim, {});
    form.Load();
    form.show();
    QApplication::setActiveWindow(&form);
    auto* bar = form.findChild<QProgressBar*>("ProcessIndicator");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(43, 354, 623, 13)); // 645,5310 size 9345x195 twips in Frame1
    EXPECT_FALSE(bar->isVisibleTo(&form));

    // Runs at every pump of the run, as a click or a timer of the window would.
    int seenVisible = 0;
    int maximumSeen = 0;
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!bar->isVisibleTo(&form))
            return;
        ++seenVisible;
        maximumSeen = std::max(maximumSeen, bar->maximum());
        if (seenVisible == 10) {
            form.findChild<controls::StyleButtonWidget*>("Command1")->click();
            QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
            form.findChild<QLineEdit*>("Text1")->setText("1");
            form.OptimizeMemory();
        }
    });
    during.start();
    form.OptimizeMemory();
    during.stop();

    EXPECT_GT(seenVisible, 10);
    EXPECT_EQ(maximumSeen, memory::Optimizer::kProgressMaximum);
    EXPECT_EQ(Allocations(*sim), kWinxpAllocations); // one run only
    EXPECT_FALSE(bar->isVisibleTo(&form));
    EXPECT_FALSE(form.optimizer().running());
    // The trigger box set to "1" during the run was put back to "0" by the run's end.
    EXPECT_EQ(form.findChild<QLineEdit*>("Text1")->text(), "0");
}

TEST(Optimize, Timer1KeepsTheFiguresMovingThroughAnAutomaticRun) {
    auto sim = Machine();
    sim->machine().memory.availPhys = 50'000'000; // a short run of some 600 passes
    {
        registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "Quenvary");
        ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "3", "1"));
        ASSERT_TRUE(
            access.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "trigg", "400"));
    }
    app::Form1 form(*sim, {});
    auto* timer1 = form.findChild<QTimer*>("Timer1");
    auto* text1 = form.findChild<QLineEdit*>("Text1");
    // One automatic run: the trigger is switched off once a run has begun.
    int runs = 0;
    QObject::connect(text1, &QLineEdit::textChanged, [&](const QString& text) {
        if (text != "1" || runs++ > 0)
            return;
        registry::RegistryAccess access(sim->registry(), sim->dialogs(), sim->files(), "Quenvary");
        access.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "3", "0");
    });
    // Every pump of the run takes a millisecond, as on a busy machine, so the run lasts long
    // enough for Timer1 to come due many times.
    QTimer slowPumps;
    slowPumps.setInterval(0);
    QObject::connect(&slowPumps, &QTimer::timeout, [] { QThread::msleep(1); });
    // What the memory page shows at each tick that comes while the run goes.
    QStringList shownDuringRun;
    QObject::connect(timer1, &QTimer::timeout, [&] {
        if (form.optimizer().running())
            shownDuringRun << form.findChild<QLabel*>("Label2(5)")->text();
    });

    form.Load();
    slowPumps.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1 && !form.optimizer().running(); }, 60000));
    slowPumps.stop();

    EXPECT_GE(Allocations(*sim), 50'000'000u / memory::Optimizer::kBlockBytes);
    EXPECT_EQ(sim->liveBlocks(), 0);
    EXPECT_GE(shownDuringRun.size(), 2);
    shownDuringRun.removeDuplicates();
    EXPECT_GE(shownDuringRun.size(), 2)
        << "Label2(5) stood still at " << shownDuringRun.value(0).toStdString();
    EXPECT_TRUE(timer1->isActive());
}
