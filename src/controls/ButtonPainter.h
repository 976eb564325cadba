// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One stateless painter for the button's fourteen looks: given the scene (palette, geometry,
// caption, pictures and interaction flags) and the mode, it draws the look, then the picture.
#include "controls/ButtonColours.h"
#include "controls/ButtonPicture.h"
#include "draw/Surface.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenvary::controls {

enum class ButtonLook : std::int32_t {
    Framed = 1,
    Standard = 2,
    Themed = 3,
    Rounded = 4,
    Etched = 5,
    Soft3D = 6,
    Thin = 7,
    FlatHot = 8,
    HotSelect = 9,
    Bare = 10,
    Transparent = 11,
    FlatHot3D = 12,
    Oval = 13,
    Gradient = 14,
};

enum class PicturePlace : std::int32_t { Left = 0, Right = 1, Top = 2, Bottom = 3, Behind = 4 };

enum class ButtonMode { Up, Down, Disabled };

// Caption styles, as the last drawn one is remembered.
enum CaptionStyle : int {
    kCaptionNormal = 0,
    kCaptionHover = 1,
    kCaptionPressed = 2,
    kCaptionEngraved = 3,
    kCaptionGreyed = 4,
    kCaptionThemedDisabled = 5,
    kCaptionGradientDisabled = 6,
    kCaptionGradientPressed = 7,
};

struct ButtonScene {
    std::int32_t type = 2;
    ButtonPalette palette;
    int width = 0;
    int height = 0;
    QString caption;
    QFont font;
    QRect captionRect;
    QRect pressedRect;
    QRect focusRect;
    // The caption's places in bold, for a Gradient button that is the host's default button.
    QRect boldCaptionRect;
    QRect boldPressedRect;
    bool hovering = false;
    bool hasFocus = false;
    bool showFocusRect = true;
    bool isDefault = false;
    bool softBevel = false;
    std::int32_t colorScheme = 1;
    std::int32_t specialEffect = 0;
    std::int32_t picturePosition = 0;
    bool lastLookUp = true;
    const std::optional<ButtonPicture>* pictureNormal = nullptr;
    const std::optional<ButtonPicture>* pictureOver = nullptr;
    QSize pictureSize;
    QPoint picturePos;
    bool useMaskColor = true;
    bool useGreyscale = false;
    // The parent's pixels under a Transparent button; none before a capture.
    const QImage* background = nullptr;
};

// Draws the look of the mode and the picture; returns the caption style drawn last (the one
// given when the look draws no caption).
int PaintButton(draw::Surface& surface, const ButtonScene& scene, ButtonMode mode, int lastCaptionStyle);

// The dotted focus rectangle: every other pixel of its border inverted.
void DrawFocusRect(draw::Surface& surface, const QRect& rect);

} // namespace quenvary::controls
