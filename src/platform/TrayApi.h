// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Types.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace quenvary::platform {

// Commands of Shell_NotifyIcon.
inline constexpr std::uint32_t NIM_ADD = 0;
inline constexpr std::uint32_t NIM_MODIFY = 1;
inline constexpr std::uint32_t NIM_DELETE = 2;

// Which fields of the record count in a call.
inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;

// Mouse messages the shell reports over an icon.
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x206;
// The user chose the icon: a desktop whose panel draws StatusNotifierItems reports a left click
// only as the item's activation, with no double click after it.
inline constexpr std::uint32_t NIN_SELECT = 0x400;

// NOTIFYICONDATA in its first, 88-byte ANSI form. Before an icon is first added every field is 0.
struct NotifyIconData {
    static constexpr std::uint32_t kSize = 88;
    static constexpr std::size_t kTipBytes = 64;

    std::uint32_t cbSize = 0;
    std::uint32_t hWnd = 0; // the window that receives the shell's notifications
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    HANDLE hIcon = 0;
    std::array<char, kTipBytes> szTip{};

    // The tip and its NUL; a longer text is cut so that at most 63 characters and the NUL fit.
    void SetTip(std::string_view text) {
        szTip.fill('\0');
        std::copy_n(text.begin(), std::min(text.size(), kTipBytes - 1), szTip.begin());
    }
    // The text up to the first NUL.
    std::string Tip() const { return std::string(szTip.data(), std::find(szTip.begin(), szTip.end(), '\0')); }
};

// The notification area of the desktop's task bar.
class TrayApi {
public:
    virtual ~TrayApi() = default;
    // A window for the shell's notifications: the handler receives the record's uCallbackMessage
    // and the mouse message that happened over an icon added with this window, on the window's
    // thread. The number is never 0.
    virtual std::uint32_t
    CreateNotifyWindow(std::function<void(std::uint32_t message, std::uint32_t mouseMessage)> handler) = 0;
    virtual void DestroyNotifyWindow(std::uint32_t hWnd) = 0;
    // An icon of one figure drawn at several sizes, as an icon file holds them: the shell's
    // 16 x 16 picture first, then larger ones that panels drawing bigger icons pick from instead
    // of blowing up the small one. 0 when there is no picture or the first is null. The shell
    // keeps its own copy of an icon it was handed, so the icon may be destroyed after the call.
    virtual HANDLE CreateIcon(const std::vector<QImage>& pictures) = 0;
    // An icon of the picture alone, as an image list gives it.
    HANDLE CreateIcon(const QImage& picture) { return CreateIcon(std::vector<QImage>{picture}); }
    virtual bool DestroyIcon(HANDLE icon) = 0;
    // Shell_NotifyIcon: adds, changes or removes the icon that hWnd and uID name. False when the
    // shell rejects it: an add of an icon already there, a change or removal of one that is not.
    virtual bool Shell_NotifyIcon(std::uint32_t message, const NotifyIconData& data) = 0;
    // The menu of the icons that hWnd adds, for desktops whose notification area draws an icon's
    // menu itself (StatusNotifierItem), or asks for it at a place of its choosing, where it then
    // opens. The window still hears the right click as before; null takes the menu away. The menu
    // must outlive the window's icons or be taken away first.
    virtual void SetContextMenu(std::uint32_t hWnd, QMenu* menu) = 0;
};

} // namespace quenvary::platform
