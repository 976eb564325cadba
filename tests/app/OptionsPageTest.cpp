// SPDX-License-Identifier: GPL-3.0-or-later
// The options page inside the main window on the simulated Windows machine: start-up with and
// without stored settings, the hot key, the automatic trigger on Timer1 and the stored options.
#include "app/OptionsPage.h"
#include "app/Form1.h"
#include "controls/StyleButtonWidget.h"
#include "memory/Options.h"
#include "memory/RunPacing.h"
#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace quenvary;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint64_t kMegabyte = 1044032; // the optimizer's megabyte

class OptionsPageTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::SimPlatform> sim =
        platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
    registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
    std::vector<QString> triggerTexts; // every text the trigger box Text1 took

    void StoreSetting(const std::string& name, const std::string& text) {
        ASSERT_TRUE(
            registry.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, name, text));
    }
    std::optional<std::string> Read(platform::HKEY root, const std::string& key, const std::string& name) {
        std::string text;
        if (!registry.ReadRegString(root, key, name, text))
            return std::nullopt;
        return text;
    }
    std::optional<std::string> Setting(const std::string& name) {
        return Read(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, name);
    }
    std::unique_ptr<app::Form1> Start() {
        auto form = std::make_unique<app::Form1>(*sim, app::StartOptions{});
        auto* text1 = form->findChild<QLineEdit*>("Text1");
        QObject::connect(text1, &QLineEdit::textChanged,
                         [this](const QString& text) { triggerTexts.push_back(text); });
        form->Load();
        return form;
    }
    int OptimizationRequests() const {
        return static_cast<int>(std::count(triggerTexts.begin(), triggerTexts.end(), "1"));
    }
};

TEST_F(OptionsPageTest, WithoutStoredSettingsTheWindowStartsWithoutHotKeyAndTheSliderAtFifty) {
    auto form = Start();
    app::OptionsPage& page = *form->optionsPage();
    EXPECT_THAT(sim->hotKeyRegistrations(), IsEmpty());
    EXPECT_FALSE(sim->hasHotKeyHandler());
    EXPECT_EQ(page.sl1()->value(), 50);
    EXPECT_EQ(page.label5()->text(), "50 Mb");
    const auto total = form->findChild<QLabel*>("LblMaxPhyicalRam")->text();
    EXPECT_EQ(page.sl1()->maximum(), static_cast<int>(total.split(' ').front().toDouble()))
        << total.toStdString();
    EXPECT_EQ(page.sl1()->minimum(), 0);
    // Nothing stored: the boxes keep their design state, only "Show Icon in taskbar" on.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.check1(i)->isChecked(), i == 1) << i;
    QStringList entries;
    for (int i = 0; i < page.combo2()->count(); ++i)
        entries << page.combo2()->itemText(i);
    EXPECT_EQ(entries.join(""), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    EXPECT_FALSE(page.combo2()->isEditable());
    EXPECT_EQ(page.combo2()->currentText(), "");
    // Nothing was started or stored by the start itself.
    EXPECT_EQ(OptimizationRequests(), 0);
    EXPECT_EQ(Setting("trigg"), std::nullopt);
}

TEST_F(OptionsPageTest, AHotKeyTheDesktopRefusesIsSaidBesideTheHotKeyControls) {
    const QString description = "Ram optimizer can optimize your memory at the press of a key combination.";
    const struct {
        bool heldElsewhere;
        bool notice;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        sim = platform::SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");
        registry::RegistryAccess access{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
        ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "1", "1"));
        ASSERT_TRUE(access.WriteRegString(platform::HKEY_LOCAL_MACHINE, memory::settings::kKey, "key", "X"));
        if (c.heldElsewhere)
            sim->TakeHotKey(platform::MOD_ALT, 'X');
        app::Form1 form(*sim, app::StartOptions{});
        form.Load();
        const QString shown = form.optionsPage()->label4()->text();
        if (c.notice) {
            EXPECT_TRUE(shown.startsWith("ALT + X does not work as a hot key here")) << shown.toStdString();
            // A screen reader reads the same words.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(form.optionsPage()->label4())->text(QAccessible::Name),
                      shown);
        } else {
            EXPECT_EQ(shown, description);
        }
        // The rest of the page works as before: the choice box shows the stored key.
        EXPECT_EQ(form.optionsPage()->combo2()->currentText(), "X");
        form.EndProgram();
    }
}

TEST_F(OptionsPageTest, StoredHotKeyOptimizesAndTogglesTheWindowUntilTheEnd) {
    StoreSetting("1", "1");
    StoreSetting("key", "X");
    auto form = Start();
    EXPECT_EQ(form->optionsPage()->combo2()->currentText(), "X");
    ASSERT_EQ(sim->hotKeyRegistrations().size(), 1u);
    EXPECT_EQ(sim->hotKeyRegistrations().front().id, 1);
    EXPECT_EQ(sim->hotKeyRegistrations().front().modifiers, platform::MOD_ALT);
    EXPECT_EQ(sim->hotKeyRegistrations().front().virtualKey, 88u);

    ASSERT_TRUE(form->isVisible());
    ASSERT_TRUE(sim->PressHotKey(1));
    EXPECT_EQ(OptimizationRequests(), 1);
    EXPECT_FALSE(form->isVisible());

    // The run ends by setting the trigger back.
    form->findChild<QLineEdit*>("Text1")->setText("0");
    form->showMinimized();
    form->hide();
    ASSERT_TRUE(sim->PressHotKey(1));
    EXPECT_EQ(OptimizationRequests(), 2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());

    form->EndProgram();
    EXPECT_THAT(sim->hotKeyUnregistrations(), ElementsAre(1));
    EXPECT_THAT(sim->registeredHotKeys(), IsEmpty());
    EXPECT_FALSE(sim->hasHotKeyHandler());
    EXPECT_EQ(sim->exitCode(), 0);
}

TEST_F(OptionsPageTest, AStoredKeyOutsideTheListIsRegisteredButNotShown) {
    StoreSetting("1", "1");
    StoreSetting("key", "x");
    auto form = Start();
    EXPECT_EQ(form->optionsPage()->combo2()->currentText(), "");
    ASSERT_EQ(sim->hotKeyRegistrations().size(), 1u);
    EXPECT_EQ(sim->hotKeyRegistrations().front().virtualKey, 120u);
}

TEST_F(OptionsPageTest, Timer1StartsAnOptimizationAtTheStoredThreshold) {
    StoreSetting("trigg", "120");
    StoreSetting("3", "1");
    const struct {
        std::uint64_t availPhys;
        bool starts;
    } cases[] = {
        {1196 * kMegabyte / 10 + 1, true},  // 119.6 MB free
        {1209 * kMegabyte / 10 + 1, true},  // 120.9 MB free
        {1210 * kMegabyte / 10 + 1, false}, // 121.0 MB free
    };
    auto form = Start();
    // Only the ticks the test makes may count: the window's own Timer1 would tick again
    // whenever a run lets messages through, more often the busier the machine.
    form->findChild<QTimer*>("Timer1")->stop();
    // The box shows the stored "3" that acts.
    EXPECT_TRUE(form->optionsPage()->check1(3)->isChecked());
    for (const auto& c : cases) {
        triggerTexts.clear();
        form->findChild<QLineEdit*>("Text1")->setText("0");
        triggerTexts.clear();
        sim->machine().memory.availPhys = c.availPhys;
        // Past any gap the automatic runs keep between them.
        sim->machine().tickCount += memory::RunPacing::kLongestGapMs;
        form->Timer1Tick();
        // The tick only asks; the run starts once the tick has returned.
        EXPECT_EQ(OptimizationRequests(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(OptimizationRequests(), c.starts ? 1 : 0)
            << form->findChild<QLabel*>("lblavailableRAM")->text().toStdString();
    }
}

TEST_F(OptionsPageTest, EachBoxStartsShowingItsStoredStateAndStartingStoresNothing) {
    StoreSetting("0", "1");
    StoreSetting("1", "0");
    StoreSetting("3", "1");
    auto form = Start();
    app::OptionsPage& page = *form->optionsPage();
    // "2" is not stored: that box keeps its design state, off.
    const bool shown[] = {true, false, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.check1(i)->isChecked(), shown[i]) << i;
    EXPECT_FALSE(page.clearClipboardChosen());
    EXPECT_EQ(Setting("0"), "1");
    EXPECT_EQ(Setting("1"), "0");
    EXPECT_EQ(Setting("2"), std::nullopt);
    // Showing "Start with Windows" on writes no Run value: only a click does.
    EXPECT_EQ(Read(platform::HKEY_CURRENT_USER, memory::settings::kRunKey, "quenvary"), std::nullopt);
    EXPECT_EQ(Read(platform::HKEY_CURRENT_USER, memory::settings::kRunKeyNt, "quenvary"), std::nullopt);
}

TEST_F(OptionsPageTest, ClicksStoreTheOptionsTheThresholdAndTheKeyChoice) {
    auto form = Start();
    app::OptionsPage& page = *form->optionsPage();

    page.check1(0)->click();
    const std::string command = "C:\\Program Files\\Quenvary\\quenmon.exe s";
    EXPECT_EQ(Read(platform::HKEY_CURRENT_USER, memory::settings::kRunKey, "quenvary"), command);
    EXPECT_EQ(Read(platform::HKEY_CURRENT_USER, memory::settings::kRunKeyNt, "quenvary"), command);
    page.check1(0)->click();
    EXPECT_EQ(Read(platform::HKEY_CURRENT_USER, memory::settings::kRunKey, "quenvary"), std::nullopt);
    EXPECT_EQ(Read(platform::HKEY_CURRENT_USER, memory::settings::kRunKeyNt, "quenvary"), std::nullopt);
    // "Show Icon in taskbar" starts on: turning it off and on again stores "1".
    page.check1(1)->click();
    EXPECT_EQ(Setting("1"), "0");
    page.check1(1)->click();
    EXPECT_EQ(Setting("1"), "1");
    page.check1(2)->click();
    EXPECT_EQ(Setting("2"), "1");
    EXPECT_TRUE(page.clearClipboardChosen());
    page.check1(3)->click();
    EXPECT_EQ(Setting("3"), "1");
    // An accessibility client's Toggle stores as a click does.
    QAccessible::queryAccessibleInterface(page.check1(2))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(Setting("2"), "0");

    // Moving the slider only shows the value; "Save Settings" stores it.
    page.sl1()->setValue(130);
    EXPECT_EQ(page.label5()->text(), "130 MB");
    EXPECT_EQ(Setting("trigg"), std::nullopt);
    page.saveSettings()->click();
    EXPECT_EQ(Setting("trigg"), "130");

    page.combo2()->setCurrentIndex(page.combo2()->findText("Q"));
    emit page.combo2()->activated(page.combo2()->currentIndex());
    EXPECT_EQ(Setting("key"), "Q");
    // Nothing is registered until the next start.
    EXPECT_THAT(sim->hotKeyRegistrations(), IsEmpty());
}

TEST_F(OptionsPageTest, SavingBeforeMovingTheSliderStoresTheLoadedThresholdAgain) {
    StoreSetting("trigg", "120");
    auto form = Start();
    EXPECT_EQ(form->optionsPage()->sl1()->value(), 120);
    EXPECT_EQ(form->optionsPage()->label5()->text(), "120 Mb");
    StoreSetting("trigg", "7");
    form->optionsPage()->saveSettings()->click();
    EXPECT_EQ(Setting("trigg"), "120");
}

} // namespace
