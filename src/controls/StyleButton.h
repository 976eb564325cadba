// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The multi-style push button: its properties and their persistence, the interaction state
// machine that the window's notifications drive, and the drawing into its own surface. The
// widget that shows it (StyleButtonWidget) only passes notifications in and pixels out.
#include "controls/ButtonColours.h"
#include "controls/ButtonPainter.h"
#include "controls/ButtonPicture.h"
#include "draw/Surface.h"
#include "support/PropertyBag.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenvary::controls {

// A rectangle as the drawing calls take it: right and bottom lie just outside.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    PixelRect Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const PixelRect&) const = default;
};

struct StyleButtonProperties {
    std::int32_t ButtonType = 2;
    std::string Caption;
    bool Enabled = true;
    QFont Font;
    std::int32_t ColorScheme = 1;
    bool ShowFocusRect = true;
    Colour BackColor = 0;
    Colour BackOver = 0;
    Colour ForeColor = 0;
    Colour ForeOver = 0;
    Colour MaskColor = 0xC0C0C0;
    std::int16_t MousePointer = 0;
    std::optional<ButtonPicture> MouseIcon;
    std::optional<ButtonPicture> PictureNormal;
    std::optional<ButtonPicture> PictureOver;
    bool UseMaskColor = true;
    bool SoftBevel = false;
    std::int32_t PicturePosition = 0;
    bool UseGreyscale = false;
    std::int32_t SpecialEffect = 0;
    bool HandPointer = false;
    bool CheckBoxBehaviour = false;
    bool Value = false;
};

// Turns a stored picture's text into a picture: "" is none, "Fill <w> <h> <colour>" a bitmap of
// one colour; any other text is asked of the named pictures the window supplies. Nothing for a
// text that names no picture.
using PictureLoader = std::function<std::optional<ButtonPicture>(std::string_view text)>;
std::optional<ButtonPicture> LoadStoredPicture(std::string_view text, const PictureLoader& named);

// A font as the stored layout writes it: "Arial, 8.25, Bold" (name, size in points, then any of
// Bold, Italic and Underline). Nothing for a text that is not one.
std::optional<QFont> ParseStoredFont(std::string_view text);
std::string StoredFontText(const QFont& font);

// What the host tells the button and does for it: the window toolkit behind the control.
class StyleButtonHost {
public:
    virtual ~StyleButtonHost() = default;
    // The pointer lies over the button's own window (not a window covering it).
    virtual bool IsPointerOver() { return false; }
    virtual void SetOverTimer(bool /*running*/) {}
    // The surface changed: show it with the next repaint, or at once.
    virtual void SurfaceChanged() {}
    virtual void ShowSurfaceNow() {}
    virtual void SetWindowEnabled(bool /*enabled*/) {}
    virtual void SetWindowRegion(const QRegion& /*region*/) {}
    virtual void SetPointer(std::int16_t /*kind*/, const std::optional<ButtonPicture>& /*icon*/) {}
    virtual void SetAccessKey(QChar /*key*/) {}
    virtual void MoveFocus(bool /*backwards*/) {}
    virtual void CaptureMouse() {}
    // A persisted property changed.
    virtual void PropertyChanged(std::string_view /*key*/) {}
    virtual SystemColours GetSystemColours() const { return draw::ClassicSystemColours(); }
    virtual ContainerColours GetContainerColours() const { return {}; }
    // The parent's pixels under the button, taken with the button out of the way.
    virtual std::optional<QImage> GrabBackground(int /*width*/, int /*height*/) { return std::nullopt; }
};

// The host's ambient values.
struct ButtonAmbient {
    bool userMode = true;
    bool displayAsDefault = false;
    std::string displayName;
    QFont font;
};

// Events raised to the owning window; arguments by reference, read back after raising.
struct StyleButtonEvents {
    std::function<void()> Click;
    std::function<void(std::int16_t& button, std::int16_t& shift, float& x, float& y)> MouseDown;
    std::function<void(std::int16_t& button, std::int16_t& shift, float& x, float& y)> MouseMove;
    std::function<void(std::int16_t& button, std::int16_t& shift, float& x, float& y)> MouseUp;
    std::function<void(std::int16_t& keyAscii)> KeyPress;
    std::function<void(std::int16_t& keyCode, std::int16_t& shift)> KeyDown;
    std::function<void(std::int16_t& keyCode, std::int16_t& shift)> KeyUp;
    std::function<void()> MouseOver;
    std::function<void()> MouseOut;
};

class StyleButton {
public:
    static constexpr const char* kVersion = "2.0.6";

    // Created: drawing enabled, the over-timer running.
    StyleButton(StyleButtonHost& host, ButtonAmbient ambient = {});
    StyleButton(const StyleButton&) = delete;
    StyleButton& operator=(const StyleButton&) = delete;

    StyleButtonEvents events;

    // Host notifications.
    void InitNew();
    void ReadProperties(const support::PropertyBag& bag, const PictureLoader& pictures = {});
    // Writes all 23 keys, defaults included.
    void WriteProperties(support::PropertyBag& bag) const;
    void Shown();
    void Hidden();
    void Resized(int width, int height);
    void GotFocus();
    void LostFocus();
    void ButtonPressed(std::int16_t button, std::int16_t shift, float x, float y);
    void ButtonReleased(std::int16_t button, std::int16_t shift, float x, float y);
    void PointerMoved(std::int16_t button, std::int16_t shift, float x, float y);
    void OverTimerTick();
    void HostClick();
    void DoubleClick();
    void KeyPressed(std::int16_t keyCode, std::int16_t shift);
    void CharacterKey(std::int16_t keyAscii);
    void KeyReleased(std::int16_t keyCode, std::int16_t shift);
    void AccessKeyPressed();
    void AmbientChanged(const ButtonAmbient& ambient);
    void Destroyed();

    // Methods.
    void Refresh();
    void DisableRefresh();

    // Properties.
    const StyleButtonProperties& properties() const { return props_; }
    void SetButtonType(std::int32_t value);
    void SetCaption(const std::string& value);
    void SetEnabled(bool value);
    void SetFont(const QFont& value);
    void SetFontBold(bool value);
    void SetFontItalic(bool value);
    void SetFontUnderline(bool value);
    void SetFontName(const std::string& value);
    std::int16_t FontSize() const;
    void SetFontSize(std::int16_t value);
    void SetColorScheme(std::int32_t value);
    void SetShowFocusRect(bool value);
    void SetBackColor(Colour value);
    void SetBackOver(Colour value);
    void SetForeColor(Colour value);
    void SetForeOver(Colour value);
    void SetMaskColor(Colour value);
    void SetMousePointer(std::int16_t value);
    void SetMouseIcon(std::optional<ButtonPicture> value);
    void SetHandPointer(bool value);
    void SetSoftBevel(bool value);
    void SetPictureNormal(std::optional<ButtonPicture> value);
    void SetPictureOver(std::optional<ButtonPicture> value);
    void SetPicturePosition(std::int32_t value);
    void SetUseMaskColor(bool value);
    void SetUseGreyscale(bool value);
    void SetSpecialEffect(std::int32_t value);
    void SetCheckBoxBehaviour(bool value);
    void SetValue(bool value);

    // State, for the widget and for tests.
    const draw::Surface& surface() const { return surface_; }
    const ButtonPalette& palette() const { return palette_; }
    PixelRect captionRect() const { return captionRect_; }
    PixelRect pressedRect() const { return pressedRect_; }
    PixelRect focusRect() const { return focusRect_; }
    QSize pictureSize() const { return pictureSize_; }
    QPoint picturePosition() const { return picturePos_; }
    QChar accessKey() const { return accessKey_; }
    bool hovering() const { return hovering_; }
    bool hasFocus() const { return hasFocus_; }
    bool lastLookDown() const { return lastLookDown_; }
    int lastCaptionStyle() const { return lastCaptionStyle_; }
    std::int16_t lastMouseButton() const { return lastMouseButton_; }
    bool drawingEnabled() const { return drawingEnabled_; }
    // Whether the button shows its down look now (pressed or a checked check box).
    bool IsDown() const { return lastLookDown_; }
    // The window's shape for the current look and size.
    QRegion BuildRegion() const;

private:
    bool DesignMode() const { return !ambient_.userMode; }
    bool Custom() const { return props_.ColorScheme == 2; }
    void DerivePalette();
    ButtonPalette PaletteFor(Colour backColor) const;
    void UpdateAccessKey();
    PixelRect CaptionRectFor(const QFont& font) const;
    void LayoutCaption();
    void PlacePicture();
    void ResizeSequence();
    void CaptureBackground();
    void DrawButton(bool down, bool forced);
    void DrawLast() { DrawButton(lastLookDown_, true); }
    void Notify(std::string_view key) { host_.PropertyChanged(key); }
    void ClickReaction();
    void FontChanged();

    StyleButtonHost& host_;
    ButtonAmbient ambient_;
    StyleButtonProperties props_;
    ButtonPalette palette_;
    draw::Surface surface_;
    int width_ = 0;
    int height_ = 0;
    PixelRect focusRect_;
    PixelRect captionRect_;
    PixelRect pressedRect_;
    QSize pictureSize_{0, 0};
    QPoint picturePos_{0, 0};
    QChar accessKey_;
    bool hovering_ = false;
    bool hasFocus_ = false;
    std::int16_t lastMouseButton_ = 0;
    std::uint8_t lastKey_ = 0;
    bool lastLookDown_ = false;
    std::string lastCaption_;
    int lastCaptionStyle_ = 0;
    bool drawingEnabled_ = true;
    bool capturing_ = false;
    std::optional<QImage> background_;
};

} // namespace quenvary::controls
