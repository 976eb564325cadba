// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hyperlink label: a caption that takes its hover look while the pointer is over it, raises
// Click when clicked and then opens its HyperLink address with the shell. The class holds the
// properties and the look to show; LinkLabelWidget shows them with a toolkit label and runs the
// timer tmrMouse.
#include "support/PropertyBag.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quenvary::platform {
class ShellApi;
}

namespace quenvary::controls {

// 0x00BBGGRR, or a system colour when the high bit is set.
using LinkColour = std::uint32_t;

inline constexpr LinkColour kButtonFace = 0x8000000F;
inline constexpr LinkColour kWindowText = 0x80000008;
inline constexpr int kMousePointerCustom = 99;

struct LinkLabelProperties {
    LinkColour BackColor = kButtonFace;
    LinkColour ForeColor = kWindowText;
    bool Enabled = true;
    support::StoredFont Font;
    std::int16_t BorderStyle = 0; // 0 none, 1 fixed single
    bool AutoSize = false;
    bool WordWrap = false;
    std::string Caption = "Label1";
    std::string HyperLink;
    // The name of the custom pointer picture; empty for none.
    std::string MouseIcon;
    std::int16_t MousePointer = 0;
    bool UseMnemonic = true;
    support::StoredFont FontActive;
    LinkColour ForeColorActive = 255;
    std::int16_t Appearance = 1; // 0 flat, 1 3-D
    std::int16_t Alignment = 0;  // 0 left, 1 right, 2 centre
    LinkColour BackColorActive = kButtonFace;
    std::int16_t OLEDropMode = 0;

    bool operator==(const LinkLabelProperties&) const = default;
};

// The values of a stored set, a missing key giving its value for a missing key: the ambient font
// for both fonts, "Label1" for the caption.
LinkLabelProperties ReadLinkLabelProperties(const support::PropertyBag& bag,
                                            const support::StoredFont& ambientFont);
// Writes every key; a value equal to its value for a missing key is left out.
void WriteLinkLabelProperties(const LinkLabelProperties& properties, const support::StoredFont& ambientFont,
                              support::PropertyBag& bag);

// The pointer test of a tmrMouse tick, in screen pixels: the control's size is its inner size in
// twips, rounded, divided with truncation by the screen's twips per pixel, rounded. Both ends
// count as inside, so the column just right of the control and the row just below it do too.
bool PointerInsideControl(int pointerX, int pointerY, int left, int top, double scaleWidthTwips,
                          double scaleHeightTwips, double twipsPerPixelX, double twipsPerPixelY);

// The caption as shown: with UseMnemonic "&&" is one "&" and a single "&" (the access key's
// mark) is not shown.
std::string ShownCaption(const std::string& caption, bool useMnemonic);

// The arguments of MouseDown, MouseMove and MouseUp: Button 1 left, 2 right, 4 middle; Shift 1
// shift, 2 control, 4 alt; x and y in twips from the label's corner.
struct LinkMouseArgs {
    std::int16_t Button = 0;
    std::int16_t Shift = 0;
    float x = 0;
    float y = 0;
};

class LinkLabel {
public:
    // What the window and its label show: the normal or the hover look.
    struct Look {
        LinkColour BackColor = kButtonFace;
        LinkColour ForeColor = kWindowText;
        support::StoredFont Font;
        bool operator==(const Look&) const = default;
    };

    // tmrMouse is enabled when the control is created; programFolder is the working folder of
    // OpenURL.
    LinkLabel(platform::ShellApi& shell, std::string programFolder, support::StoredFont ambientFont);

    // A control placed by a designer: the new control's values through their setters.
    void InitNewControl(const std::string& instanceName);
    // Reads the stored set through the setters, in the order the control stored it.
    void ReadProperties(const support::PropertyBag& bag);
    void SaveProperties(support::PropertyBag& bag) const;

    void SetBackColor(LinkColour value);
    void SetForeColor(LinkColour value);
    void SetEnabled(bool value);
    void SetFont(const support::StoredFont& value);
    void SetBorderStyle(std::int16_t value);
    void SetAutoSize(bool value);
    void SetWordWrap(bool value);
    void SetCaption(const std::string& value);
    void SetHyperLink(const std::string& value);
    void SetMouseIcon(const std::string& value);
    void SetMousePointer(std::int16_t value);
    void SetUseMnemonic(bool value);
    void SetFontActive(const support::StoredFont& value);
    void SetForeColorActive(LinkColour value);
    void SetAppearance(std::int16_t value);
    void SetAlignment(std::int16_t value);
    void SetBackColorActive(LinkColour value);
    void SetOLEDropMode(std::int16_t value);

    const LinkLabelProperties& properties() const { return properties_; }
    const Look& look() const { return look_; }
    bool MouseTimerRunning() const { return mouseTimerRunning_; }

    // The label's notifications.
    void LabelClick();
    void LabelDblClick();
    void LabelMouseDown(LinkMouseArgs& args);
    void LabelMouseUp(LinkMouseArgs& args);
    void LabelMouseMove(LinkMouseArgs& args);
    // One tmrMouse tick; pointerInside is the result of the pointer test.
    void MouseTimerTick(bool pointerInside);
    // The control was resized: unless it is fitting itself, the label covers it.
    void Resized(int width, int height);
    // The label's place in the control, in pixels.
    int labelWidth() const { return labelWidth_; }
    int labelHeight() const { return labelHeight_; }

    // Opens HyperLink with the shell; nothing when it is empty. The result is not looked at.
    void OpenURL();

    // Events, in the control's order.
    std::function<void()> Click;
    std::function<void()> DblClick;
    std::function<void(LinkMouseArgs&)> MouseDown;
    std::function<void(LinkMouseArgs&)> MouseMove;
    std::function<void(LinkMouseArgs&)> MouseUp;
    // Told the key of each property set, so the host can mark its layout changed.
    std::function<void(std::string_view key)> PropertyChanged;

    // The host's side: what the label measures with AutoSize for the caption in a font, and
    // the control's new size when it fits itself to the label.
    std::function<void(int& width, int& height, const std::string& caption, const support::StoredFont& font)>
        MeasureLabel;
    std::function<void(int width, int height)> ResizeControl;
    // Asked to show the properties and the look anew, and to start or stop tmrMouse.
    std::function<void()> Refresh;
    std::function<void(bool running)> SetMouseTimer;

private:
    void Notify(std::string_view key);
    void Fit();
    void ShowLook(const Look& look);
    void RunMouseTimer(bool running);

    platform::ShellApi& shell_;
    std::string programFolder_;
    support::StoredFont ambientFont_;
    LinkLabelProperties properties_;
    Look look_;
    bool mouseTimerRunning_ = true;
    bool fitting_ = false;
    int labelWidth_ = 0;
    int labelHeight_ = 0;
};

} // namespace quenvary::controls
