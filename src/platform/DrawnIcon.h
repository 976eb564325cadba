// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generic executable icon both machines fall back to: a small window with a title bar.
#include <QColor>
#include <QImage>
#include <QPainter>

namespace quenvary::platform {

inline QImage DrawnExecutableIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int margin = size / 8;
    const QRect frame(margin, margin, size - 2 * margin - 1, size - 2 * margin - 1);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::white);
    painter.drawRect(frame);
    painter.fillRect(QRect(frame.left() + 1, frame.top() + 1, frame.width() - 1, std::max(2, size / 6)),
                     QColor(0x00, 0x00, 0x80));
    return image;
}

} // namespace quenvary::platform
