// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon control on the simulated machine: the shell calls its properties
// make, with the record's fields, and the events the shell's mouse notifications raise.
#include "tray/TrayIcon.h"

#include "platform/sim/SimPlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quenvary;
using namespace quenvary::platform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test drives one control against a simulated shell that logs every notify call, accepted or
// refused, and separately keeps the icons now shown. Make wires the control's events into the
// fixture's list, and Commands reduces the log to its message codes. The log is not cleared within
// a test, so an expected sequence covers everything sent since the start. A control sends a
// removal as it ends, so it has to go before the simulated machine; tests hold it in a local,
// which ends before the fixture's members do.
const char* const kMachine = R"({"memory": {"totalPhys": 1048576, "availPhys": 524288}, "processes": []})";

QImage Picture(QRgb colour) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class TrayIconTest : public ::testing::Test {
protected:
    std::unique_ptr<SimPlatform> sim = SimPlatform::FromJson(kMachine);
    std::vector<std::string> events;

    // With runTime false the control behaves as inside a design tool. The four handlers are
    // matched by position: move, press, release, double click. They capture the fixture, so the
    // control must not outlive it.
    std::unique_ptr<tray::TrayIcon> Make(bool runTime = true) {
        auto icon = std::make_unique<tray::TrayIcon>(sim->tray(), runTime);
        icon->InitNewControl();
        icon->SetEvents({[this] { events.push_back("MouseMove"); },
                         [this](std::int16_t b) { events.push_back("MouseDown " + std::to_string(b)); },
                         [this](std::int16_t b) { events.push_back("MouseUp " + std::to_string(b)); },
                         [this] { events.push_back("DblClick"); }});
        return icon;
    }
    // Refused calls are listed too, so a sequence shows what was sent and not what took effect.
    std::vector<std::uint32_t> Commands() const {
        std::vector<std::uint32_t> commands;
        for (const RecordedNotifyCall& call : sim->notifyCalls())
            commands.push_back(call.message);
        return commands;
    }
};

TEST_F(TrayIconTest, ShowingAddsOnceWithTheWholeRecordAndHidingRemovesOnce) {
    auto icon = Make();
    icon->SetIcon(Picture(qRgb(0, 0, 255)));
    icon->SetToolTip("Free memory");
    icon->SetVisible(true);
    icon->SetVisible(true);
    // Four setter calls leave two entries: a picture set while hidden sends nothing, and the
    // second SetVisible(true) finds the icon already shown.
    ASSERT_THAT(Commands(), ElementsAre(NIM_MODIFY, NIM_ADD)); // the tip's change went first
    const RecordedNotifyCall& add = sim->notifyCalls()[1];
    EXPECT_TRUE(add.accepted);
    // The 32-bit Windows record has six four-byte fields and a 64-byte tip: 6 * 4 + 64 = 88.
    EXPECT_EQ(add.data.cbSize, 88u);
    EXPECT_NE(add.data.hWnd, 0u);
    // Only the range of the identifier is pinned: not zero, and small enough for 16 bits.
    EXPECT_GE(add.data.uID, 1u);
    EXPECT_LE(add.data.uID, 65535u);
    EXPECT_EQ(add.data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    // The callback arrives under this one message number; which mouse action took place travels as
    // the callback's data.
    EXPECT_EQ(add.data.uCallbackMessage, static_cast<std::uint32_t>(WM_MOUSEMOVE));
    EXPECT_NE(add.data.hIcon, 0u);
    EXPECT_EQ(add.picture, Picture(qRgb(0, 0, 255)));
    EXPECT_EQ(add.data.Tip(), "Free memory");
    ASSERT_EQ(sim->trayIcons().size(), 1u);
    EXPECT_EQ(sim->trayIcons()[0].tip, "Free memory");

    icon->SetVisible(false);
    icon->SetVisible(false);
    EXPECT_THAT(Commands(), ElementsAre(NIM_MODIFY, NIM_ADD, NIM_DELETE));
    EXPECT_TRUE(sim->notifyCalls().back().accepted);
    EXPECT_THAT(sim->trayIcons(), IsEmpty());
    EXPECT_FALSE(icon->Visible());
}

TEST_F(TrayIconTest, AnAddCarriesOnlyTheFieldsThatAreSet) {
    auto icon = std::make_unique<tray::TrayIcon>(sim->tray());
    // Built without Make, so that the loaded properties leave both picture and tip unset. The
    // flags for them must then stay off, or the shell would read empty fields as values.
    icon->ReadProperties({}, std::nullopt); // no picture object, no tip
    icon->SetVisible(true);
    ASSERT_THAT(Commands(), ElementsAre(NIM_ADD));
    EXPECT_EQ(sim->notifyCalls()[0].data.uFlags, NIF_MESSAGE);
    EXPECT_EQ(sim->notifyCalls()[0].data.hIcon, 0u);
}

TEST_F(TrayIconTest, SettingTheIconChangesAShownIconAndNoneRemovesIt) {
    auto icon = Make();
    icon->SetIcon(Picture(qRgb(255, 0, 0)));
    EXPECT_THAT(Commands(), IsEmpty()); // not shown: nothing to change
    icon->SetVisible(true);
    icon->SetIcon(Picture(qRgb(0, 255, 0)));
    ASSERT_THAT(Commands(), ElementsAre(NIM_ADD, NIM_MODIFY));
    // A change sends only the field that changed, so the tip and the callback keep what the add
    // gave them.
    EXPECT_EQ(sim->notifyCalls()[1].data.uFlags, NIF_ICON);
    EXPECT_EQ(sim->trayIcons().at(0).picture, Picture(qRgb(0, 255, 0)));
    // The earlier picture's icon is given back once the shell has the new one.
    EXPECT_EQ(sim->liveTrayIcons(), 1);

    // Setting no picture on a shown icon also turns Visible off, whereas an icon loaded without a
    // picture can still be added.
    icon->SetIcon(std::nullopt);
    EXPECT_THAT(Commands(), ElementsAre(NIM_ADD, NIM_MODIFY, NIM_DELETE));
    EXPECT_FALSE(icon->Visible());
    EXPECT_THAT(sim->trayIcons(), IsEmpty());
}

TEST_F(TrayIconTest, TheToolTipLosesOuterBlanksIsCutToSixtyThreeAndGoesEvenWhenHidden) {
    auto icon = Make();
    icon->SetToolTip("  Quenvary - 123 Mb free (24%)  ");
    EXPECT_EQ(icon->ToolTip(), "Quenvary - 123 Mb free (24%)");
    ASSERT_EQ(sim->notifyCalls().size(), 1u);
    EXPECT_EQ(sim->notifyCalls()[0].message, NIM_MODIFY);
    EXPECT_EQ(sim->notifyCalls()[0].data.uFlags, NIF_TIP);
    EXPECT_FALSE(sim->notifyCalls()[0].accepted); // no icon shown: the shell rejects it

    const std::string longTip(70, 'x');
    // The property keeps all 70 characters. The cut is made in the record alone: 63 characters at
    // indexes 0 to 62, then the closing zero at index 63.
    icon->SetToolTip(longTip);
    EXPECT_EQ(icon->ToolTip(), longTip);
    icon->SetVisible(true);
    EXPECT_EQ(sim->notifyCalls().back().data.Tip(), std::string(63, 'x'));
    EXPECT_EQ(sim->notifyCalls().back().data.szTip[63], '\0');
    EXPECT_EQ(sim->trayIcons().at(0).tip, std::string(63, 'x'));
}

TEST_F(TrayIconTest, MouseMessagesRaiseTheirEvents) {
    auto icon = Make();
    icon->SetVisible(true);
    const NotifyIconData& data = icon->IconData();
    // Ten messages are delivered but seven events come out: the last three are accepted and raise
    // nothing. Button 1 is the left and 2 the right; a double click does not tell which button
    // made it.
    for (std::uint32_t message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                  WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, 0x207u, 0x20Au, 0u})
        EXPECT_TRUE(sim->MouseOverTrayIcon(data.hWnd, data.uID, message));
    EXPECT_THAT(events, ElementsAre("MouseMove", "MouseDown 1", "MouseUp 1", "DblClick", "MouseDown 2",
                                    "MouseUp 2", "DblClick"));
    // A removed icon hears nothing.
    icon->SetVisible(false);
    EXPECT_FALSE(sim->MouseOverTrayIcon(data.hWnd, data.uID, WM_LBUTTONDBLCLK));
}

TEST_F(TrayIconTest, LoadingAddsNothingAndOnlyRealChangesMarkTheProperties) {
    support::PropertyBag bag;
    // Stored values are text: -1 is true, and a string carries its own quotes.
    bag.Write("Visible", "-1");
    bag.Write("ToolTip", "\"stored\"");
    tray::TrayIcon icon(sim->tray());
    icon.ReadProperties(bag, Picture(qRgb(1, 2, 3)));
    EXPECT_TRUE(icon.Visible());
    EXPECT_EQ(icon.ToolTip(), "stored");
    EXPECT_THAT(Commands(), IsEmpty());
    // Loading has already made Visible true, so this is no change: it neither marks the properties
    // nor adds the icon.
    icon.SetVisible(true);
    EXPECT_FALSE(icon.propertiesChanged());
    EXPECT_THAT(Commands(), IsEmpty());

    support::PropertyBag saved;
    icon.SetToolTip("changed");
    EXPECT_TRUE(icon.propertiesChanged());
    icon.SaveProperties(saved);
    tray::TrayIcon again(sim->tray());
    again.ReadProperties(saved, std::nullopt);
    EXPECT_EQ(again.ToolTip(), "changed");
    EXPECT_TRUE(again.Visible());
}

TEST_F(TrayIconTest, InsideADesignToolVisibleAddsNoIcon) {
    // The property still takes the value, so it can be read back although the shell is never
    // called.
    auto icon = Make(false);
    icon->SetVisible(true);
    EXPECT_TRUE(icon->Visible());
    EXPECT_THAT(Commands(), IsEmpty());
}

TEST_F(TrayIconTest, TheEndOfTheControlRemovesItsIconAndGivesBackItsPicture) {
    {
        auto never = Make();
        never->SetIcon(Picture(qRgb(9, 9, 9)));
    }
    // Never added: the removal goes anyway, with an empty record, and is rejected.
    ASSERT_EQ(sim->notifyCalls().size(), 1u);
    EXPECT_EQ(sim->notifyCalls()[0].message, NIM_DELETE);
    EXPECT_EQ(sim->notifyCalls()[0].data.cbSize, 0u);
    EXPECT_FALSE(sim->notifyCalls()[0].accepted);
    {
        // The log still holds the first control's removal, so this half reads the newest entry
        // instead of a fixed position. The count of live icons at the end covers both controls.
        auto shown = Make();
        shown->SetIcon(Picture(qRgb(9, 9, 9)));
        shown->SetVisible(true);
    }
    EXPECT_EQ(sim->notifyCalls().back().message, NIM_DELETE);
    EXPECT_TRUE(sim->notifyCalls().back().accepted);
    EXPECT_THAT(sim->trayIcons(), IsEmpty());
    EXPECT_EQ(sim->liveTrayIcons(), 0);
}

} // namespace
