// SPDX-License-Identifier: GPL-3.0-or-later
// Palettes and fonts need one application object for the whole run, made before any of them.
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
