// SPDX-License-Identifier: GPL-3.0-or-later
// The host's notifications: showing, sizing, focus, the pointer and the keys, and what each
// does to the button's look and events.
#include "controls/StyleButton.h"

namespace quenvary::controls {

// Turns the host's notifications into redraws of the button and into its events. The press,
// release and move handlers raise their raw event first and then redraw; ClickReaction, reached
// from a pointer click or the access key, flips the check value, draws, and only then raises
// Click. The handlers share lastMouseButton_, lastKey_ and hovering_, by which a later
// notification knows what came before it. Drawing is switched on by the constructor, Shown and
// Refresh, and off by Hidden, DisableRefresh and Destroyed.
StyleButton::StyleButton(StyleButtonHost& host, ButtonAmbient ambient)
    : host_(host), ambient_(std::move(ambient)) {
    props_.Font = ambient_.font;
    drawingEnabled_ = true;
    host_.SetOverTimer(true);
}

void StyleButton::Shown() {
    if (props_.ButtonType == static_cast<std::int32_t>(ButtonLook::Transparent)) {
        // CaptureBackground replaces background_ only where one exists, so a black image has to be
        // there first. It also remains in use when the host can grab nothing.
        if (!background_) {
            background_.emplace(std::max(width_, 1), std::max(height_, 1), QImage::Format_RGB32);
            background_->fill(Qt::black);
        }
        CaptureBackground();
    }
    drawingEnabled_ = true;
    DerivePalette();
    DrawButton(false, true);
}

void StyleButton::Hidden() {
    drawingEnabled_ = false;
}

void StyleButton::Resized(int width, int height) {
    // CaptureBackground holds capturing_ set during the host's grab, so a size notification
    // arriving then changes nothing.
    if (capturing_)
        return;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    ResizeSequence();
}

void StyleButton::ResizeSequence() {
    surface_.Resize(width_, height_);
    const std::int32_t type = props_.ButtonType;
    int inset = 4;
    if (type >= 7 && type <= 13)
        inset = 3;
    else if (type == 14)
        inset = 5;
    // A button of 100 by 30 and type 8 has inset 3 and gets 3, 3, 97, 27. Type 14 starts from 5,
    // 5, 95, 25 and is then moved by one.
    focusRect_ = {inset, inset, width_ - inset, height_ - inset};
    if (type == 14)
        focusRect_ = focusRect_.Moved(1, 1);
    LayoutCaption();
    host_.SetWindowRegion(BuildRegion());
    if (height_ != 0)
        DrawButton(false, true);
}

void StyleButton::GotFocus() {
    hasFocus_ = true;
    DrawLast();
}

void StyleButton::LostFocus() {
    hasFocus_ = false;
    DrawLast();
}

void StyleButton::ButtonPressed(std::int16_t button, std::int16_t shift, float x, float y) {
    if (events.MouseDown)
        events.MouseDown(button, shift, x, y);
    // Recorded for button 2 as well, so that ClickReaction turns down a click that follows it.
    lastMouseButton_ = button;
    if (button != 2)
        DrawButton(true, false);
}

void StyleButton::ButtonReleased(std::int16_t button, std::int16_t shift, float x, float y) {
    if (events.MouseUp)
        events.MouseUp(button, shift, x, y);
    if (button != 2)
        DrawButton(false, false);
}

void StyleButton::PointerMoved(std::int16_t button, std::int16_t shift, float x, float y) {
    if (events.MouseMove)
        events.MouseMove(button, shift, x, y);
    // Here button is the set of buttons held during the move: 0 for none, 1 for the left alone. A
    // right drag (2), or left and right together (3), leaves the look and the hover state as they
    // are.
    if (button > 1)
        return;
    if (!host_.IsPointerOver()) {
        DrawButton(false, false);
        return;
    }
    // hovering_ keeps further moves over the button from raising MouseOver again. The timer is
    // started so that OverTimerTick can notice the pointer leaving.
    if (button == 0 && !hovering_) {
        host_.SetOverTimer(true);
        hovering_ = true;
        DrawButton(false, true);
        if (events.MouseOver)
            events.MouseOver();
    } else if (button == 1) {
        hovering_ = true;
        DrawButton(true, false);
        // Cleared after the drawing, so the first move with no button held enters the hover branch
        // again.
        hovering_ = false;
    }
}

void StyleButton::OverTimerTick() {
    if (host_.IsPointerOver())
        return;
    // The tick stops its own timer, so MouseOut is not raised again at the next interval.
    host_.SetOverTimer(false);
    hovering_ = false;
    DrawButton(false, true);
    if (events.MouseOut)
        events.MouseOut();
}

void StyleButton::ClickReaction() {
    if (lastMouseButton_ != 1 || !props_.Enabled)
        return;
    if (props_.CheckBoxBehaviour)
        props_.Value = !props_.Value;
    DrawButton(false, true);
    // The new value is already on screen when Click is raised, even if its handler runs for long.
    host_.ShowSurfaceNow();
    if (events.Click)
        events.Click();
}

void StyleButton::HostClick() {
    ClickReaction();
}

void StyleButton::DoubleClick() {
    if (lastMouseButton_ != 1)
        return;
    ButtonPressed(1, 0, 0.0f, 0.0f);
    host_.CaptureMouse();
}

void StyleButton::KeyPressed(std::int16_t keyCode, std::int16_t shift) {
    if (events.KeyDown)
        events.KeyDown(keyCode, shift);
    lastKey_ = static_cast<std::uint8_t>(keyCode & 0xFF);
    switch (keyCode) {
    case 32:
        DrawButton(true, false);
        break;
    case 37:
    case 38:
        host_.MoveFocus(true);
        break;
    case 39:
    case 40:
        host_.MoveFocus(false);
        break;
    default:
        break;
    }
}

void StyleButton::CharacterKey(std::int16_t keyAscii) {
    if (events.KeyPress)
        events.KeyPress(keyAscii);
}

void StyleButton::KeyReleased(std::int16_t keyCode, std::int16_t shift) {
    if (events.KeyUp)
        events.KeyUp(keyCode, shift);
    // A space release clicks only if space was also the last key pressed; another key pressed
    // while space is held cancels the click.
    if (lastKey_ != 32 || keyCode != 32)
        return;
    if (props_.CheckBoxBehaviour)
        props_.Value = !props_.Value;
    DrawButton(false, false);
    host_.ShowSurfaceNow();
    if (events.Click)
        events.Click();
}

void StyleButton::AccessKeyPressed() {
    // ClickReaction accepts button 1 only, so the access key poses as the left button. Otherwise
    // an earlier right press would block it.
    lastMouseButton_ = 1;
    ClickReaction();
}

void StyleButton::AmbientChanged(const ButtonAmbient& ambient) {
    ambient_ = ambient;
    // The new ambient is stored even when Custom() holds; only the palette and the picture are
    // then left alone.
    if (Custom())
        return;
    DerivePalette();
    DrawLast();
}

void StyleButton::Destroyed() {
    drawingEnabled_ = false;
    background_.reset();
}

void StyleButton::Refresh() {
    if (props_.ButtonType == static_cast<std::int32_t>(ButtonLook::Transparent))
        CaptureBackground();
    DerivePalette();
    LayoutCaption();
    drawingEnabled_ = true;
    DrawLast();
}

void StyleButton::DisableRefresh() {
    drawingEnabled_ = false;
}

void StyleButton::CaptureBackground() {
    capturing_ = true;
    std::optional<QImage> grabbed = host_.GrabBackground(width_, height_);
    if (background_ && grabbed)
        background_ = grabbed->convertToFormat(QImage::Format_RGB32);
    capturing_ = false;
}

} // namespace quenvary::controls
