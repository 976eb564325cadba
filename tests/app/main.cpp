// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests need one application object for the whole run, made before any window
// and destroyed before the toolkit's own globals.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
