#include "app/Artwork.h"

#include <QLinearGradient>
#include <QPainter>

namespace quenvary::app {

namespace {
QPixmap Filled(QSize size) {
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    pixmap.fill(Qt::transparent);
    return pixmap;
}
} // namespace

QPixmap HeaderBanner(QSize size) {
    QPixmap pixmap = Filled(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0.0, QColor(0xE8, 0xEE, 0xF8));
    gradient.setColorAt(1.0, QColor(0xFF, 0xFF, 0xFF));
    painter.fillRect(pixmap.rect(), gradient);
    return pixmap;
}

QPixmap Logo(QSize size) {
    QPixmap pixmap = Filled(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const int d = qMin(size.width(), size.height()) * 3 / 5;
    const QRect circle((size.width() - d) / 2, (size.height() - d) / 2, d, d);
    QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
    gradient.setColorAt(0.0, QColor(0x33, 0x66, 0xCC));
    gradient.setColorAt(1.0, QColor(0x00, 0x00, 0x80));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(circle);
    QFont font("Arial");
    font.setBold(true);
    font.setPixelSize(d * 3 / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, "Q");
    return pixmap;
}

QPixmap FooterBand(QSize size) {
    QPixmap pixmap = Filled(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0.0, QColor(0xF4, 0xF6, 0xFA));
    gradient.setColorAt(1.0, QColor(0xDC, 0xE2, 0xEE));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(QColor(0xB8, 0xC4, 0xD8));
    painter.drawLine(0, 0, size.width(), 0);
    return pixmap;
}

QPixmap SeparatorLine(QSize size) {
    QPixmap pixmap = Filled(size);
    QPainter painter(&pixmap);
    painter.fillRect(pixmap.rect(), QColor(0x00, 0x00, 0x80));
    return pixmap;
}

QPixmap WebBadge(QSize size, const QString& text) {
    QPixmap pixmap = Filled(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xE8, 0xEE, 0xF8));
    painter.setPen(QColor(0x33, 0x66, 0xCC));
    painter.drawRoundedRect(pixmap.rect().adjusted(0, 0, -1, -1), 4, 4);
    QFont font("Verdana");
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor(0x00, 0x00, 0x80));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return pixmap;
}

QImage SaveSettingsIcon() {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // Body, label and shutter, drawn square so every pixel is solid or clear.
    painter.fillRect(QRect(1, 1, 14, 14), QColor(0x20, 0x40, 0x80));
    painter.fillRect(QRect(3, 2, 10, 6), QColor(0xF4, 0xF4, 0xF4));
    painter.fillRect(QRect(4, 4, 8, 1), QColor(0x90, 0x90, 0x90));
    painter.fillRect(QRect(5, 10, 6, 5), QColor(0xB0, 0xB8, 0xC8));
    painter.fillRect(QRect(8, 11, 2, 3), QColor(0x20, 0x40, 0x80));
    return icon;
}

} // namespace quenvary::app
