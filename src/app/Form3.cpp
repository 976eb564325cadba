// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Form3.h"

#include "app/Form1Layout.h"
#include "app/WindowParts.h"
#include "controls/Animation.h"
#include "platform/Platform.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPalette>

namespace quenvary::app {

namespace {

// The window's own places, in twips.
constexpr int kForm3WidthTwips = 4680;
constexpr int kForm3HeightTwips = 1680;
constexpr ControlPlace kAnimation1{"Animation1", 300, 120, 4080, 900};
constexpr ControlPlace kLabel1{"Label1", 300, 1140, 4080, 315};

} // namespace

std::string SearchAnimationPath(platform::SystemApi& system) {
    return system.ApplicationFolder() + system.PathSeparator() + "Search.avi";
}

Form3::Form3(platform::Platform& platform, QWidget* parent) : QWidget(parent), platform_(platform) {
    setObjectName("Form3");
    setWindowTitle("Please wait");
    // Fixed single border with a title and no control box: no system menu, no close, minimize
    // or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Pixels(kForm3WidthTwips), Pixels(kForm3HeightTwips));
    // Shown while the main window builds its list: it must not take the focus from it.
    setAttribute(Qt::WA_ShowWithoutActivating);

    animation1_ = Named(new controls::Animation(platform_.files(), this), "Animation1");
    animation1_->setGeometry(PixelRect(kAnimation1));
    label1_ = Named(new QLabel("Loading Processes Please wait ....", this), "Label1");
    label1_->setGeometry(PixelRect(kLabel1));
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setFont(ArialFont(8.25, false));

    // The window is disabled so it takes no input, yet its text keeps its normal look.
    QPalette palette = this->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::Window})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    setPalette(palette);
}

void Form3::Load() {
    const platform::Rect desktop = platform_.system().GetDesktopWindowRect();
    const int screenWidth = desktop.right - desktop.left;
    const int screenHeight = desktop.bottom - desktop.top;
    if (screenWidth > 0 && screenHeight > 0)
        move(desktop.left + (screenWidth - width()) / 2, desktop.top + (screenHeight - height()) / 2);
    setEnabled(false);
    if (animation1_->Open(SearchAnimationPath(platform_.system())))
        animation1_->Play();
    show();
}

void Form3::closeEvent(QCloseEvent* event) { event->ignore(); }

} // namespace quenvary::app
