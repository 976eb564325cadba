// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shell's side of the notification area, as both machines keep it: the icons shown, keyed by
// window and identifier, the icon handles given out and the notification windows.
#include "platform/TrayApi.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace quenvary::platform {

class NotifyArea {
public:
    using Key = std::pair<std::uint32_t, std::uint32_t>; // hWnd, uID
    struct Entry {
        QImage picture;             // null while the icon has none
        std::vector<QImage> larger; // the same figure at the larger sizes the icon holds
        std::string tip;
        std::uint32_t callbackMessage = 0;
    };

    std::uint32_t CreateNotifyWindow(std::function<void(std::uint32_t, std::uint32_t)> handler) {
        windows_[++lastWindow_] = std::move(handler);
        return lastWindow_;
    }
    void DestroyNotifyWindow(std::uint32_t hWnd) { windows_.erase(hWnd); }

    HANDLE CreateIcon(const std::vector<QImage>& pictures) {
        if (pictures.empty() || pictures.front().isNull())
            return 0;
        icons_[++lastIcon_] = pictures;
        return lastIcon_;
    }
    bool DestroyIcon(HANDLE icon) { return icons_.erase(icon) > 0; }
    std::size_t liveIcons() const { return icons_.size(); }
    // The pictures an icon handle stands for, its 16 x 16 one first; none for an unknown handle.
    std::vector<QImage> IconPictures(HANDLE icon) const {
        const auto found = icons_.find(icon);
        return found == icons_.end() ? std::vector<QImage>() : found->second;
    }
    // The icon's 16 x 16 picture; null for an unknown handle.
    QImage IconPicture(HANDLE icon) const {
        const auto found = icons_.find(icon);
        return found == icons_.end() ? QImage() : found->second.front();
    }

    // Applies one Shell_NotifyIcon call; false when the shell rejects it.
    bool Apply(std::uint32_t message, const NotifyIconData& data) {
        const Key key{data.hWnd, data.uID};
        const auto found = shown_.find(key);
        switch (message) {
        case NIM_ADD:
            if (found != shown_.end() || windows_.count(data.hWnd) == 0)
                return false;
            Update(shown_[key], data);
            return true;
        case NIM_MODIFY:
            if (found == shown_.end())
                return false;
            Update(found->second, data);
            return true;
        case NIM_DELETE:
            if (found == shown_.end())
                return false;
            shown_.erase(found);
            return true;
        default:
            return false;
        }
    }

    const std::map<Key, Entry>& shown() const { return shown_; }

    // The user did something with the mouse over a shown icon: its window hears of it. False when
    // no such icon is shown or it asked for no notifications.
    bool Notify(const Key& key, std::uint32_t mouseMessage) const {
        const auto icon = shown_.find(key);
        const auto window = windows_.find(key.first);
        if (icon == shown_.end() || icon->second.callbackMessage == 0 || window == windows_.end() ||
            !window->second)
            return false;
        // A copy: the handler may remove the icon and its window.
        const auto handler = window->second;
        handler(icon->second.callbackMessage, mouseMessage);
        return true;
    }

private:
    void Update(Entry& entry, const NotifyIconData& data) const {
        if (data.uFlags & NIF_MESSAGE)
            entry.callbackMessage = data.uCallbackMessage;
        if (data.uFlags & NIF_ICON) {
            std::vector<QImage> pictures = IconPictures(data.hIcon);
            entry.picture = pictures.empty() ? QImage() : pictures.front();
            entry.larger.assign(pictures.begin() + (pictures.empty() ? 0 : 1), pictures.end());
        }
        if (data.uFlags & NIF_TIP)
            entry.tip = data.Tip();
    }

    std::map<std::uint32_t, std::function<void(std::uint32_t, std::uint32_t)>> windows_;
    std::map<HANDLE, std::vector<QImage>> icons_;
    std::map<Key, Entry> shown_;
    std::uint32_t lastWindow_ = 0;
    HANDLE lastIcon_ = 0;
};

} // namespace quenvary::platform
