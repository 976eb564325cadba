// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/host/HostDbusMenu.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QImage>
#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

class QDBusServiceWatcher;
class QMenu;

namespace quenvary::platform::host {

// The program's own StatusNotifierItem: one icon as the desktop's panel draws it, on a bus
// connection of its own under the name org.kde.StatusNotifierItem-<pid>-<n>, with its menu
// exported beside it. It registers with the panel's watcher, and again whenever the watcher's name
// gets a new owner (the panel restarted). The panel's activation and its request for the menu at a
// place are handed on, each after the panel has its answer.
class HostStatusNotifier final : public QDBusVirtualObject {
public:
    struct Events {
        std::function<void()> activate;
        std::function<void(QPoint)> contextMenu; // in screen coordinates
    };

    // The item, registered with the watcher; null when the session bus does not take it.
    static std::unique_ptr<HostStatusNotifier> Make(Events events);
    ~HostStatusNotifier() override;

    // Every size of the picture, each listed once; the panel hears of a change, not of the first.
    void SetPictures(const std::vector<QImage>& pictures);
    void SetTip(const QString& tip);
    void SetMenu(QMenu* menu) { menu_.SetMenu(menu); }
    // From now on the panel's clicks are answered and go no further.
    void Silence() { silenced_ = true; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    HostStatusNotifier(const QDBusConnection& bus, int number, Events events);
    bool TakePlace();
    void Register() const;
    QVariantMap Properties() const;
    QDBusMessage Property(const QDBusMessage& message) const;
    void Announce(const char* signal) const;
    void Act(const QDBusMessage& message);

    QDBusConnection bus_;
    int number_;
    QString service_;
    Events events_;
    HostDbusMenu menu_;
    QVariant pixmaps_;
    bool pictured_ = false;
    bool silenced_ = false;
    QString tip_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

} // namespace quenvary::platform::host
