// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/TrayIcon.h"

namespace quenvary::tray {

using namespace platform;

namespace {
// The message the shell is asked to send: the mouse-move message, as the toolkit delivers it.
constexpr std::uint32_t kCallbackMessage = WM_MOUSEMOVE;

// Only space characters are cut, not tabs or line breaks. For "  a b " the first hit is index 2
// and the last is index 4, so 4 - 2 + 1 = 3 characters remain: "a b".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    // Text that is empty or all spaces ends here; substr would throw with npos as its start.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
} // namespace

std::optional<TrayIconEvent> DecodeTrayIconMessage(std::uint32_t mouseMessage) {
    using Kind = TrayIconEvent::Kind;
    switch (mouseMessage) {
    // Both buttons' double clicks raise the same event, and its button stays 0.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        return TrayIconEvent{Kind::DblClick};
    case WM_LBUTTONDOWN:
        return TrayIconEvent{Kind::MouseDown, 1};
    case WM_LBUTTONUP:
        return TrayIconEvent{Kind::MouseUp, 1};
    case WM_RBUTTONDOWN:
        return TrayIconEvent{Kind::MouseDown, 2};
    case WM_RBUTTONUP:
        return TrayIconEvent{Kind::MouseUp, 2};
    case WM_MOUSEMOVE:
        return TrayIconEvent{Kind::MouseMove};
    case NIN_SELECT:
        return TrayIconEvent{Kind::Activate};
    default:
        return std::nullopt;
    }
}

TrayIcon::TrayIcon(TrayApi& tray, bool runTime) : tray_(tray), runTime_(runTime) {
    // The handler captures this, so the control must stay at its address while the window exists;
    // the deleted copy operations keep it there.
    window_ = tray_.CreateNotifyWindow(
        [this](std::uint32_t, std::uint32_t mouseMessage) { OnNotification(mouseMessage); });
}

TrayIcon::~TrayIcon() {
    // The delete request names the window through iconData_, so it goes out before that window is
    // destroyed.
    tray_.Shell_NotifyIcon(NIM_DELETE, iconData_);
    tray_.DestroyNotifyWindow(window_);
    if (iconHandle_)
        tray_.DestroyIcon(iconHandle_);
}

void TrayIcon::InitNewControl() {
    // A null image still fills the optional, so ReplaceIconHandle calls CreateIcon for it; only an
    // absent picture skips that call.
    icon_ = QImage();
    ReplaceIconHandle();
    toolTip_.clear();
    visible_ = false;
}

void TrayIcon::ReadProperties(const support::PropertyBag& bag, std::optional<QImage> storedIcon) {
    icon_ = std::move(storedIcon);
    ReplaceIconHandle();
    toolTip_ = bag.ReadText("ToolTip", "");
    // Set directly rather than through SetVisible, which would send a request to the shell and
    // mark the control as changed.
    visible_ = bag.ReadBoolean("Visible", false);
    changed_ = false;
}

void TrayIcon::SaveProperties(support::PropertyBag& bag) const {
    bag.Write("ToolTip", support::QuotedText(toolTip_));
    // True is stored as -1, False as 0.
    bag.Write("Visible", visible_ ? "-1" : "0");
}

// Frees the old handle before making the new one. iconData_.hIcon is not updated here; SetVisible
// and SetIcon copy the handle into it before they send NIF_ICON.
void TrayIcon::ReplaceIconHandle() {
    if (iconHandle_)
        tray_.DestroyIcon(iconHandle_);
    iconHandle_ = icon_ ? tray_.CreateIcon(*icon_) : 0;
}

void TrayIcon::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    changed_ = true;
    if (!visible) {
        tray_.Shell_NotifyIcon(NIM_DELETE, iconData_);
        return;
    }
    // In a design tool the property changes and counts as changed, but no icon is added.
    if (!runTime_)
        return;
    iconData_.cbSize = NotifyIconData::kSize;
    iconData_.hWnd = window_;
    // Any identifier that stays fixed while the icon is shown: 1 to 65535.
    iconData_.uID = std::uniform_int_distribution<std::uint32_t>(1, 65535)(random_);
    // Plain assignment drops the flags of an earlier modify request. Each flag below is then added
    // at most once, so += gives the same result as a bitwise or.
    iconData_.uFlags = NIF_MESSAGE;
    if (icon_) {
        iconData_.uFlags += NIF_ICON;
        iconData_.hIcon = iconHandle_;
    }
    if (!toolTip_.empty()) {
        iconData_.uFlags += NIF_TIP;
        iconData_.SetTip(toolTip_);
    }
    iconData_.uCallbackMessage = kCallbackMessage;
    tray_.Shell_NotifyIcon(NIM_ADD, iconData_);
}

void TrayIcon::SetIcon(std::optional<QImage> picture) {
    icon_ = std::move(picture);
    ReplaceIconHandle();
    changed_ = true;
    // Without a picture the icon cannot stay shown, so it is hidden, which also turns the Visible
    // property off.
    if (!icon_) {
        SetVisible(false);
        return;
    }
    // While hidden, only the handle is replaced; the next SetVisible(true) passes it on.
    if (visible_) {
        iconData_.uFlags = NIF_ICON;
        iconData_.hIcon = iconHandle_;
        tray_.Shell_NotifyIcon(NIM_MODIFY, iconData_);
    }
}

void TrayIcon::SetToolTip(const std::string& text) {
    // The trimmed text is what ToolTip returns and SaveProperties writes.
    toolTip_ = Trimmed(text);
    changed_ = true;
    // The request goes whether the icon is shown or not; the shell rejects it when it is not.
    iconData_.uFlags = NIF_TIP;
    iconData_.SetTip(toolTip_);
    tray_.Shell_NotifyIcon(NIM_MODIFY, iconData_);
}

void TrayIcon::OnNotification(std::uint32_t mouseMessage) {
    const auto event = DecodeTrayIconMessage(mouseMessage);
    if (!event)
        return;
    using Kind = TrayIconEvent::Kind;
    // Each handler is tested first, because calling an empty std::function throws.
    switch (event->kind) {
    case Kind::MouseMove:
        if (events_.MouseMove)
            events_.MouseMove();
        break;
    case Kind::MouseDown:
        if (events_.MouseDown)
            events_.MouseDown(event->button);
        break;
    case Kind::MouseUp:
        if (events_.MouseUp)
            events_.MouseUp(event->button);
        break;
    case Kind::DblClick:
        if (events_.DblClick)
            events_.DblClick();
        break;
    case Kind::Activate:
        if (events_.Activate)
            events_.Activate();
        break;
    }
}

} // namespace quenvary::tray
