// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small pieces every part of the main window builds with.
#include "app/ClickLabel.h"
#include "app/Form1Layout.h"
#include "controls/StyleButtonWidget.h"
#include "draw/DesktopColours.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace quenvary::app {

QFont ArialFont(double points, bool bold);

// Puts a control at its place in the window's place table.
void Place(QWidget* widget, const char* name);

// The window names its colours as 0x00BBGGRR, red in the low byte; the toolkit's are made with
// the drawing floor's conversion.
using draw::ToQColor;

// The window's navy: its title, the details of a process, the options' frame line.
constexpr std::uint32_t kNavy = 0x00800000;

// A control's fore colour (a label's text, a frame's line) in every state. Through the palette,
// not a style sheet: one style sheet puts the whole style-sheet engine behind the window, for a
// colour.
void SetForeColour(QWidget* widget, std::uint32_t bgr);

// A widget's name as the window calls it, so tests and readers can find it.
template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// A drawn button of the window: its stored properties, its place and its accessible name
// (its caption without "&").
controls::StyleButtonWidget* MakeStyleButton(const char* name, QWidget* parent);

// An element of the label array "Label2": every element, whichever is clicked, runs the same
// action (the help).
ClickLabel* MakeLabel2(int index, QWidget* parent, const QString& text, const std::function<void()>& onClick);

} // namespace quenvary::app
