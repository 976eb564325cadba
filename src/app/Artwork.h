#pragma once
#include <QImage>
#include <QPixmap>
#include <QSize>

namespace quenvary::app {

// The window's pictures, drawn by the program so nothing outside it is needed.
QPixmap HeaderBanner(QSize size);
QPixmap Logo(QSize size);
QPixmap FooterBand(QSize size);
QPixmap SeparatorLine(QSize size);
QPixmap WebBadge(QSize size, const QString& text);
// The 16 x 16 icon of "Save Settings": a diskette, transparent around it.
QImage SaveSettingsIcon();

} // namespace quenvary::app
