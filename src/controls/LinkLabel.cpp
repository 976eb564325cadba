// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/LinkLabel.h"

#include "platform/ShellApi.h"
#include "support/Numbers.h"

#include <cmath>

namespace quenvary::controls {

namespace {

using Props = LinkLabelProperties;
using support::PropertyBag;
using support::StoredFont;

// Keeps a hyperlink label's properties, moves them to and from a property bag, and switches
// between its normal and hover looks. Setters store into properties_, those of the normal look
// also into look_, and then notify the host. A mouse move shows the hover look and starts the
// timer; a tick with the pointer outside restores the normal look and stops it, so the timer flag
// doubles as the hover state. Size changes go through Fit, which measures with the font in look_.
constexpr std::int64_t kInt16Min = -32768;
constexpr std::int64_t kInt16Max = 32767;

// Pairs a bag key with the member it fills, so the reading and writing loops share one table. A
// new row is loaded and saved by both, but reaches the control only if ReadProperties also passes
// the value on.
struct ColourKey {
    const char* key;
    LinkColour Props::*field;
};
constexpr ColourKey kColours[] = {{"BackColor", &Props::BackColor},
                                  {"ForeColor", &Props::ForeColor},
                                  {"ForeColorActive", &Props::ForeColorActive},
                                  {"BackColorActive", &Props::BackColorActive}};

struct BooleanKey {
    const char* key;
    bool Props::*field;
};
constexpr BooleanKey kBooleans[] = {{"Enabled", &Props::Enabled},
                                    {"AutoSize", &Props::AutoSize},
                                    {"WordWrap", &Props::WordWrap},
                                    {"UseMnemonic", &Props::UseMnemonic}};

struct ShortKey {
    const char* key;
    std::int16_t Props::*field;
};
constexpr ShortKey kShorts[] = {{"BorderStyle", &Props::BorderStyle},
                                {"MousePointer", &Props::MousePointer},
                                {"Appearance", &Props::Appearance},
                                {"Alignment", &Props::Alignment},
                                {"OLEDropMode", &Props::OLEDropMode}};

LinkColour ReadColour(const PropertyBag& bag, const char* key, LinkColour fallback) {
    // The upper bound takes in the full 32 bits because system colours set the high bit:
    // kButtonFace is 2147483663, more than a signed 32-bit integer holds.
    return static_cast<LinkColour>(bag.ReadInteger(key, fallback, 0, 0xFFFFFFFF));
}

std::int16_t ReadShort(const PropertyBag& bag, const char* key, std::int16_t fallback) {
    return static_cast<std::int16_t>(bag.ReadInteger(key, fallback, kInt16Min, kInt16Max));
}

// The values for missing keys.
Props MissingKeyProperties(const StoredFont& ambientFont) {
    // Reader and writer both start from these values and must agree on them, since the writer
    // drops what equals them and the reader fills it in again. A font left out on saving therefore
    // follows whatever ambient font is given on loading.
    Props p;
    p.Font = ambientFont;
    p.FontActive = ambientFont;
    return p;
}

} // namespace

LinkLabelProperties ReadLinkLabelProperties(const PropertyBag& bag, const StoredFont& ambientFont) {
    Props p = MissingKeyProperties(ambientFont);
    // The field's present value serves as the fallback, so a missing key leaves the default in
    // place.
    for (const auto& [key, field] : kColours)
        p.*field = ReadColour(bag, key, p.*field);
    for (const auto& [key, field] : kBooleans)
        p.*field = bag.ReadBoolean(key, p.*field);
    for (const auto& [key, field] : kShorts)
        p.*field = ReadShort(bag, key, p.*field);
    p.Font = bag.ReadFont("Font", p.Font);
    p.FontActive = bag.ReadFont("FontActive", p.FontActive);
    p.Caption = bag.ReadText("Caption", p.Caption);
    p.HyperLink = bag.ReadText("HyperLink", p.HyperLink);
    p.MouseIcon = bag.ReadText("MouseIcon", p.MouseIcon);
    return p;
}

void WriteLinkLabelProperties(const LinkLabelProperties& p, const StoredFont& ambientFont, PropertyBag& bag) {
    const Props missing = MissingKeyProperties(ambientFont);
    auto store = [&bag](const char* key, bool isDefault, std::string text) {
        // Removing the key, not just skipping it, clears a value left by an earlier save. A
        // caption set back to "Label1" would otherwise load as the old text.
        if (isDefault)
            bag.Remove(key);
        else
            bag.Write(key, std::move(text));
    };
    for (const auto& [key, field] : kColours)
        store(key, p.*field == missing.*field, std::to_string(p.*field));
    for (const auto& [key, field] : kBooleans)
        store(key, p.*field == missing.*field, p.*field ? "True" : "False");
    for (const auto& [key, field] : kShorts)
        store(key, p.*field == missing.*field, std::to_string(p.*field));
    for (const auto& [key, field] :
         {std::pair{"Font", &Props::Font}, std::pair{"FontActive", &Props::FontActive}}) {
        // The stored font goes first in both cases, so one that now equals the ambient font leaves
        // no old entry behind.
        bag.RemoveFont(key);
        if (p.*field != missing.*field)
            bag.WriteFont(key, p.*field);
    }
    store("Caption", p.Caption == missing.Caption, support::QuotedText(p.Caption));
    store("HyperLink", p.HyperLink == missing.HyperLink, support::QuotedText(p.HyperLink));
    store("MouseIcon", p.MouseIcon == missing.MouseIcon, support::QuotedText(p.MouseIcon));
}

// With a width of 1000 twips at 15 per pixel, w is 66; for left = 10 the columns 10 to 76 are
// inside and 77 is outside.
bool PointerInsideControl(int pointerX, int pointerY, int left, int top, double scaleWidthTwips,
                          double scaleHeightTwips, double twipsPerPixelX, double twipsPerPixelY) {
    // Rounding comes before the zero test because a value such as 0.4 rounds to 0 and would then
    // be a divisor.
    const std::int64_t perPixelX = support::RoundHalfEven(twipsPerPixelX);
    const std::int64_t perPixelY = support::RoundHalfEven(twipsPerPixelY);
    // A screen without a size per pixel has no pixels to be inside of.
    if (perPixelX <= 0 || perPixelY <= 0)
        return false;
    const std::int64_t w = support::RoundHalfEven(scaleWidthTwips) / perPixelX;
    const std::int64_t h = support::RoundHalfEven(scaleHeightTwips) / perPixelY;
    return left <= pointerX && pointerX <= left + w && top <= pointerY && pointerY <= top + h;
}

// "&Open" gives "Open", "A && B" gives "A & B", and a lone "&" at the end disappears.
std::string ShownCaption(const std::string& caption, bool useMnemonic) {
    if (!useMnemonic)
        return caption;
    std::string shown;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            shown.push_back(caption[i]);
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            shown.push_back('&');
            // Steps over the second "&", which would otherwise be read as the start of another
            // mark.
            ++i;
        }
    }
    return shown;
}

LinkLabel::LinkLabel(platform::ShellApi& shell, std::string programFolder, StoredFont ambientFont)
    : shell_(shell), programFolder_(std::move(programFolder)), ambientFont_(std::move(ambientFont)) {
    // Both fonts start as the ambient one, and look_ gets it too so that measuring before any
    // setter call uses the right font.
    properties_.Font = ambientFont_;
    properties_.FontActive = ambientFont_;
    look_.Font = ambientFont_;
}

// The setters are used where look_ must follow; the hover values and the empty link are stored
// directly and raise no notification of their own.
void LinkLabel::InitNewControl(const std::string& instanceName) {
    SetBackColor(kButtonFace);
    SetForeColor(kWindowText);
    properties_.ForeColorActive = 255;
    properties_.BackColorActive = kButtonFace;
    SetFont(ambientFont_);
    properties_.FontActive = ambientFont_;
    // The underline makes this font differ from the ambient one, so SaveProperties writes it out
    // even if nobody changes it.
    properties_.FontActive.Underline = true;
    properties_.HyperLink.clear();
    SetCaption(instanceName);
}

void LinkLabel::ReadProperties(const PropertyBag& bag) {
    // The set is read into a local copy first, and the setters then carry it over, so loading
    // raises PropertyChanged as well.
    const Props p = ReadLinkLabelProperties(bag, ambientFont_);
    SetAppearance(p.Appearance);
    SetBackColor(p.BackColor);
    SetForeColor(p.ForeColor);
    SetEnabled(p.Enabled);
    SetFont(p.Font);
    SetBorderStyle(p.BorderStyle);
    // AutoSize follows the font and precedes the caption, so SetCaption fits the control again to
    // the loaded text in the loaded font.
    SetAutoSize(p.AutoSize);
    SetWordWrap(p.WordWrap);
    SetCaption(p.Caption);
    SetHyperLink(p.HyperLink);
    SetMouseIcon(p.MouseIcon);
    SetMousePointer(p.MousePointer);
    properties_.OLEDropMode = p.OLEDropMode;
    SetUseMnemonic(p.UseMnemonic);
    SetFontActive(p.FontActive);
    SetForeColorActive(p.ForeColorActive);
    SetAlignment(p.Alignment);
    SetBackColorActive(p.BackColorActive);
}

// Saves properties_, not look_, so saving during a hover still stores the normal colours and font.
void LinkLabel::SaveProperties(PropertyBag& bag) const {
    WriteLinkLabelProperties(properties_, ambientFont_, bag);
}

// Setters call this after storing, so handlers see the new value. Both callbacks are optional, and
// calling an empty std::function would throw.
void LinkLabel::Notify(std::string_view key) {
    if (PropertyChanged)
        PropertyChanged(key);
    if (Refresh)
        Refresh();
}

// Writing look_ as well makes the new colour show at once, even during a hover; the next change of
// look replaces it.
void LinkLabel::SetBackColor(LinkColour value) {
    properties_.BackColor = value;
    look_.BackColor = value;
    Notify("BackColor");
}
void LinkLabel::SetForeColor(LinkColour value) {
    properties_.ForeColor = value;
    look_.ForeColor = value;
    Notify("ForeColor");
}
void LinkLabel::SetEnabled(bool value) {
    properties_.Enabled = value;
    Notify("Enabled");
}
void LinkLabel::SetFont(const StoredFont& value) {
    properties_.Font = value;
    // Must come before Fit, which measures with look_.Font and not with the property.
    look_.Font = value;
    if (properties_.AutoSize)
        Fit();
    Notify("Font");
}
void LinkLabel::SetBorderStyle(std::int16_t value) {
    properties_.BorderStyle = value;
    Notify("BorderStyle");
}
void LinkLabel::SetAutoSize(bool value) {
    properties_.AutoSize = value;
    // Fit also runs when AutoSize is turned off; it then measures nothing and asks for the last
    // known size.
    Fit();
    Notify("AutoSize");
}
void LinkLabel::SetWordWrap(bool value) {
    properties_.WordWrap = value;
    Notify("WordWrap");
}
void LinkLabel::SetCaption(const std::string& value) {
    properties_.Caption = value;
    if (properties_.AutoSize)
        Fit();
    Notify("Caption");
}
void LinkLabel::SetHyperLink(const std::string& value) {
    properties_.HyperLink = value;
    Notify("HyperLink");
}
void LinkLabel::SetMouseIcon(const std::string& value) {
    properties_.MouseIcon = value;
    Notify("MouseIcon");
}
void LinkLabel::SetMousePointer(std::int16_t value) {
    properties_.MousePointer = value;
    Notify("MousePointer");
}
void LinkLabel::SetUseMnemonic(bool value) {
    properties_.UseMnemonic = value;
    Notify("UseMnemonic");
}
// The hover look's properties show at the next hover.
void LinkLabel::SetFontActive(const StoredFont& value) {
    properties_.FontActive = value;
    Notify("FontActive");
}
void LinkLabel::SetForeColorActive(LinkColour value) {
    properties_.ForeColorActive = value;
    Notify("ForeColorActive");
}
void LinkLabel::SetAppearance(std::int16_t value) {
    properties_.Appearance = value;
    Notify("Appearance");
}
void LinkLabel::SetAlignment(std::int16_t value) {
    properties_.Alignment = value;
    Notify("Alignment");
}
void LinkLabel::SetBackColorActive(LinkColour value) {
    properties_.BackColorActive = value;
    Notify("BackColorActive");
}
void LinkLabel::SetOLEDropMode(std::int16_t value) {
    properties_.OLEDropMode = value;
    Notify("OLEDropMode");
}

// MeasureLabel writes the new size through its reference parameters. Without AutoSize or that
// callback the stored size stays and is passed on as it is.
void LinkLabel::Fit() {
    // With AutoSize the label has sized itself to its caption in the font it shows.
    if (properties_.AutoSize && MeasureLabel)
        MeasureLabel(labelWidth_, labelHeight_, ShownCaption(properties_.Caption, properties_.UseMnemonic),
                     look_.Font);
    // ResizeControl may call back into Resized before it returns; the flag makes Resized ignore
    // that call, so the measured size is not overwritten.
    fitting_ = true;
    if (ResizeControl)
        ResizeControl(labelWidth_, labelHeight_);
    fitting_ = false;
}

void LinkLabel::Resized(int width, int height) {
    if (fitting_)
        return;
    labelWidth_ = width;
    labelHeight_ = height;
}

// The look is replaced before fitting because the hover font can need more room than the normal
// one. properties_ is untouched, so the host is not told of a change.
void LinkLabel::ShowLook(const Look& look) {
    look_ = look;
    if (properties_.AutoSize)
        Fit();
    if (Refresh)
        Refresh();
}

void LinkLabel::RunMouseTimer(bool running) {
    // The flag is kept even when no SetMouseTimer is attached, as the hover logic depends on it.
    mouseTimerRunning_ = running;
    if (SetMouseTimer)
        SetMouseTimer(running);
}

void LinkLabel::LabelMouseMove(LinkMouseArgs& args) {
    // Only a move that finds the timer stopped changes the look, so further moves during a hover
    // do not measure and refresh again.
    if (!mouseTimerRunning_) {
        ShowLook({properties_.BackColorActive, properties_.ForeColorActive, properties_.FontActive});
        RunMouseTimer(true);
    }
    if (MouseMove)
        MouseMove(args);
}

void LinkLabel::MouseTimerTick(bool pointerInside) {
    // The flag test makes a tick that arrives after the timer was stopped harmless to the look.
    if (pointerInside || !mouseTimerRunning_)
        return;
    ShowLook({properties_.BackColor, properties_.ForeColor, properties_.Font});
    RunMouseTimer(false);
}

// The handler runs before the link opens, so an address it sets with SetHyperLink is the one used.
void LinkLabel::LabelClick() {
    if (Click)
        Click();
    OpenURL();
}

void LinkLabel::LabelDblClick() {
    if (DblClick)
        DblClick();
}

// The arguments go by reference, so changes made by the handler reach the caller.
void LinkLabel::LabelMouseDown(LinkMouseArgs& args) {
    if (MouseDown)
        MouseDown(args);
}

void LinkLabel::LabelMouseUp(LinkMouseArgs& args) {
    if (MouseUp)
        MouseUp(args);
}

// Can also be called directly, which opens the link without raising Click.
void LinkLabel::OpenURL() {
    if (properties_.HyperLink.empty())
        return;
    shell_.ShellExecute("Open", properties_.HyperLink, "", programFolder_, platform::SW_SHOWNORMAL);
}

} // namespace quenvary::controls
