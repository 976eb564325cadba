// SPDX-License-Identifier: GPL-3.0-or-later
// The button's stored properties: their keys, read and written, and the setters that change them.
#include "controls/StyleButton.h"

#include "controls/ButtonCaption.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace quenvary::controls {

namespace {

using support::PropertyBag;

// Loads, saves and changes the button's stored properties. ReadProperties fills props_ from a bag
// and WriteProperties writes it back as text under the same keys. A setter typically stores its
// value, renews what is derived from it (palette, caption layout, picture size or access key),
// redraws and tells the host which key changed. That order matters, because DrawButton reads the
// derived fields as they stand. A redraw through DrawLast keeps the current look, while
// DrawButton(false, true) returns to the up look unless a checked check box holds the button down.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// Colours are kept as VB keeps them, signed; a system colour reads as a negative number.
constexpr std::int64_t kColourMost = std::numeric_limits<std::uint32_t>::max();
// Bounds each side of a Fill picture; at four bytes a pixel the largest takes 64 MB.
constexpr int kLargestPicture = 4096;

// The range runs from the lowest signed to the highest unsigned 32-bit number, so a colour may be
// stored in either form: -2147483633 and 2147483663 give the same bits.
Colour ReadColour(const PropertyBag& bag, std::string_view key, Colour fallback) {
    return static_cast<Colour>(bag.ReadInteger(key, fallback, kInt32Min, kColourMost));
}

// Only the source text is stored, not the pixels, so a picture returns by way of
// LoadStoredPicture. No picture is written as a quoted empty text.
std::string PictureText(const std::optional<ButtonPicture>& picture) {
    return support::QuotedText(picture ? picture->source : "");
}

std::optional<ButtonPicture> ReadPicture(const PropertyBag& bag, std::string_view key,
                                         const PictureLoader& named) {
    return LoadStoredPicture(bag.ReadText(key, ""), named);
}

// A plain colour block. Blocks of one size and colour share one image (a QImage shares its
// pixels until one of them changes): the window's nine buttons name the same two blocks, which
// would otherwise be eighteen images of 18 KB kept for the program's life. Pictures are read on
// the window's thread only.
QImage FillImage(int width, int height, QRgb colour) {
    static std::map<std::tuple<int, int, QRgb>, QImage> kept;
    constexpr std::size_t kKeptLimit = 16; // more different blocks: each has its own image
    const auto key = std::make_tuple(width, height, colour);
    if (const auto found = kept.find(key); found != kept.end())
        return found->second;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // Once 16 blocks are kept, further ones are still made and returned but not remembered. A null
    // image, which is what a failed allocation gives, is not kept either, so the next request
    // tries again.
    if (kept.size() < kKeptLimit && !image.isNull())
        kept.emplace(key, image);
    return image;
}

} // namespace

// Whitespace is trimmed and collapsed first, so "  fill  16 16  255" still splits into four words.
// Four words starting with Fill are settled here: bad numbers give no picture and the named
// pictures are not asked. A Fill text with another number of words goes to them like any other
// name.
std::optional<ButtonPicture> LoadStoredPicture(std::string_view text, const PictureLoader& named) {
    const QString words = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).simplified();
    if (words.isEmpty())
        return std::nullopt;
    const QStringList parts = words.split(' ');
    if (parts.size() == 4 && parts[0].compare("Fill", Qt::CaseInsensitive) == 0) {
        bool wideOk = false, highOk = false;
        const int width = parts[1].toInt(&wideOk);
        const int height = parts[2].toInt(&highOk);
        PropertyBag colour;
        colour.Write("c", parts[3].toStdString());
        // A scratch bag parses the colour by the same rules as the stored properties. The fallback
        // -1 lies outside the accepted range of 0 to 0xFFFFFF, so the check below can tell it from
        // a real colour.
        const std::int64_t value = colour.ReadInteger("c", -1, 0, 0xFFFFFF);
        if (!wideOk || !highOk || width < 1 || height < 1 || width > kLargestPicture ||
            height > kLargestPicture || value < 0)
            return std::nullopt;
        const QImage image = FillImage(width, height, draw::ToRgb(static_cast<Colour>(value)));
        // The tidied text becomes the picture's source, so writing the property and reading it
        // again gives the same block.
        return MakePicture(ButtonPicture::Kind::Bitmap, image, words.toStdString());
    }
    if (named)
        return named(words.toStdString());
    return std::nullopt;
}

// Splits at the commas: "Arial, 8.25, Bold" gives a family, a size and one style word. Name and
// size are required, and a single unknown style word rejects the whole text rather than being
// skipped.
std::optional<QFont> ParseStoredFont(std::string_view text) {
    const QStringList parts = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(',');
    if (parts.size() < 2 || parts[0].trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double size = parts[1].trimmed().toDouble(&ok);
    if (!ok || !(size > 0.0) || size > 1000.0)
        return std::nullopt;
    QFont font = draw::ClassicFont(QFont(parts[0].trimmed()));
    font.setPointSizeF(size);
    for (qsizetype i = 2; i < parts.size(); ++i) {
        const QString word = parts[i].trimmed();
        if (word.compare("Bold", Qt::CaseInsensitive) == 0)
            font.setBold(true);
        else if (word.compare("Italic", Qt::CaseInsensitive) == 0)
            font.setItalic(true);
        else if (word.compare("Underline", Qt::CaseInsensitive) == 0)
            font.setUnderline(true);
        else
            return std::nullopt;
    }
    return font;
}

// Writes the form that ParseStoredFont reads, such as "Arial, 8.25, Bold, Italic". Other font
// attributes, strikeout for one, are not kept.
std::string StoredFontText(const QFont& font) {
    QString text = font.family() + ", " + QString::number(font.pointSizeF());
    if (font.bold())
        text += ", Bold";
    if (font.italic())
        text += ", Italic";
    if (font.underline())
        text += ", Underline";
    return text.toStdString();
}

// Sets up a new button that has no stored layout. The scheme and type must be set before
// DerivePalette reads them, because the face and text colours it yields become the button's own.
// Caption and font must be in place before LayoutCaption measures them.
void StyleButton::InitNew() {
    props_.Enabled = props_.ShowFocusRect = props_.UseMaskColor = true;
    props_.Caption = ambient_.displayName;
    props_.Font = ambient_.font;
    props_.ButtonType = 2;
    props_.ColorScheme = 1;
    DerivePalette();
    props_.BackColor = props_.BackOver = palette_.face;
    props_.MaskColor = 0xC0C0C0;
    props_.ForeColor = props_.ForeOver = palette_.text;
    LayoutCaption();
}

// Fills props_ directly instead of calling the setters, so loading does not redraw the button once
// per property. The exception is SetHandPointer, which also informs the host.
void StyleButton::ReadProperties(const PropertyBag& bag, const PictureLoader& pictures) {
    const SystemColours system = host_.GetSystemColours();
    StyleButtonProperties& p = props_;
    p.ButtonType = static_cast<std::int32_t>(bag.ReadInteger("BTYPE", 2, kInt32Min, kInt32Max));
    p.Caption = bag.ReadText("TX", "");
    p.Enabled = bag.ReadBoolean("ENAB", true);
    // A font that cannot be read leaves the font in use.
    if (const auto font = ParseStoredFont(bag.ReadText("FONT", "")))
        p.Font = *font;
    p.ColorScheme = static_cast<std::int32_t>(bag.ReadInteger("COLTYPE", 1, kInt32Min, kInt32Max));
    p.ShowFocusRect = bag.ReadBoolean("FOCUSR", true);
    p.BackColor = ReadColour(bag, "BCOL", system[draw::COLOR_BTNFACE]);
    // The fallback is the BackColor just read, so a layout without this key shows no colour change
    // under the pointer. BCOL must therefore be read first; FCOL and FCOLO work the same way.
    p.BackOver = ReadColour(bag, "BCOLO", p.BackColor);
    p.ForeColor = ReadColour(bag, "FCOL", system[draw::COLOR_BTNTEXT]);
    p.ForeOver = ReadColour(bag, "FCOLO", p.ForeColor);
    p.MaskColor = ReadColour(bag, "MCOL", 0xC0C0C0);
    p.MousePointer = static_cast<std::int16_t>(bag.ReadInteger("MPTR", 0, -32768, 32767));
    p.MouseIcon = ReadPicture(bag, "MICON", pictures);
    host_.SetPointer(p.MousePointer, p.MouseIcon);
    p.PictureNormal = ReadPicture(bag, "PICN", pictures);
    p.PictureOver = ReadPicture(bag, "PICH", pictures);
    p.UseMaskColor = bag.ReadBoolean("UMCOL", true);
    p.SoftBevel = bag.ReadBoolean("SOFT", false);
    p.PicturePosition = static_cast<std::int32_t>(bag.ReadInteger("PICPOS", 0, kInt32Min, kInt32Max));
    p.UseGreyscale = bag.ReadBoolean("NGREY", false);
    p.SpecialEffect = static_cast<std::int32_t>(bag.ReadInteger("FX", 0, kInt32Min, kInt32Max));
    SetHandPointer(bag.ReadBoolean("HAND", false));
    p.CheckBoxBehaviour = bag.ReadBoolean("CHECK", false);
    p.Value = bag.ReadBoolean("VALUE", false);
    host_.SetWindowEnabled(p.Enabled);
    // The picture is measured before the layout, since the caption's rectangle leaves room for it.
    pictureSize_ = MeasurePicture(p.PictureNormal);
    LayoutCaption();
    UpdateAccessKey();
}

void StyleButton::WriteProperties(PropertyBag& bag) const {
    const StyleButtonProperties& p = props_;
    auto boolean = [](bool v) { return std::string(v ? "True" : "False"); };
    // Written signed, so 0x8000000F becomes -2147483633, a form ReadColour accepts.
    auto colour = [](Colour c) { return std::to_string(static_cast<std::int32_t>(c)); };
    bag.Write("BTYPE", std::to_string(p.ButtonType));
    bag.Write("TX", support::QuotedText(p.Caption));
    bag.Write("ENAB", boolean(p.Enabled));
    bag.Write("FONT", support::QuotedText(StoredFontText(p.Font)));
    bag.Write("COLTYPE", std::to_string(p.ColorScheme));
    bag.Write("FOCUSR", boolean(p.ShowFocusRect));
    bag.Write("BCOL", colour(p.BackColor));
    bag.Write("BCOLO", colour(p.BackOver));
    bag.Write("FCOL", colour(p.ForeColor));
    bag.Write("FCOLO", colour(p.ForeOver));
    bag.Write("MCOL", colour(p.MaskColor));
    bag.Write("MPTR", std::to_string(p.MousePointer));
    bag.Write("MICON", PictureText(p.MouseIcon));
    bag.Write("PICN", PictureText(p.PictureNormal));
    bag.Write("PICH", PictureText(p.PictureOver));
    bag.Write("UMCOL", boolean(p.UseMaskColor));
    bag.Write("SOFT", boolean(p.SoftBevel));
    bag.Write("PICPOS", std::to_string(p.PicturePosition));
    bag.Write("NGREY", boolean(p.UseGreyscale));
    bag.Write("FX", std::to_string(p.SpecialEffect));
    bag.Write("HAND", boolean(p.HandPointer));
    bag.Write("CHECK", boolean(p.CheckBoxBehaviour));
    bag.Write("VALUE", boolean(p.Value));
}

// Properties.

void StyleButton::SetButtonType(std::int32_t value) {
    props_.ButtonType = value;
    // At design time, choosing the etched look also turns the font bold. At run time the font is
    // left alone.
    if (DesignMode() && value == static_cast<std::int32_t>(ButtonLook::Etched))
        SetFontBold(true);
    // The background is captured before ResizeSequence runs, and not at all while drawing is
    // disabled.
    if (value == static_cast<std::int32_t>(ButtonLook::Transparent) && drawingEnabled_)
        CaptureBackground();
    ResizeSequence();
    Notify("BTYPE");
}

// Access key and layout both come from the new caption, so they are renewed before the drawing
// that uses the layout.
void StyleButton::SetCaption(const std::string& value) {
    props_.Caption = value;
    UpdateAccessKey();
    LayoutCaption();
    DrawButton(false, true);
    Notify("TX");
}

// Enabled is stored first because DrawButton picks the disabled mode from it.
void StyleButton::SetEnabled(bool value) {
    props_.Enabled = value;
    DrawButton(false, true);
    host_.SetWindowEnabled(value);
    Notify("ENAB");
}

// Shared by the font setters: the caption is measured again before it is drawn, as a new font
// changes its extent. It sends no notification; SetFont adds its own.
void StyleButton::FontChanged() {
    LayoutCaption();
    DrawButton(false, true);
}

void StyleButton::SetFont(const QFont& value) {
    props_.Font = value;
    FontChanged();
    Notify("FONT");
}

void StyleButton::SetFontBold(bool value) {
    props_.Font.setBold(value);
    FontChanged();
}

void StyleButton::SetFontItalic(bool value) {
    props_.Font.setItalic(value);
    FontChanged();
}

void StyleButton::SetFontUnderline(bool value) {
    props_.Font.setUnderline(value);
    FontChanged();
}

void StyleButton::SetFontName(const std::string& value) {
    props_.Font.setFamily(QString::fromStdString(value));
    FontChanged();
}

std::int16_t StyleButton::FontSize() const {
    return static_cast<std::int16_t>(std::nearbyint(props_.Font.pointSizeF()));
}

void StyleButton::SetFontSize(std::int16_t value) {
    // QFont needs a point size above zero, so other values leave the size unchanged. The caption
    // is laid out and drawn again either way.
    if (value > 0)
        props_.Font.setPointSize(value);
    FontChanged();
}

void StyleButton::SetColorScheme(std::int32_t value) {
    props_.ColorScheme = value;
    DerivePalette();
    DrawButton(false, true);
    Notify("COLTYPE");
}

void StyleButton::SetShowFocusRect(bool value) {
    props_.ShowFocusRect = value;
    DrawLast();
    Notify("FOCUSR");
}

void StyleButton::SetBackColor(Colour value) {
    props_.BackColor = value;
    // At design time the hover colour follows the normal one, so set BackOver after BackColor to
    // make them differ. At run time BackOver keeps its value.
    if (DesignMode())
        props_.BackOver = value;
    DerivePalette();
    DrawLast();
    Notify("BCOL");
}

// The new colour shows only while the pointer is over a button with ColorScheme 2, when DrawButton
// builds a palette from it.
void StyleButton::SetBackOver(Colour value) {
    props_.BackOver = value;
    DerivePalette();
    DrawLast();
    Notify("BCOLO");
}

void StyleButton::SetForeColor(Colour value) {
    props_.ForeColor = value;
    // Both text colours go into the palette, so ForeOver must follow before the palette is
    // derived.
    if (DesignMode())
        props_.ForeOver = value;
    DerivePalette();
    DrawLast();
    Notify("FCOL");
}

void StyleButton::SetForeOver(Colour value) {
    props_.ForeOver = value;
    DerivePalette();
    DrawLast();
    Notify("FCOLO");
}

void StyleButton::SetMaskColor(Colour value) {
    props_.MaskColor = value;
    DerivePalette();
    DrawLast();
    Notify("MCOL");
}

void StyleButton::SetMousePointer(std::int16_t value) {
    props_.MousePointer = value;
    host_.SetPointer(props_.MousePointer, props_.MouseIcon);
    Notify("MPTR");
}

void StyleButton::SetMouseIcon(std::optional<ButtonPicture> value) {
    props_.MouseIcon = std::move(value);
    // Passes the stored icon, because value has been moved from.
    host_.SetPointer(props_.MousePointer, props_.MouseIcon);
    Notify("MICON");
}

// Changes the pointer and its icon together with the flag. An icon set earlier is dropped in both
// directions, so switching the hand on and off again does not bring it back.
void StyleButton::SetHandPointer(bool value) {
    props_.HandPointer = value;
    if (value) {
        // The hand is the desktop's own pointing-hand cursor, named rather than drawn.
        props_.MouseIcon = ButtonPicture{ButtonPicture::Kind::Icon, QImage(), "Hand", 0, 0};
        props_.MousePointer = 99;
    } else {
        props_.MouseIcon.reset();
        props_.MousePointer = 1;
    }
    host_.SetPointer(props_.MousePointer, props_.MouseIcon);
    Notify("HAND");
}

void StyleButton::SetSoftBevel(bool value) {
    props_.SoftBevel = value;
    DerivePalette();
    DrawLast();
    Notify("SOFT");
}

void StyleButton::SetPictureNormal(std::optional<ButtonPicture> value) {
    props_.PictureNormal = std::move(value);
    // The size must be current before LayoutCaption, which uses it to place both the caption and
    // the picture.
    pictureSize_ = MeasurePicture(props_.PictureNormal);
    LayoutCaption();
    DrawLast();
    Notify("PICN");
}

void StyleButton::SetPictureOver(std::optional<ButtonPicture> value) {
    props_.PictureOver = std::move(value);
    // The hover picture matters only under the pointer, so otherwise the next hover redraw picks
    // it up. Layout is unaffected, as pictureSize_ is measured from PictureNormal.
    if (hovering_)
        DrawLast();
    Notify("PICH");
}

void StyleButton::SetPicturePosition(std::int32_t value) {
    props_.PicturePosition = value;
    Notify("PICPOS");
    LayoutCaption();
    DrawLast();
}

void StyleButton::SetUseMaskColor(bool value) {
    props_.UseMaskColor = value;
    if (props_.PictureNormal)
        DrawLast();
    Notify("UMCOL");
}

void StyleButton::SetUseGreyscale(bool value) {
    props_.UseGreyscale = value;
    if (props_.PictureNormal)
        DrawLast();
    Notify("NGREY");
}

void StyleButton::SetSpecialEffect(std::int32_t value) {
    props_.SpecialEffect = value;
    DrawLast();
    Notify("FX");
}

// Turning this on while Value is true shows the down look at once, because DrawButton forces it.
void StyleButton::SetCheckBoxBehaviour(bool value) {
    props_.CheckBoxBehaviour = value;
    DrawLast();
    Notify("CHECK");
}

void StyleButton::SetValue(bool value) {
    props_.Value = value;
    // Asking for the up look serves both values: DrawButton turns it into the down look when Value
    // is true. Without check box behaviour Value has no effect on the drawing.
    if (props_.CheckBoxBehaviour)
        DrawButton(false, true);
    Notify("VALUE");
}

} // namespace quenvary::controls
