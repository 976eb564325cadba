// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/LevelMonitorWidget.h"

#include "platform/WindowApi.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace quenvary::monitor {

LevelMonitorWidget::LevelMonitorWidget(LevelSampling& sampling, platform::WindowApi& windows,
                                       const support::PropertyBag& stored, const QRect& place,
                                       QWidget* parent)
    : QWidget(parent), windows_(windows), monitor_(sampling), timer1_(new QTimer(this)) {
    timer1_->setObjectName("Timer1");
    connect(timer1_, &QTimer::timeout, this, &LevelMonitorWidget::Timer1Tick);
    monitor_.Refresh = [this] { update(); };
    monitor_.Update = [this](const SystemLevels& levels) { emit Update(levels); };
    monitor_.PropertyChanged = [this](std::string_view key) {
        if (key == "Appearance" || key == "BorderStyle" || key == "Enabled")
            ApplyToSurface();
        else if (key == "UpdateInterval")
            ApplyTimer();
    };
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(place);
    monitor_.ReadProperties(stored);
    ApplyToSurface();
    monitor_.ApplyLoadedProperties();
    ApplyTimer();
}

int LevelMonitorWidget::BorderWidth() const {
    const LevelMonitorProperties& p = monitor_.properties();
    if (p.BorderStyle == 0)
        return 0;
    return p.Appearance == 0 ? 1 : 2;
}

void LevelMonitorWidget::ApplyToSurface() {
    setEnabled(monitor_.properties().Enabled);
    const int border = BorderWidth();
    monitor_.Resize(std::max(0, width() - 2 * border), std::max(0, height() - 2 * border));
}

void LevelMonitorWidget::ApplyTimer() {
    if (const auto interval = monitor_.TimerInterval()) {
        timer1_->start(*interval);
    } else {
        timer1_->stop();
    }
}

void LevelMonitorWidget::Timer1Tick() {
    // Once the program has ended no window event runs.
    if (windows_.HasExited()) {
        timer1_->stop();
        return;
    }
    // A window put away or minimized tells its graphs nothing: each tick asks.
    monitor_.SetOnScreen(OnScreen());
    monitor_.Tick();
    setAccessibleDescription(QString::fromStdString(monitor_.DescribeNewest()));
}

bool LevelMonitorWidget::OnScreen() const {
    return isVisible() && !window()->isMinimized();
}

void LevelMonitorWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int border = BorderWidth();
    const QRect outer = rect();
    if (border == 1) {
        painter.setPen(Qt::black);
        painter.drawRect(outer.adjusted(0, 0, -1, -1));
    } else if (border == 2) {
        // A sunken edge: shadow above and left, light below and right.
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(outer.topLeft(), outer.topRight());
        painter.drawLine(outer.topLeft(), outer.bottomLeft());
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(outer.bottomLeft(), outer.bottomRight());
        painter.drawLine(outer.topRight(), outer.bottomRight());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(outer.adjusted(1, 1, -2, -2));
    }
    // The whole image at once: on a scaled screen it is enlarged as one picture, never redrawn
    // with fractional coordinates.
    const QImage& image = monitor_.surface().image();
    painter.drawImage(QRect(border, border, image.width(), image.height()), image);
}

void LevelMonitorWidget::resizeEvent(QResizeEvent*) {
    ApplyToSurface();
}

void LevelMonitorWidget::mouseDoubleClickEvent(QMouseEvent*) {
    emit DblClick();
}

} // namespace quenvary::monitor
