// SPDX-License-Identifier: GPL-3.0-or-later
// What the button hands to the painter: its palette, the caption's and the picture's places, its
// window's shape and the scene of each look it draws.
#include "controls/StyleButton.h"

#include "controls/ButtonCaption.h"

namespace quenvary::controls {

namespace {

// Works out where caption and picture go and hands everything to the painter as one scene.
// LayoutCaption stores the caption's rectangles and then has PlacePicture set the picture beside
// it; DrawButton reads those fields with the palette, paints the surface and tells the host.
// Button size, picture size and palette must therefore be current before drawing. A caption made
// only of spaces counts as none, which leaves the picture centred.
bool Trimmed(const std::string& caption) {
    return caption.find_first_not_of(' ') != std::string::npos;
}

} // namespace

// Takes the background as a parameter so that DrawButton can build a hover palette without
// touching palette_. The button type is an input too, through the themed flag.
ButtonPalette StyleButton::PaletteFor(Colour backColor) const {
    PaletteSource source;
    source.colorScheme = props_.ColorScheme;
    source.backColor = backColor;
    source.foreColor = props_.ForeColor;
    source.foreOver = props_.ForeOver;
    source.maskColor = props_.MaskColor;
    source.softBevel = props_.SoftBevel;
    source.themed = props_.ButtonType == static_cast<std::int32_t>(ButtonLook::Themed);
    return controls::DerivePalette(source, host_.GetSystemColours(), host_.GetContainerColours());
}

void StyleButton::DerivePalette() {
    palette_ = PaletteFor(props_.BackColor);
}

void StyleButton::UpdateAccessKey() {
    accessKey_ = AccessKeyOf(QString::fromStdString(props_.Caption));
    host_.SetAccessKey(accessKey_);
}

// Measures the caption in the room the picture leaves, shrinks the rectangle to the text, then
// moves it by half the space left over. With a 100 by 30 button, a 16 by 16 picture at Left and a
// 40 by 13 text, the rectangle shrinks to {17, 1, 57, 14} and moves by 21 and 8 to {38, 9, 78,
// 22}.
PixelRect StyleButton::CaptionRectFor(const QFont& font) const {
    const int W = width_, H = height_;
    const int pw = pictureSize_.width(), ph = pictureSize_.height();
    const auto place = static_cast<PicturePlace>(props_.PicturePosition);
    PixelRect rect = pressedRect_; // a position outside the list measures from here
    switch (place) {
    case PicturePlace::Left:
        rect = {pw + 1, 1, W - 2, H - 2};
        break;
    case PicturePlace::Right:
        rect = {1, 1, W - pw - 2, H - 2};
        break;
    case PicturePlace::Top:
        rect = {1, ph + 1, W - 2, H - 2};
        break;
    case PicturePlace::Bottom:
        rect = {1, 1, W - 2, H - ph - 2};
        break;
    case PicturePlace::Behind:
        rect = {1, 1, W - 2, H - 2};
        break;
    default:
        break;
    }
    const QRect extent = CaptionExtent(QString::fromStdString(props_.Caption), font, rect.ToQRect());
    rect.right = rect.left + extent.width();
    rect.bottom = rect.top + extent.height();
    switch (place) {
    case PicturePlace::Right:
        // The picture and its 4-pixel gap still have to fit on the right, so they are taken off
        // before halving. In the same 100-wide button the text spans 20 to 60 and the picture 64
        // to 80, leaving 20 pixels on each side.
        return rect.Moved((W - rect.right - pw - 4) / 2, (H - rect.bottom) / 2);
    case PicturePlace::Bottom:
        return rect.Moved((W - rect.right) / 2, (H - rect.bottom - ph - 4) / 2);
    case PicturePlace::Left:
    case PicturePlace::Top:
    case PicturePlace::Behind:
        return rect.Moved((W - rect.right) / 2, (H - rect.bottom) / 2);
    default:
        return rect;
    }
}

void StyleButton::LayoutCaption() {
    captionRect_ = CaptionRectFor(props_.Font);
    // The pressed caption sits one pixel right and down, so it seems to move with the button.
    pressedRect_ = captionRect_.Moved(1, 1);
    PlacePicture();
}

void StyleButton::PlacePicture() {
    if (!props_.PictureNormal && !props_.PictureOver)
        return;
    const int W = width_, H = height_;
    const int pw = pictureSize_.width(), ph = pictureSize_.height();
    const auto place = static_cast<PicturePlace>(props_.PicturePosition);
    // Places the picture against the finished caption rectangle, 4 pixels away at the sides and 2
    // above or below. For the Left example that gives x = 38 - 16 - 4 = 18 and y = 7.
    if (Trimmed(props_.Caption) && place != PicturePlace::Behind) {
        const PixelRect& r = captionRect_;
        switch (place) {
        case PicturePlace::Left:
            picturePos_ = {r.left - pw - 4, (H - ph) / 2};
            break;
        case PicturePlace::Right:
            picturePos_ = {r.right + 4, (H - ph) / 2};
            break;
        case PicturePlace::Top:
            picturePos_ = {(W - pw) / 2, r.top - ph - 2};
            break;
        case PicturePlace::Bottom:
            picturePos_ = {(W - pw) / 2, r.bottom + 2};
            break;
        default:
            break;
        }
        return;
    }
    // A picture larger than the button gets a negative position and overhangs evenly: 40 wide in
    // 30 starts at -5.
    picturePos_ = {(W - pw) / 2, (H - ph) / 2};
}

QRegion StyleButton::BuildRegion() const {
    const int W = width_, H = height_;
    const auto type = static_cast<ButtonLook>(props_.ButtonType);
    if (type == ButtonLook::Oval)
        return QRegion(0, 0, W, H, QRegion::Ellipse);
    // The other looks start as the full rectangle and lose single corner pixels.
    QRegion region(0, 0, W, H);
    auto cut = [&region](int x, int y) { region -= QRegion(x, y, 1, 1); };
    switch (type) {
    case ButtonLook::Framed:
    case ButtonLook::Gradient:
        cut(0, H - 1), cut(W - 1, 0), cut(0, 0), cut(W - 1, H - 1);
        break;
    case ButtonLook::Etched:
        cut(0, H - 1), cut(W - 1, 0);
        break;
    case ButtonLook::Themed:
    case ButtonLook::Rounded:
        // Three pixels go from each corner, which rounds it slightly.
        cut(0, 0), cut(1, 0), cut(0, 1);
        cut(W - 2, 0), cut(W - 1, 0), cut(W - 1, 1);
        cut(0, H - 1), cut(1, H - 1), cut(0, H - 2);
        cut(W - 2, H - 1), cut(W - 1, H - 1), cut(W - 1, H - 2);
        break;
    default:
        break;
    }
    return region;
}

void StyleButton::DrawButton(bool down, bool forced) {
    // Comes before the comparison below, so a checked box counts as down whatever the caller asked
    // for.
    if (props_.CheckBoxBehaviour && props_.Value)
        down = true;
    // An unforced call is skipped when caption and look are unchanged. Zero height or disabled
    // drawing stops forced calls too, and the requested look is then not remembered.
    if ((!forced && props_.Caption == lastCaption_ && down == lastLookDown_) || height_ == 0 ||
        !drawingEnabled_)
        return;
    lastLookDown_ = down;
    lastCaption_ = props_.Caption;
    surface_.Clear(0);
    // Under the pointer a custom-coloured button takes every colour from BackOver.
    const ButtonPalette palette = hovering_ && Custom() ? PaletteFor(props_.BackOver) : palette_;
    surface_.Fill(0, 0, width_, height_, palette.face);

    ButtonScene scene;
    scene.type = props_.ButtonType;
    scene.palette = palette;
    scene.width = width_;
    scene.height = height_;
    scene.caption = QString::fromStdString(props_.Caption);
    scene.font = props_.Font;
    scene.captionRect = captionRect_.ToQRect();
    scene.pressedRect = pressedRect_.ToQRect();
    scene.focusRect = focusRect_.ToQRect();
    // Bold text is wider, so it gets rectangles of its own and captionRect_ stays as laid out for
    // the normal font.
    if (ambient_.displayAsDefault && props_.ButtonType == static_cast<std::int32_t>(ButtonLook::Gradient)) {
        QFont bold = props_.Font;
        bold.setBold(true);
        const PixelRect rect = CaptionRectFor(bold);
        scene.boldCaptionRect = rect.ToQRect();
        scene.boldPressedRect = rect.Moved(1, 1).ToQRect();
    }
    scene.hovering = hovering_;
    scene.hasFocus = hasFocus_;
    scene.showFocusRect = props_.ShowFocusRect;
    scene.isDefault = ambient_.displayAsDefault;
    scene.softBevel = props_.SoftBevel;
    scene.colorScheme = props_.ColorScheme;
    scene.specialEffect = props_.SpecialEffect;
    scene.picturePosition = props_.PicturePosition;
    scene.lastLookUp = !down;
    // The scene points into props_ and background_ instead of copying them, so it must not outlive
    // this call.
    scene.pictureNormal = &props_.PictureNormal;
    scene.pictureOver = &props_.PictureOver;
    scene.pictureSize = pictureSize_;
    scene.picturePos = picturePos_;
    scene.useMaskColor = props_.UseMaskColor;
    scene.useGreyscale = props_.UseGreyscale;
    scene.background = background_ ? &*background_ : nullptr;
    // Disabled outranks down: a checked but disabled box is painted as disabled, though
    // lastLookDown_ still records it as down.
    const ButtonMode mode = !props_.Enabled ? ButtonMode::Disabled : down ? ButtonMode::Down : ButtonMode::Up;
    // The returned caption style is handed back in at the next drawing.
    lastCaptionStyle_ = PaintButton(surface_, scene, mode, lastCaptionStyle_);
    host_.SurfaceChanged();
}

} // namespace quenvary::controls
