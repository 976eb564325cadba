// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostTray.h"

#include "platform/host/HostStatusNotifier.h"
#include "platform/host/TrayPlacement.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace quenvary::platform::host {

namespace {

ToolkitClick ClickOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return ToolkitClick::Trigger;
    case QSystemTrayIcon::DoubleClick:
        return ToolkitClick::DoubleClick;
    case QSystemTrayIcon::Context:
        return ToolkitClick::Context;
    default:
        return ToolkitClick::Other;
    }
}

// The process behind a connection on the bus; 0 when the bus does not say.
qint64 ProcessOf(QDBusConnection& bus, const QString& service) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask << service;
    const QDBusMessage reply = bus.call(ask, QDBus::Block, 500);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().first().toLongLong()
               : 0;
}

// The toolkit registers its StatusNotifierItems with the desktop's watcher from a bus connection
// of this program: listed there, the icons are the panel's to draw. A watcher that does not
// answer within a moment counts as none.
bool ListedByStatusNotifierWatcher() {
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcher << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QStringList items = reply.arguments().first().value<QDBusVariant>().variant().toStringList();
    // Watchers list an item as its service, some with the object's path after it.
    return std::any_of(items.begin(), items.end(), [&](const QString& item) {
        return ProcessOf(bus, item.section(u'/', 0, 0)) == QCoreApplication::applicationPid();
    });
}

// Whether the desktop's panel keeps a watcher for StatusNotifierItems on the session bus.
bool WatcherOnSessionBus() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

// The entry's picture first and then its other sizes; a blank one when it has none.
std::vector<QImage> PicturesOf(const NotifyArea::Entry& entry) {
    std::vector<QImage> pictures{entry.picture};
    if (pictures.front().isNull()) {
        pictures.front() = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
        pictures.front().fill(Qt::transparent);
    }
    pictures.insert(pictures.end(), entry.larger.begin(), entry.larger.end());
    return pictures;
}

std::vector<QRect> ScreenAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->geometry());
    return areas;
}

// Every size of the entry's picture in one icon, so a panel takes the size it draws rather
// than blowing up the small one. An icon without a picture still takes its place, blank.
QIcon IconOf(const NotifyArea::Entry& entry) {
    QIcon icon;
    for (const QImage& picture : PicturesOf(entry))
        icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

} // namespace

// What shows one icon, the program's own item or the toolkit's icon, and what it was last handed.
struct HostTray::Shown {
    // deleteLater: the icon may be removed from inside its own click.
    struct Later {
        void operator()(QSystemTrayIcon* icon) const { icon->deleteLater(); }
        // A removed item answers the panel until it goes, but hands on no more clicks.
        void operator()(HostStatusNotifier* item) const {
            item->Silence();
            item->deleteLater();
        }
    };
    std::unique_ptr<HostStatusNotifier, Later> item;
    std::unique_ptr<QSystemTrayIcon, Later> icon;
    bool pictured = false;
    QImage picture;
    std::vector<QImage> larger;
    std::string tip;
    std::optional<TrayPath> path; // known from the first click
};

HostTray::HostTray() : HostTray(AreaCheck{}) {}

HostTray::HostTray(AreaCheck check) : check_(std::move(check)) {
    if (!check_.available)
        check_.available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!check_.statusNotifier)
        check_.statusNotifier = ListedByStatusNotifierWatcher;
    if (!check_.watcher)
        check_.watcher = WatcherOnSessionBus;
}

HostTray::~HostTray() {
    // No click of an icon can be running now: the icons go at once.
    for (auto& [key, shown] : shown_) {
        delete shown->item.release();
        delete shown->icon.release();
    }
}

std::uint32_t HostTray::CreateNotifyWindow(std::function<void(std::uint32_t, std::uint32_t)> handler) {
    return area_.CreateNotifyWindow(std::move(handler));
}
void HostTray::DestroyNotifyWindow(std::uint32_t hWnd) {
    area_.DestroyNotifyWindow(hWnd);
}
HANDLE HostTray::CreateIcon(const std::vector<QImage>& pictures) {
    return area_.CreateIcon(pictures);
}
bool HostTray::DestroyIcon(HANDLE icon) {
    return area_.DestroyIcon(icon);
}

bool HostTray::Shell_NotifyIcon(std::uint32_t message, const NotifyIconData& data) {
    if (!area_.Apply(message, data))
        return false;
    const NotifyArea::Key key{data.hWnd, data.uID};
    const auto entry = area_.shown().find(key);
    if (entry == area_.shown().end())
        shown_.erase(key);
    else
        Show(key, entry->second);
    return true;
}

void HostTray::SetContextMenu(std::uint32_t hWnd, QMenu* menu) {
    menus_[hWnd] = menu;
    for (auto& [key, shown] : shown_) {
        if (key.first != hWnd)
            continue;
        if (shown->item)
            shown->item->SetMenu(menu);
        else
            shown->icon->setContextMenu(menu);
    }
}

QMenu* HostTray::MenuOf(std::uint32_t hWnd) const {
    const auto menu = menus_.find(hWnd);
    return menu == menus_.end() ? nullptr : menu->second.data();
}

void HostTray::OpenMenu(std::uint32_t hWnd, QPoint at) {
    if (QMenu* menu = MenuOf(hWnd))
        menu->popup(MenuTopLeft(at, menu->sizeHint(), ScreenAreas()));
}

const QSystemTrayIcon* HostTray::ToolkitIcon(const NotifyArea::Key& key) const {
    const auto found = shown_.find(key);
    return found == shown_.end() ? nullptr : found->second->icon.get();
}

bool HostTray::AreaAvailable() {
    // The text icon changes twenty times a second: the toolkit is asked at most once per recheck.
    const auto now = std::chrono::steady_clock::now();
    if (!available_ || now - asked_ >= check_.recheck) {
        available_ = check_.available();
        asked_ = now;
    }
    return *available_;
}

void HostTray::ShowWaiting() {
    bool waiting = false;
    for (const auto& [key, entry] : area_.shown()) {
        if (shown_.count(key))
            continue;
        Show(key, entry);
        waiting = waiting || !shown_.count(key);
    }
    if (!waiting)
        recheck_->stop();
}

void HostTray::Clicked(const NotifyArea::Key& key, ToolkitClick click) {
    const auto shown = shown_.find(key);
    if (shown == shown_.end())
        return;
    std::optional<TrayPath>& path = shown->second->path;
    if (!path)
        path = check_.statusNotifier() ? TrayPath::StatusNotifier : TrayPath::XEmbed;
    for (std::uint32_t mouseMessage : MouseMessagesOf(click, *path))
        if (!area_.Notify(key, mouseMessage))
            return;
}

void HostTray::Show(const NotifyArea::Key& key, const NotifyArea::Entry& entry) {
    // The tray icon is a widget-module object: without a GUI application there is nothing to show.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!shown_.count(key)) {
        // Without a notification area the toolkit's icon would only complain; the slow timer
        // shows the icon once an area appears.
        if (!AreaAvailable()) {
            if (!recheck_) {
                recheck_ = std::make_unique<QTimer>();
                recheck_->setInterval(check_.recheck);
                QObject::connect(recheck_.get(), &QTimer::timeout, [this] { ShowWaiting(); });
            }
            if (!recheck_->isActive())
                recheck_->start();
            return;
        }
    }
    std::unique_ptr<Shown>& shown = shown_[key];
    if (!shown) {
        shown = std::make_unique<Shown>();
        MakeShower(key, *shown);
    }
    if (!shown->pictured || entry.picture != shown->picture || entry.larger != shown->larger) {
        shown->pictured = true;
        shown->picture = entry.picture;
        shown->larger = entry.larger;
        if (shown->item)
            shown->item->SetPictures(PicturesOf(entry));
        else
            shown->icon->setIcon(IconOf(entry));
        ++picturesHanded_;
    }
    if (entry.tip != shown->tip) {
        shown->tip = entry.tip;
        // The host's ANSI code page is UTF-8.
        const QString tip = QString::fromUtf8(entry.tip.data(), static_cast<qsizetype>(entry.tip.size()));
        if (shown->item)
            shown->item->SetTip(tip);
        else
            shown->icon->setToolTip(tip);
        ++tipsHanded_;
    }
    if (shown->icon && !shown->icon->isVisible())
        shown->icon->show();
}

void HostTray::MakeShower(const NotifyArea::Key& key, Shown& shown) {
    const bool watcher = check_.watcher();
    if (watcher) {
        // The panel's clicks: its activation, and its request for the menu at a place, which
        // opens there before the window hears the right click.
        shown.item.reset(HostStatusNotifier::Make({[this, key] { Clicked(key, ToolkitClick::Trigger); },
                                                   [this, key](QPoint at) {
                                                       OpenMenu(key.first, at);
                                                       Clicked(key, ToolkitClick::Context);
                                                   }})
                             .release());
    }
    if (ShowerOf(watcher, shown.item != nullptr) == TrayShower::OwnItem) {
        shown.path = TrayPath::StatusNotifier;
        shown.item->SetMenu(MenuOf(key.first));
        return;
    }
    shown.icon.reset(new QSystemTrayIcon());
    // Where the desktop draws the menu itself it needs the menu beforehand; elsewhere the
    // toolkit pops it up at the click.
    if (QMenu* menu = MenuOf(key.first))
        shown.icon->setContextMenu(menu);
    QObject::connect(
        shown.icon.get(), &QSystemTrayIcon::activated,
        [this, key](QSystemTrayIcon::ActivationReason reason) { Clicked(key, ClickOf(reason)); });
}

} // namespace quenvary::platform::host
