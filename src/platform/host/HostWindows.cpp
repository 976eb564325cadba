#include "platform/host/HostWindows.h"

#include "platform/host/HostPlatform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace quenvary::platform {

namespace host {

void HostWindows::SetWindowNotTopMost(QWidget& window) {
    if (!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    // Changing a top-level window's flags re-creates it hidden; put it back where it was.
    const QRect geometry = window.geometry();
    const Qt::WindowStates state = window.windowState();
    const bool visible = window.isVisible();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    window.setGeometry(geometry);
    window.setWindowState(state);
    if (visible)
        window.show();
}

void HostWindows::PumpMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void HostWindows::ExitProcess(int exitCode) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace host

MessageBoxResult QtDialogs::MessageBox(const std::string& text, const std::string& title, MessageBoxButtons buttons,
                                       MessageBoxIcon icon) {
    // Texts are plain: a process name such as "<b>x" is shown as written. Windows' "\r\n"
    // line breaks become the "\n" Qt lays out.
    QString body = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString caption = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));

    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No window system to ask: say it on standard error and give the answer that changes
        // nothing.
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), body.toLocal8Bit().constData());
        return buttons == MessageBoxButtons::YesNo ? MessageBoxResult::No : MessageBoxResult::Ok;
    }

    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageBoxIcon::None: qtIcon = QMessageBox::NoIcon; break;
    case MessageBoxIcon::Information: qtIcon = QMessageBox::Information; break;
    case MessageBoxIcon::Question: qtIcon = QMessageBox::Question; break;
    case MessageBoxIcon::Exclamation: qtIcon = QMessageBox::Warning; break;
    case MessageBoxIcon::Critical: qtIcon = QMessageBox::Critical; break;
    }
    const QMessageBox::StandardButtons qtButtons =
        buttons == MessageBoxButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok;
    QMessageBox box(qtIcon, caption, body, qtButtons);
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    if (buttons == MessageBoxButtons::YesNo)
        return answer == QMessageBox::Yes ? MessageBoxResult::Yes : MessageBoxResult::No;
    return MessageBoxResult::Ok;
}

} // namespace quenvary::platform
