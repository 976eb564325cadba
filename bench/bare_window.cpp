// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the program's resident memory: a bare Qt 6 window of the main window's size,
// with nothing in it, shown until it is killed.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("bare");
    window.setFixedSize(719, 541);
    window.show();
    return application.exec();
}
