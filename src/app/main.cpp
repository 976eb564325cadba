// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "app/DisplayChoice.h"
#include "app/Form1.h"
#include "app/ProgramIcon.h"
#include "draw/Surface.h"
#include "platform/Platform.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
    // The command line is read before the toolkit takes its own options out of it.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto options = quenvary::app::ReadCommandLine(quenvary::app::JoinArguments(arguments));

    const auto display = quenvary::app::ChosenDisplayPlatform([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
    if (display)
        ::setenv("QT_QPA_PLATFORM", display->c_str(), 1);

    QApplication application(argc, argv);
    QApplication::setApplicationName("Quenvary");
    QApplication::setFont(quenvary::draw::ClassicFont(QApplication::font()));
    // The menu entry's name, so the desktop matches the window to it; the program icon is the
    // window's and the tray's.
    QGuiApplication::setDesktopFileName("org.quenvary.Quenvary");
    QApplication::setWindowIcon(quenvary::app::ProgramIcon());

    std::unique_ptr<quenvary::platform::Platform> platform;
    try {
        platform = quenvary::platform::CreatePlatformFromEnvironment();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quenvary: %s\n", error.what());
        return 2;
    }

    quenvary::app::Form1 form(*platform, options);
    form.Load();
    return application.exec();
}
