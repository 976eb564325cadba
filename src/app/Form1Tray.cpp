// SPDX-License-Identifier: GPL-3.0-or-later
// The notification area: the tray icon and the text icon, their menu, Timer2, and the way back
// to the window.
#include "app/Form1.h"

#include "app/Form1StoredProperties.h"
#include "app/Form2.h"
#include "app/LongWork.h"
#include "app/MemoryPage.h"
#include "app/OptionsPage.h"
#include "app/WindowParts.h"
#include "memory/Options.h"
#include "memory/RunReceipts.h"
#include "platform/DrawnIcon.h"
#include "platform/Platform.h"
#include "tray/TrayFigures.h"
#include "tray/TrayIcon.h"
#include "tray/TrayText.h"

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QTimer>

namespace quenvary::app {

void Form1::BuildTray() {
    const support::StoredLayout& stored = Form1StoredProperties();
    // TrayIcon1's stored picture is the program's own icon, as the application shows it.
    QIcon programIcon = QGuiApplication::windowIcon();
    QImage picture = programIcon.isNull() ? QImage() : programIcon.pixmap(32, 32).toImage();
    if (picture.isNull())
        picture = platform::DrawnExecutableIcon(32);
    trayIcon1_ = std::make_unique<tray::TrayIcon>(platform_.tray());
    trayIcon1_->ReadProperties(stored.PropertiesOf("TrayIcon1"), picture);
    trayIcon1_->SetEvents({[this] { UpdateTrayToolTip(); },
                           {},
                           {},
                           [this] { RestoreFromTray(); },
                           [this] { ToggleFromTray(); }});

    trayText1_ = std::make_unique<tray::TrayText>(platform_.tray(), platform_.dialogs());
    trayText1_->ReadProperties(stored.PropertiesOf("TrayText1"));
    trayText1_->SetEvents({[this](std::int16_t button) { ShowTrayMenu(button); },
                           [this] { RestoreFromTray(); }, [this] { ToggleFromTray(); }});

    form2_ = std::make_unique<Form2>(
        Form2::Actions{[this] { OpenMainWindow(); }, [this] { CleanClipboard(); }, [this] { EndProgram(); }});
    // Desktops that draw the icon's menu themselves are handed the same menu beforehand.
    trayText1_->SetContextMenu(form2_->a());

    timer2_ = Named(new QTimer(this), "Timer2");
    timer2_->setInterval(3000);
    connect(timer2_, &QTimer::timeout, this, [this] {
        if (platform_.windows().HasExited()) {
            timer2_->stop();
            return;
        }
        const LongWork::Tick tick(*longWork_);
        RefreshTrayText();
    });
    // "Show Icon in taskbar" shows or removes the text icon at once; its stored meaning for the
    // hot key stays as it is.
    connect(optionsPage_->check1(memory::settings::kShowIcon), &QCheckBox::toggled, this,
            &Form1::ShowTextIcon);
}

void Form1::UpdateTrayToolTip() {
    trayIcon1_->SetToolTip(tray::TrayToolTipText(memoryFigures(), receipts_->TrayLineText()));
}

void Form1::RestoreFromTray() {
    trayIcon1_->SetVisible(false);
    OpenMainWindow();
}

void Form1::ToggleFromTray() {
    // A panel's activation shows the window, or puts a shown one away, as its other items do.
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    RestoreFromTray();
}

void Form1::OpenMainWindow() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    show();
    // Brought back from the tray, the window comes to the front.
    raise();
    activateWindow();
}

void Form1::CleanClipboard() {
    platform_.windows().EmptyClipboard();
}

void Form1::ShowTrayMenu(std::int16_t Button) {
    // A desktop that pops the handed menu up itself has done so by the time the click is heard.
    if (Button == 2 && !form2_->a()->isVisible())
        form2_->a()->popup(QCursor::pos());
}

void Form1::RefreshTrayText() {
    tray::RefreshTrayText(*trayText1_, memoryFigures());
    // The tip reads the labels; before their first figures it would read "Total :".
    trayTextAwaitsFigures_ = !tray::TrayFreePercent(memoryFigures());
    if (!trayTextAwaitsFigures_)
        trayText1_->SetToolTip(tray::TrayToolTipText(memoryFigures(), receipts_->TrayLineText()));
}

void Form1::ShowTextIcon(bool shown) {
    if (!shown) {
        timer2_->stop();
        trayText1_->RemoveIcons();
        return;
    }
    RefreshTrayText();
    timer2_->start();
}

} // namespace quenvary::app
