// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QPointer>

#include <map>

class QAction;
class QMenu;

namespace quenvary::platform::host {

// A menu as panels that draw an item's menu themselves read it over the session bus
// (com.canonical.dbusmenu): its entries with their label, whether enabled and visible, and
// separators; a click on an entry triggers its action once the bus call is answered; any change of
// the menu is announced once per turn of the event loop. Without a menu the root is empty.
class HostDbusMenu final : public QDBusVirtualObject {
public:
    explicit HostDbusMenu(const QDBusConnection& bus, QString path);
    void SetMenu(QMenu* menu);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDBusMessage Answer(const QDBusMessage& message);
    QDBusMessage Property(const QDBusMessage& message);
    int IdOf(QAction* action);
    QAction* ActionOf(int id) const;
    // The menu an entry opens: the root's is the menu itself.
    QMenu* SubmenuOf(int id) const;
    // Gives the entries of the menu and of the menus under it their ids, and watches them.
    void Number(QMenu* menu);
    QVariant LayoutOf(int id, int depth, const QStringList& names);
    QVariantMap PropertiesOf(int id, const QStringList& names) const;
    void Clicked(int id);
    void Opened(int id, bool opened) const;
    void Watch(QMenu* menu);
    void Changed();

    QDBusConnection bus_;
    QString path_;
    QPointer<QMenu> menu_;
    std::map<QAction*, int> ids_;
    std::map<int, QPointer<QAction>> actions_;
    int nextId_ = 1;
    unsigned revision_ = 1;
    bool announcing_ = false;
};

} // namespace quenvary::platform::host
