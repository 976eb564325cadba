// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QSize>

#include <functional>

class QPainter;
class QWidget;

namespace quenvary::app {

// The window's pictures, drawn by the program so nothing outside it is needed.
void HeaderBanner(QPainter& painter, QSize size);
void Logo(QPainter& painter, QSize size);
void FooterBand(QPainter& painter, QSize size);
void SeparatorLine(QPainter& painter, QSize size);
void WebBadge(QPainter& painter, QSize size, const QString& text);

// Shows a picture in a control, drawn whenever the control is painted. The pictures stay on
// screen for the window's whole life; kept as pixmaps they would hold half a megabyte for what
// takes a fraction of a millisecond to draw when the window is uncovered.
using Artwork = std::function<void(QPainter&, QSize)>;
void ShowArtwork(QWidget* control, Artwork draw);
// The 16 x 16 icon of "Save Settings": a diskette, transparent around it.
QImage SaveSettingsIcon();

} // namespace quenvary::app
