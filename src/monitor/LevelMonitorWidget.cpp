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

namespace {
// The four one-pixel edges of the rectangle. Filled as rectangles, on a scaled screen each covers
// whole device pixels; a line there would leave half of them unpainted.
void FillRing(QPainter& painter, const QRect& r, const QColor& colour) {
    painter.fillRect(r.left(), r.top(), r.width(), 1, colour);
    painter.fillRect(r.left(), r.bottom(), r.width(), 1, colour);
    painter.fillRect(r.left(), r.top(), 1, r.height(), colour);
    painter.fillRect(r.right(), r.top(), 1, r.height(), colour);
}
} // namespace

void LevelMonitorWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int border = BorderWidth();
    const QRect outer = rect();
    if (border == 1) {
        FillRing(painter, outer, Qt::black);
    } else if (border == 2) {
        // A sunken edge: shadow above and left, light below and right.
        const QColor light = palette().color(QPalette::Light);
        FillRing(painter, outer, palette().color(QPalette::Mid));
        painter.fillRect(outer.left(), outer.bottom(), outer.width(), 1, light);
        painter.fillRect(outer.right(), outer.top(), 1, outer.height(), light);
        FillRing(painter, outer.adjusted(1, 1, -1, -1), palette().color(QPalette::Dark));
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
