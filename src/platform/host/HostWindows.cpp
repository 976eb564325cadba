// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostWindows.h"

#include "platform/host/HostPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QSocketNotifier>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenvary::platform {

namespace host {

namespace {
// Written by the signal handler, read on the window's thread: a signal handler may do
// nothing but write a byte.
int gTerminationPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    // The signal can land between a failing call and the check of its errno, so the value is put
    // back after the write, which may change it.
    const int saved = errno;
    const char byte = 1;
    // The socket does not block: when it is full the byte is dropped, which costs nothing, since
    // the bytes already waiting wake the reader.
    [[maybe_unused]] const ssize_t written = ::write(gTerminationPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

// Kept on the heap at a fixed address, because the connected lambdas hold a plain pointer to it.
struct HostWindows::Termination {
    std::function<void()> handler;
    std::unique_ptr<QSocketNotifier> notifier;
    QMetaObject::Connection sessionEnd;
};

HostWindows::HostWindows() : termination_(std::make_unique<Termination>()) {}

HostWindows::~HostWindows() {
    // The application object sends this signal and may outlive the window layer; a connection left
    // behind would call into freed memory. The notifier needs no such step, as it goes with the
    // struct that owns it.
    if (termination_->sessionEnd)
        QObject::disconnect(termination_->sessionEnd);
}

void HostWindows::OnTerminationRequest(std::function<void()> handler) {
    termination_->handler = std::move(handler);
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // One pair serves the whole process. It is made before the handlers are installed, so a signal
    // never finds the write end unset.
    if (gTerminationPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gTerminationPipe) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    }
    termination_->notifier = std::make_unique<QSocketNotifier>(gTerminationPipe[0], QSocketNotifier::Read);
    Termination* termination = termination_.get();
    QObject::connect(termination_->notifier.get(), &QSocketNotifier::activated, [termination] {
        char bytes[16];
        // Empties the socket until a read would block, or the notifier would fire again at once.
        // Three signals that arrive before the event loop runs leave three bytes and cause one
        // call of the handler.
        while (::read(gTerminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (termination->handler)
            termination->handler();
    });
    // A console application has no desktop session to hear from, so there only the signals count.
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
        termination_->sessionEnd = QObject::connect(gui, &QGuiApplication::commitDataRequest, [termination] {
            if (termination->handler)
                termination->handler();
        });
}

void HostWindows::SetWindowNotTopMost(QWidget& window) {
    if (!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return;
    // Changing a top-level window's flags re-creates it hidden; put it back where it was.
    const QRect geometry = window.geometry();
    const Qt::WindowStates state = window.windowState();
    // Read before the flag changes: afterwards the window is hidden and this would be false for
    // every window.
    const bool visible = window.isVisible();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    window.setGeometry(geometry);
    window.setWindowState(state);
    if (visible)
        window.show();
}

bool HostWindows::EmptyClipboard() {
    // The cast also gives null when no application object exists, so one test covers both cases.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // Only the copy-and-paste clipboard is emptied; the X11 mouse selection keeps its content.
    clipboard->clear(QClipboard::Clipboard);
    return true;
}

Rect PrimaryScreenRect() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Right and bottom are summed by hand because QRect::right() is one less: a screen 1920 wide
    // at x 0 gives 1920 here, where right() gives 1919.
    const QRect g = screen->geometry();
    // A Windows rectangle ends just past its last pixel.
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void HostWindows::ExitProcess(int exitCode) {
    std::cout.flush();
    std::cerr.flush();
    // _Exit need not write out buffered C streams, so it is done here, after std::cout, which may
    // have passed its text on to stdout's buffer.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace host

MessageBoxResult QtDialogs::MessageBox(const std::string& text, const std::string& title, MessageBoxButtons buttons,
                                       MessageBoxIcon icon) {
    // Texts are plain: a process name such as "<b>x" is shown as written. Windows' "\r\n"
    // line breaks become the "\n" Qt lays out.
    QString body = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The pair goes first: with the lone carriage return replaced before it, "a\r\nb" would become
    // two line breaks.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n')); // a lone carriage return breaks the line too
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
    // Left to itself, Qt guesses the format and would render text that looks like markup.
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    // Whatever is not a clear Yes, such as closing the box with Escape, counts as No.
    if (buttons == MessageBoxButtons::YesNo)
        return answer == QMessageBox::Yes ? MessageBoxResult::Yes : MessageBoxResult::No;
    return MessageBoxResult::Ok;
}

// Empty both when the user cancels and when there is no widget application to show the dialog.
std::string QtDialogs::GetSaveFileName(const std::string& filter) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    // "description|pattern|..." becomes Qt's "description (pattern);;...".
    const QStringList parts =
        QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(QLatin1Char('|'));
    QStringList filters;
    // "Text|*.txt|All|*" splits into four parts and gives "Text (*.txt)" and "All (*)". A last
    // part without a partner is left out, so an empty filter yields no entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QLatin1String(" (") + parts[i + 1] + QLatin1Char(')');
    const QString name =
        QFileDialog::getSaveFileName(nullptr, QString(), QString(), filters.join(QLatin1String(";;")));
    return QFile::encodeName(name).toStdString();
}

} // namespace quenvary::platform
