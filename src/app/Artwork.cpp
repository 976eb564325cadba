// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Artwork.h"

#include "draw/Surface.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <utility>

namespace quenvary::app {

namespace {

// Draws a picture in its control's place each time the control is painted.
class ArtworkPainter : public QObject {
public:
    // The control is also the QObject parent, so the filter is deleted together with the control
    // it draws in.
    ArtworkPainter(QWidget* control, Artwork draw) : QObject(control), draw_(std::move(draw)) {}

protected:
    // Returning true keeps the paint event from the control, whose own painting would otherwise
    // follow over the picture. Other events pass through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        auto* control = static_cast<QWidget*>(watched);
        QPainter painter(control);
        draw_(painter, control->size());
        return true;
    }

private:
    Artwork draw_;
};

} // namespace

// Qt asks the filter installed last first, and that one consumes the paint event, so a second call
// for the same control replaces the picture shown. The earlier filter stays until the control is
// deleted.
void ShowArtwork(QWidget* control, Artwork draw) {
    control->installEventFilter(new ArtworkPainter(control, std::move(draw)));
    control->update();
}

void HeaderBanner(QPainter& painter, QSize size) {
    // The gradient runs over the control's current width, so the fade always ends at its right
    // edge.
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0.0, QColor(0xE8, 0xEE, 0xF8));
    gradient.setColorAt(1.0, QColor(0xFF, 0xFF, 0xFF));
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
}

void Logo(QPainter& painter, QSize size) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc takes three fifths of the shorter side and is centred: in 100 x 60 the diameter is
    // 36 with its corner at (32, 12), and the letter below gets 36 * 3 / 5 = 21 pixels.
    const int d = qMin(size.width(), size.height()) * 3 / 5;
    const QRect circle((size.width() - d) / 2, (size.height() - d) / 2, d, d);
    QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
    gradient.setColorAt(0.0, QColor(0x33, 0x66, 0xCC));
    gradient.setColorAt(1.0, QColor(0x00, 0x00, 0x80));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(circle);
    QFont font = draw::ClassicFont(QFont("Arial"));
    font.setBold(true);
    font.setPixelSize(d * 3 / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, "Q");
}

void FooterBand(QPainter& painter, QSize size) {
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0.0, QColor(0xF4, 0xF6, 0xFA));
    gradient.setColorAt(1.0, QColor(0xDC, 0xE2, 0xEE));
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
    // The edge line is drawn after the fill, which would otherwise cover it.
    painter.setPen(QColor(0xB8, 0xC4, 0xD8));
    painter.drawLine(0, 0, size.width(), 0);
}

void SeparatorLine(QPainter& painter, QSize size) {
    // The fill covers the whole control, so the line's thickness is the control's own height or
    // width.
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(0x00, 0x00, 0x80));
}

void WebBadge(QPainter& painter, QSize size, const QString& text) {
    const QRect rect(QPoint(0, 0), size);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xE8, 0xEE, 0xF8));
    painter.setPen(QColor(0x33, 0x66, 0xCC));
    // The outline is pulled in by one pixel at the right and bottom, where the pen would otherwise
    // fall outside the control and be cut off.
    painter.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 4, 4);
    QFont font = draw::ClassicFont(QFont("Verdana"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor(0x00, 0x00, 0x80));
    painter.drawText(rect, Qt::AlignCenter, text);
}

QImage SaveSettingsIcon() {
    QImage icon(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before drawing; what the rectangles
    // leave uncovered stays transparent.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // Body, label and shutter, drawn square so every pixel is solid or clear.
    painter.fillRect(QRect(1, 1, 14, 14), QColor(0x20, 0x40, 0x80));
    painter.fillRect(QRect(3, 2, 10, 6), QColor(0xF4, 0xF4, 0xF4));
    painter.fillRect(QRect(4, 4, 8, 1), QColor(0x90, 0x90, 0x90));
    painter.fillRect(QRect(5, 10, 6, 5), QColor(0xB0, 0xB8, 0xC8));
    // This repeats the body's colour on top of the shutter, so it reads as an opening and has to
    // be drawn after it.
    painter.fillRect(QRect(8, 11, 2, 3), QColor(0x20, 0x40, 0x80));
    return icon;
}

} // namespace quenvary::app
