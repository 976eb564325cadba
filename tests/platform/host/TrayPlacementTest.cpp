// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tray menu opens when a panel names the place, and who shows the icon; no bus needed.
#include "platform/host/TrayPlacement.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using namespace quenvary::platform::host;

TEST(TrayPlacement, TheMenuOpensAtThePanelsPointAndStaysOnThatPointsScreen) {
    // Two screens side by side, the right one lower and smaller.
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 200, 1280, 800)};
    const QSize menu(150, 90);
    struct Case {
        const char* what;
        QPoint at;
        QPoint topLeft;
    };
    const std::vector<Case> cases = {
        {"room below and to the right", {100, 120}, {100, 120}},
        {"exactly fits in the corner", {1770, 990}, {1770, 990}},
        {"panel at the bottom: opens above the point", {700, 1079}, {700, 990}},
        {"panel at the right: opens left of the point", {1919, 500}, {1770, 500}},
        {"bottom right corner of the first screen", {1919, 1079}, {1770, 990}},
        {"on the second screen, near its top", {2000, 210}, {2000, 210}},
        {"on the second screen, at its bottom right", {3199, 999}, {3050, 910}},
        // Beyond every screen: kept on the nearest one.
        {"below the second screen", {2500, 1050}, {2500, 910}},
        {"left of the first screen", {-40, 300}, {0, 300}},
        // The panel's place is any pair of 32-bit numbers on the bus.
        {"the smallest place there is", {INT_MIN, INT_MIN}, {0, 0}},
        {"the largest place there is", {INT_MAX, INT_MAX}, {3050, 910}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuTopLeft(c.at, menu, screens), c.topLeft) << c.what;

    // A menu taller than its screen starts at the screen's top; without screens the point stands.
    EXPECT_EQ(MenuTopLeft({2000, 900}, QSize(150, 900), screens), QPoint(2000, 200));
    EXPECT_EQ(MenuTopLeft({40, 50}, menu, {}), QPoint(40, 50));
}

TEST(TrayPlacement, OnlyAWatcherOnTheBusAndAnItemInPlaceMakeTheProgramsOwnItem) {
    EXPECT_EQ(ShowerOf(true, true), TrayShower::OwnItem);
    EXPECT_EQ(ShowerOf(true, false), TrayShower::Toolkit);
    EXPECT_EQ(ShowerOf(false, false), TrayShower::Toolkit);
}

} // namespace
