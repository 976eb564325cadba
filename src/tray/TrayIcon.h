// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notification-area icon control: one icon with its picture and tool tip, and the shell's
// mouse notifications turned into events. The control holds no widget; the shell calls go
// through the platform's tray.
#include "platform/TrayApi.h"
#include "support/PropertyBag.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

namespace quenvary::tray {

// The events, in the order the control declares them. Button: 1 left, 2 right.
struct TrayIconEvents {
    std::function<void()> MouseMove;
    std::function<void(std::int16_t Button)> MouseDown;
    std::function<void(std::int16_t Button)> MouseUp;
    std::function<void()> DblClick;
    // The desktop's activation of the icon, where its panel knows no double click.
    std::function<void()> Activate;
};

// What a mouse message over the icon raises.
struct TrayIconEvent {
    enum class Kind { MouseMove, MouseDown, MouseUp, DblClick, Activate } kind;
    std::int16_t button = 0; // MouseDown and MouseUp only

    bool operator==(const TrayIconEvent&) const = default;
};
// Nothing for a message that raises no event.
std::optional<TrayIconEvent> DecodeTrayIconMessage(std::uint32_t mouseMessage);

class TrayIcon {
public:
    // runTime is false inside a design tool: Visible then never adds an icon.
    explicit TrayIcon(platform::TrayApi& tray, bool runTime = true);
    // The end of the control removes its icon, also one never added.
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void SetEvents(TrayIconEvents events) { events_ = std::move(events); }

    // A new control: an empty picture, an empty tool tip, not visible.
    void InitNewControl();
    // Loading reads ToolTip and Visible from the stored set and takes the stored picture; it
    // adds no icon, even when Visible is True. The picture is not a text, so the owner hands it.
    void ReadProperties(const support::PropertyBag& bag, std::optional<QImage> storedIcon);
    void SaveProperties(support::PropertyBag& bag) const;

    // Nothing: no picture object. A null image is an empty picture.
    const std::optional<QImage>& Icon() const { return icon_; }
    void SetIcon(std::optional<QImage> picture);
    const std::string& ToolTip() const { return toolTip_; }
    void SetToolTip(const std::string& text);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    const platform::NotifyIconData& IconData() const { return iconData_; }
    // True once a property was set since the control was loaded or saved.
    bool propertiesChanged() const { return changed_; }

    // A notification to the control's window: the mouse message that happened over the icon.
    void OnNotification(std::uint32_t mouseMessage);

private:
    void ReplaceIconHandle();

    platform::TrayApi& tray_;
    bool runTime_;
    TrayIconEvents events_;
    std::uint32_t window_ = 0;
    std::optional<QImage> icon_;
    platform::HANDLE iconHandle_ = 0;
    std::string toolTip_;
    bool visible_ = false;
    bool changed_ = false;
    platform::NotifyIconData iconData_;
    std::mt19937 random_{std::random_device{}()};
};

} // namespace quenvary::tray
