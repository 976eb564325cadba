#include "app/CommandLine.h"
#include "app/Form1.h"
#include "monitor/Surface.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // The command line is read before the toolkit takes its own options out of it.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto options = quenvary::app::ReadCommandLine(quenvary::app::JoinArguments(arguments));

    QApplication application(argc, argv);
    QApplication::setApplicationName("Quenvary");
    QApplication::setFont(quenvary::monitor::ClassicFont(QApplication::font()));
    // The menu entry's name, so the desktop matches the window to it; the program icon is the
    // window's and the tray's.
    QGuiApplication::setDesktopFileName("org.quenvary.Quenvary");
    // Each size is loaded at once and kept for the program's life; the desktop's larger pictures
    // come from the icon theme, so 256 pixels is left to it.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/quenvary-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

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
