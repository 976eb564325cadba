// SPDX-License-Identifier: GPL-3.0-or-later
// The notification area through the main window on the simulated Windows XP machine: the text
// icon follows "Show Icon in taskbar", its menu and double click bring the window back, "Exit"
// ends the program, and TrayIcon1's handlers.
#include "app/Form1.h"
#include "app/Form2.h"
#include "app/OptionsPage.h"
#include "memory/Options.h"
#include "platform/sim/SimPlatform.h"
#include "registry/RegistryAccess.h"
#include "tray/TrayIcon.h"
#include "tray/TrayText.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace quenvary;
using namespace quenvary::platform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint64_t kMegabyte = 1044032; // the optimizer's megabyte

class TrayWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<SimPlatform> sim =
        SimPlatform::FromFixtureFile(std::string(QUENVARY_DATA_FIXTURES_DIR) + "/winxp.json");

    std::unique_ptr<app::Form1> Start() {
        auto form = std::make_unique<app::Form1>(*sim, app::StartOptions{});
        form->Load();
        return form;
    }
    void StoreSetting(const std::string& name, const std::string& text) {
        registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
        ASSERT_TRUE(registry.WriteRegString(HKEY_LOCAL_MACHINE, memory::settings::kKey, name, text));
    }
    // The text icon's cell as the shell shows it; nothing when it is not shown.
    std::optional<SimTrayIcon> TextIcon(app::Form1& form) const {
        for (const SimTrayIcon& icon : sim->trayIcons())
            if (icon.hWnd == form.trayText1().TextIconData(0).hWnd)
                return icon;
        return std::nullopt;
    }
    bool MouseOverTextIcon(app::Form1& form, std::uint32_t message) {
        const NotifyIconData& data = form.trayText1().TextIconData(0);
        return sim->MouseOverTrayIcon(data.hWnd, data.uID, message);
    }
    static std::vector<std::string> VisibleItems(QMenu* menu) {
        std::vector<std::string> items;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return items;
    }
    static QAction* Item(app::Form1& form, const char* name) {
        return form.form2().a()->findChild<QAction*>(name);
    }
};

TEST_F(TrayWindowTest, TheTextIconShowsTheFreeShareFromStartAndFollowsTheBox) {
    auto form = Start();
    ASSERT_TRUE(TextIcon(*form));
    EXPECT_TRUE(form->timer2()->isActive());
    EXPECT_EQ(form->timer2()->interval(), 3000);
    // The first tick of Timer1 brings the figures: 179 of 514 Mb free.
    form->Timer1Tick();
    EXPECT_EQ(form->trayText1().properties().scrolltext, "34");
    EXPECT_EQ(form->trayText1().properties().ForeColor, 0x0000FFu);
    EXPECT_EQ(form->trayText1().properties().BackColor, 0u); // as the window stores it
    EXPECT_EQ(TextIcon(*form)->tip, "Quenvary - 179 Mb free (34%)");
    form->trayText1().Frame();
    form->trayText1().Frame();
    EXPECT_EQ(TextIcon(*form)->picture, form->trayText1().tmpIcon(0));

    QCheckBox* box = form->optionsPage()->check1(memory::settings::kShowIcon);
    ASSERT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(TextIcon(*form));
    EXPECT_FALSE(form->timer2()->isActive());
    EXPECT_FALSE(form->trayText1().framesRunning());
    box->click();
    ASSERT_TRUE(TextIcon(*form));
    EXPECT_EQ(TextIcon(*form)->tip, "Quenvary - 179 Mb free (34%)");
    EXPECT_TRUE(form->timer2()->isActive());
    // The box keeps storing its state for the hot key.
    registry::RegistryAccess registry{sim->registry(), sim->dialogs(), sim->files(), "Quenvary"};
    std::string stored;
    ASSERT_TRUE(registry.ReadRegString(HKEY_LOCAL_MACHINE, memory::settings::kKey, "1", stored));
    EXPECT_EQ(stored, "1");
}

TEST_F(TrayWindowTest, AStoredUntickedBoxStartsWithoutTheIcon) {
    StoreSetting("1", "0");
    auto form = Start();
    EXPECT_FALSE(TextIcon(*form));
    EXPECT_FALSE(form->timer2()->isActive());
    for (const RecordedNotifyCall& call : sim->notifyCalls())
        EXPECT_NE(call.message, NIM_ADD);
}

TEST_F(TrayWindowTest, Timer2RefreshesTheFigureAsMemoryChanges) {
    auto form = Start();
    form->Timer1Tick();
    sim->machine().memory.totalPhys = 512 * kMegabyte;
    sim->machine().memory.availPhys = 400 * kMegabyte;
    form->Timer1Tick();
    EXPECT_EQ(form->trayText1().properties().scrolltext, "34"); // until Timer2's next tick
    form->RefreshTrayText();                                    // the work of Timer2's tick
    EXPECT_EQ(form->trayText1().properties().scrolltext, "78");
    EXPECT_EQ(form->trayText1().properties().ForeColor, 0xFFFFFFu);
    EXPECT_EQ(TextIcon(*form)->tip, "Quenvary - 400 Mb free (78%)");
}

TEST_F(TrayWindowTest, TheRightButtonOpensTheMenuWhoseOpenItemRestoresTheWindow) {
    auto form = Start();
    form->showMinimized();
    QMenu* menu = form->form2().a();
    EXPECT_THAT(VisibleItems(menu), ElementsAre("Open Quenvary", "-", "Exit"));
    EXPECT_FALSE(Item(*form, "a3")->isVisible()); // "Clean Clipboard" stays hidden

    EXPECT_TRUE(MouseOverTextIcon(*form, WM_LBUTTONUP));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(MouseOverTextIcon(*form, WM_RBUTTONUP));
    EXPECT_TRUE(menu->isVisible());
    Item(*form, "a1")->trigger();
    menu->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(TextIcon(*form)); // the icon stays
    EXPECT_FALSE(sim->exitCode());
}

TEST_F(TrayWindowTest, TheLeftDoubleClickRestoresAHiddenWindowAndTheRightOneDoesNothing) {
    auto form = Start();
    form->hide();
    EXPECT_TRUE(MouseOverTextIcon(*form, WM_RBUTTONDBLCLK));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(MouseOverTextIcon(*form, WM_LBUTTONDBLCLK));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(TextIcon(*form));
}

TEST_F(TrayWindowTest, APanelsActivationShowsTheWindowOrPutsAShownOneAway) {
    auto form = Start();
    form->hide();
    // The single left click alone, as the X11 tray reports it, still brings nothing back.
    EXPECT_TRUE(MouseOverTextIcon(*form, WM_LBUTTONDOWN));
    EXPECT_TRUE(MouseOverTextIcon(*form, WM_LBUTTONUP));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(MouseOverTextIcon(*form, NIN_SELECT));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(MouseOverTextIcon(*form, NIN_SELECT));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(TextIcon(*form)); // the way back stays
    // A minimized window counts as put away: the activation brings it back.
    form->showMinimized();
    EXPECT_TRUE(MouseOverTextIcon(*form, NIN_SELECT));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(TrayWindowTest, ExitGivesBackTheHotKeysAndEndsTheProgram) {
    StoreSetting("1", "1");
    StoreSetting("key", "X");
    auto form = Start();
    ASSERT_EQ(sim->registeredHotKeys().size(), 1u);
    MouseOverTextIcon(*form, WM_RBUTTONUP);
    Item(*form, "a5")->trigger();
    EXPECT_THAT(sim->registeredHotKeys(), IsEmpty());
    ASSERT_TRUE(sim->exitCode());
    EXPECT_EQ(*sim->exitCode(), 0);
    EXPECT_FALSE(form->trayText1().framesRunning());
}

TEST_F(TrayWindowTest, CleanClipboardEmptiesIt) {
    auto form = Start();
    sim->machine().clipboardText = "secret";
    Item(*form, "a3")->trigger();
    EXPECT_EQ(sim->machine().clipboardText, "");
}

TEST_F(TrayWindowTest, TrayIcon1TipShowsTheFreeMemoryAndItsDoubleClickTakesItAway) {
    sim->machine().memory.totalPhys = 512 * kMegabyte;
    sim->machine().memory.availPhys = 123 * kMegabyte;
    auto form = Start();
    form->Timer1Tick();
    tray::TrayIcon& icon = form->trayIcon1();
    // The program never shows it; a test does, as an implementation may.
    EXPECT_FALSE(icon.Visible());
    icon.SetVisible(true);
    const NotifyIconData data = icon.IconData();
    EXPECT_EQ(data.uFlags, NIF_MESSAGE | NIF_ICON);
    EXPECT_TRUE(sim->MouseOverTrayIcon(data.hWnd, data.uID, WM_MOUSEMOVE));
    EXPECT_EQ(icon.ToolTip(), "Quenvary - 123 Mb free (24%)");

    // A right click raises MouseDown and MouseUp, which nothing in the window handles.
    form->hide();
    sim->MouseOverTrayIcon(data.hWnd, data.uID, WM_RBUTTONDOWN);
    sim->MouseOverTrayIcon(data.hWnd, data.uID, WM_RBUTTONUP);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->form2().a()->isVisible());

    EXPECT_TRUE(sim->MouseOverTrayIcon(data.hWnd, data.uID, WM_LBUTTONDBLCLK));
    EXPECT_FALSE(icon.Visible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(sim->notifyCalls().back().message, NIM_DELETE);
    EXPECT_EQ(sim->notifyCalls().back().data.uID, data.uID);
}

} // namespace
