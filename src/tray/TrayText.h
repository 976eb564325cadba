// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text icon control: prints a short text into a 16 x 16 surface, and afresh at the larger
// sizes panels show, and hands them to the notification area as one icon, a frame every 50 ms
// while the picture has changed.
// Numbers in, pixels out: the control draws only into its own surfaces, and its frames are small
// enough to run between any two ticks of the window's other timers.
#include "draw/Surface.h"
#include "platform/DialogApi.h"
#include "platform/TrayApi.h"
#include "support/PropertyBag.h"

#include <QImage>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenvary::tray {

using draw::Colour;

// The text of a control whose stored set has no "scrolltext".
inline constexpr const char* kDefaultScrollText = "Quenvary";
// The maker's web domain, the text of about.
inline constexpr const char* kMakerDomain = "quenvary.voskar.example";

struct TrayTextProperties {
    Colour BackColor = 0x0000FF;
    Colour ForeColor = 0xFFFFFF;
    std::string scrolltext;
};
TrayTextProperties ReadTrayTextProperties(const support::PropertyBag& bag);
void WriteTrayTextProperties(const TrayTextProperties& properties, support::PropertyBag& bag);

// Events, in the order the control declares them. Button: 1 left, 2 right.
struct TrayTextEvents {
    std::function<void(std::int16_t Button)> MouseUp;
    std::function<void()> doubleclick;
    // The desktop's activation of the icon, where its panel knows no double click.
    std::function<void()> activate;
};

class TrayText {
public:
    // The cells of the icon: one in this program.
    static constexpr int kCells = 1;
    static constexpr int kCellSize = 16;
    static constexpr int kFramePeriodMs = 50;
    // The sizes the icon is also drawn at, from the same text, for panels that show larger icons
    // and for high-density ones at twice those; a panel blowing up the 16-pixel one blurs it.
    static constexpr std::array<int, 6> kLargerSizes = {22, 24, 32, 44, 48, 64};

    TrayText(platform::TrayApi& tray, platform::DialogApi& dialogs);
    // The end of the control removes every cell's icon, also when scroll never ran.
    ~TrayText();
    TrayText(const TrayText&) = delete;
    TrayText& operator=(const TrayText&) = delete;

    void SetEvents(TrayTextEvents events) { events_ = std::move(events); }
    // The menu that desktops drawing an icon's menu themselves show on a right click; the
    // MouseUp event still comes.
    void SetContextMenu(QMenu* menu);
    // Loading reads the stored set; nothing is added to the notification area.
    void ReadProperties(const support::PropertyBag& bag) {
        properties_ = ReadTrayTextProperties(bag);
        WakeFrames();
    }
    void SaveProperties(support::PropertyBag& bag) const { WriteTrayTextProperties(properties_, bag); }
    const TrayTextProperties& properties() const { return properties_; }
    void SetBackColor(Colour colour);
    void SetForeColor(Colour colour);
    void Setscrolltext(const std::string& text);
    bool propertiesChanged() const { return changed_; }

    // Adds the icon cells to the notification area and starts the frames.
    void scroll();
    // Shows the maker's web domain in a message box with an OK button.
    void about();

    // The tool tip of every cell; the frames never change it. Blanks at both ends are dropped.
    void SetToolTip(const std::string& text);
    // Stops the frames and takes every cell out of the notification area; a later scroll adds
    // them again, starting with a blank frame.
    void RemoveIcons();

    // One tick of Timer3: draws the picture and hands it to the shell, only when it differs from
    // the one the shell shows (the text, a colour, or a cell added anew). While the picture
    // stands Timer3 rests, so an icon whose figure stands still wakes nothing; a change of
    // text or colour starts it again, and the new picture comes at its next tick.
    void Frame();
    // No further frames, also after a change; the icon stays shown as it is.
    void StopFrames();
    // Between scroll and RemoveIcons or StopFrames, whether or not a frame is due.
    bool framesRunning() const { return scrolling_; }
    QTimer& timer3() { return timer3_; }

    int TextLeft() const { return textLeft_; }
    const draw::Surface& Systray() const { return systray_; }
    const QImage& tmpIcon(int cell) const { return tmpIcon_.at(static_cast<std::size_t>(cell)); }
    // The cell's picture at each of kLargerSizes, in that order.
    const std::vector<QImage>& largerIcons(int cell) const {
        return largerIcons_.at(static_cast<std::size_t>(cell));
    }
    const platform::NotifyIconData& TextIconData(int cell) const {
        return textIconData_.at(static_cast<std::size_t>(cell));
    }

    // A notification to the window of icon cell i.
    void OnNotification(int cell, std::uint32_t mouseMessage);

private:
    // What a frame's picture is made of.
    struct FrameFigure {
        std::string text;
        Colour back = 0;
        Colour fore = 0;
        int left = 0;
        bool operator==(const FrameFigure&) const = default;
    };

    // The figure the next frame shows, and whether it differs from the picture the shell has.
    FrameFigure NextFigure() const;
    bool FrameDue() const;
    // Starts Timer3 while the icon is shown and its next frame would differ.
    void WakeFrames();
    // The frame's text on its background across the row of cells, at a cell size of size pixels,
    // placed and sized as in the 16-pixel row, in proportion.
    void DrawRow(draw::Surface& row, int size) const;

    platform::TrayApi& tray_;
    platform::DialogApi& dialogs_;
    TrayTextEvents events_;
    TrayTextProperties properties_;
    bool changed_ = false;
    draw::Surface systray_;
    std::array<QImage, kCells> tmpIcon_;
    std::array<std::vector<QImage>, kCells> largerIcons_;
    std::array<std::uint32_t, kCells> windows_{};
    std::array<platform::NotifyIconData, kCells> textIconData_{};
    int textLeft_ = 0;
    // The figure of the picture the shell shows; nothing when it shows none of ours.
    std::optional<FrameFigure> shown_;
    bool scrolling_ = false;
    QTimer timer3_;
};

} // namespace quenvary::tray
