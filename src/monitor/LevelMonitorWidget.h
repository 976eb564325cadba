// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "monitor/LevelMonitor.h"

#include <QWidget>

class QTimer;

namespace quenvary::platform {
class WindowApi;
}

namespace quenvary::monitor {

// The graph control on a window: shows the control's surface inside its border and runs its
// timer Timer1. The surface keeps its pixel size whatever the screen's scale factor; the
// screen shows it scaled as a whole, so every pixel stays as drawn.
class LevelMonitorWidget : public QWidget {
    Q_OBJECT
public:
    // Takes its place, loads the stored properties and starts the timer, as a control on a
    // loading window does; the history gets the width the place leaves inside the border.
    LevelMonitorWidget(LevelSampling& sampling, platform::WindowApi& windows,
                       const support::PropertyBag& stored, const QRect& place, QWidget* parent);

    LevelMonitor& monitor() { return monitor_; }
    const LevelMonitor& monitor() const { return monitor_; }
    QTimer* timer1() const { return timer1_; }
    // The width of the border on each side: none, 1 pixel flat, 2 pixels 3-D.
    int BorderWidth() const;

    // One tick of Timer1.
    void Timer1Tick();
    // Shown, on a window that is shown and not minimized. The screen paints only such a graph,
    // and the surface is drawn only when painted.
    bool OnScreen() const;

signals:
    void Update(const quenvary::monitor::SystemLevels& levels);
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ApplyToSurface();
    void ApplyTimer();

    platform::WindowApi& windows_;
    LevelMonitor monitor_;
    QTimer* timer1_ = nullptr;
};

} // namespace quenvary::monitor
