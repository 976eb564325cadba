// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostDbusMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEvent>
#include <QMenu>
#include <QTimer>

namespace quenvary::platform::host::dbusmenu {

// One entry and, as variants, the entries under it: (ia{sv}av).
struct Layout {
    // 0 stands for the root, which has no action of its own; entries get their ids, from 1 up, in
    // HostDbusMenu::IdOf.
    int id = 0;
    QVariantMap properties;
    // Each child is a QVariant holding another Layout, because a type that contains itself can
    // only go over the bus as an array of variants.
    QVariantList children;
};
// One entry's properties: (ia{sv}).
struct Entry {
    int id = 0;
    QVariantMap properties;
};

// The order of the members is the wire format: Qt takes the type's signature from what this
// operator writes, so a reordered or added member would no longer be (ia{sv}av). The reading
// operator must take the members in the same order.
QDBusArgument& operator<<(QDBusArgument& out, const Layout& layout) {
    out.beginStructure();
    out << layout.id << layout.properties << layout.children;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Layout& layout) {
    in.beginStructure();
    in >> layout.id >> layout.properties >> layout.children;
    in.endStructure();
    return in;
}
// Writes the same first two members as a Layout but no children, so the signature stays (ia{sv}).
QDBusArgument& operator<<(QDBusArgument& out, const Entry& entry) {
    out.beginStructure();
    out << entry.id << entry.properties;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Entry& entry) {
    in.beginStructure();
    in >> entry.id >> entry.properties;
    in.endStructure();
    return in;
}

} // namespace quenvary::platform::host::dbusmenu

// Stands at global scope because the macro specialises a Qt template, which cannot be done inside
// this namespace. QVariant::fromValue needs both types known.
Q_DECLARE_METATYPE(quenvary::platform::host::dbusmenu::Layout)
Q_DECLARE_METATYPE(quenvary::platform::host::dbusmenu::Entry)

namespace quenvary::platform::host {

namespace {

using dbusmenu::Entry;
using dbusmenu::Layout;

const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

// The static makes this run once however many menus are created. The list of entries is registered
// beside its element type, because GetGroupProperties replies with the list as a whole.
void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<Layout>();
        qDBusRegisterMetaType<Entry>();
        qDBusRegisterMetaType<QList<Entry>>();
        return true;
    }();
    (void)registered;
}

// The label as such menus write it: the mnemonic's '&' becomes '_', a written '_' is doubled and
// "&&" stands for '&'.
QString LabelOf(const QString& text) {
    // For example "Save && E&xit_now" becomes "Save & E_xit__now". A single '&' at the very end
    // also becomes '_'.
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The pair has to be tested before the single '&', or "&&" would become two mnemonics. The
        // size check keeps a last '&' from reading past the end, and ++i steps over the second '&'
        // of the pair.
        if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'&')
            label += text[++i];
        else if (text[i] == u'&')
            label += u'_';
        else if (text[i] == u'_')
            label += QStringLiteral("__");
        else
            label += text[i];
    }
    return label;
}

// An empty list of names asks for every property. The map is taken by value, so the erasing works
// on a copy.
QVariantMap Only(QVariantMap properties, const QStringList& names) {
    if (names.isEmpty())
        return properties;
    // The loop has no step of its own: erase gives the iterator after the erased property, and
    // std::next moves past a kept one.
    for (auto property = properties.begin(); property != properties.end();)
        property = names.contains(property.key()) ? std::next(property) : properties.erase(property);
    return properties;
}

// A list of ints from the bus, as demarshalled or as sent in-process.
QList<int> IdsOf(const QVariant& value) {
    return value.canConvert<QDBusArgument>() ? qdbus_cast<QList<int>>(value.value<QDBusArgument>())
                                             : value.value<QList<int>>();
}

// Callers may build their messages from these types, so they must stay in step with the signatures
// tested in Answer: GetLayout's arguments i, i and as are the "iias" there. The text is read as
// Latin-1.
const char* const kIntrospection = R"xml(<interface name="com.canonical.dbusmenu">
<property name="Version" type="u" access="read"/>
<property name="TextDirection" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="IconThemePath" type="as" access="read"/>
<method name="GetLayout"><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/><arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/></method>
<method name="GetGroupProperties"><arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/></method>
<method name="GetProperty"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<method name="Event"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/><arg type="u" direction="in"/></method>
<method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
<method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
<method name="AboutToShowGroup"><arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/></method>
<signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
<signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
<signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
</interface>
)xml";

} // namespace

// The types are registered before a message can arrive, since a reply holding an unregistered type
// cannot be marshalled.
HostDbusMenu::HostDbusMenu(const QDBusConnection& bus, QString path) : bus_(bus), path_(std::move(path)) {
    RegisterTypes();
}

// The ids given to the former menu's entries are not taken back and nextId_ runs on, so an id the
// panel still remembers cannot come to mean an entry of the new menu. Null is allowed and leaves
// the root without children.
void HostDbusMenu::SetMenu(QMenu* menu) {
    if (menu_ == menu)
        return;
    // menu_ is a QPointer, so a menu that was destroyed meanwhile reads as null here.
    if (menu_)
        menu_->removeEventFilter(this);
    menu_ = menu;
    Watch(menu);
    Changed();
}

QString HostDbusMenu::introspect(const QString&) const {
    return QString::fromLatin1(kIntrospection);
}

// True tells Qt that the message was dealt with, false leaves the error reply to Qt. D-Bus lets a
// caller leave out the interface, so an empty one is taken as the menu's.
bool HostDbusMenu::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        bus_.send(Property(message));
        return true;
    }
    if (message.interface() != kInterface && !message.interface().isEmpty())
        return false;
    bus_.send(Answer(message));
    return true;
}

// Runs again before each answer, since entries may have come since the last one; those already
// known keep their ids. Depth first: Open, More with one entry under it, and Quit get 1, 2, 3 and
// 4 in a fresh menu. Watching here is what makes a change in a submenu reach Changed.
void HostDbusMenu::Number(QMenu* menu) {
    if (!menu)
        return;
    Watch(menu);
    for (QAction* action : menu->actions()) {
        IdOf(action);
        Number(action->menu<QMenu*>());
    }
}

QDBusMessage HostDbusMenu::Answer(const QDBusMessage& message) {
    // Every entry has its id before the panel names one, also those it has not laid out.
    Number(menu_);
    const QVariantList in = message.arguments();
    const QString& member = message.member();
    // Each branch tests the member together with its full signature, so the arguments can be
    // indexed without checking their count or type. A known member with other arguments ends in
    // the UnknownMethod error.
    const auto args = [&](const char* signature) { return message.signature() == QLatin1String(signature); };
    if (member == QLatin1String("GetLayout") && args("iias"))
        return message.createReply({revision_, LayoutOf(in[0].toInt(), in[1].toInt(), in[2].toStringList())});
    if (member == QLatin1String("GetGroupProperties") && args("aias")) {
        QList<Entry> entries;
        // Ids without a living entry are left out of the reply and do not fail the whole call; 0
        // is let through because the root has no action to find.
        for (int id : IdsOf(in[0]))
            if (id == 0 || ActionOf(id))
                entries.append({id, PropertiesOf(id, in[1].toStringList())});
        return message.createReply(QVariant::fromValue(entries));
    }
    if (member == QLatin1String("GetProperty") && args("is")) {
        // With a single name the map holds one property at most, so first() is the one asked for.
        // An unknown id and an unknown property both give an empty map, and so the same error.
        const QVariantMap properties = PropertiesOf(in[0].toInt(), {in[1].toString()});
        if (properties.isEmpty())
            return message.createErrorReply(QDBusError::InvalidArgs,
                                            QStringLiteral("no such entry or property"));
        return message.createReply(QVariant::fromValue(QDBusVariant(properties.first())));
    }
    if (member == QLatin1String("Event") && args("isvu")) {
        // Any other event is answered as well, but has no effect.
        const QString event = in[1].toString();
        if (event == QLatin1String("clicked"))
            Clicked(in[0].toInt());
        else if (event == QLatin1String("opened") || event == QLatin1String("closed"))
            Opened(in[0].toInt(), event == QLatin1String("opened"));
        return message.createReply();
    }
    if (member == QLatin1String("EventGroup") && args("a(isvu)")) {
        QList<int> missing;
        const QDBusArgument events = in[0].value<QDBusArgument>();
        events.beginArray();
        // All four members are read in the order of the signature although data and time go
        // unused: the structure has to be consumed whole before the next one can be read.
        while (!events.atEnd()) {
            int id = 0;
            QString event;
            QDBusVariant data;
            uint time = 0;
            events.beginStructure();
            events >> id >> event >> data >> time;
            events.endStructure();
            // An unknown id is returned to the caller and the remaining events are still handled.
            if (id != 0 && !ActionOf(id))
                missing.append(id);
            else if (event == QLatin1String("clicked"))
                Clicked(id);
        }
        events.endArray();
        return message.createReply(QVariant::fromValue(missing));
    }
    if (member == QLatin1String("AboutToShow") && args("i")) {
        Opened(in[0].toInt(), true);
        // False says that the layout need not be fetched again because of this call. Entries
        // changed by a handler of aboutToShow reach the panel through LayoutUpdated.
        return message.createReply(QVariant(false));
    }
    if (member == QLatin1String("AboutToShowGroup") && args("ai")) {
        QList<int> missing;
        for (int id : IdsOf(in[0]))
            if (id != 0 && !ActionOf(id))
                missing.append(id);
            else
                Opened(id, true);
        // The first list would name the menus to fetch again and stays empty, in line with the
        // false of AboutToShow; the second names the ids that were not found.
        return message.createReply({QVariant::fromValue(QList<int>()), QVariant::fromValue(missing)});
    }
    return message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method: ") + member);
}

QDBusMessage HostDbusMenu::Property(const QDBusMessage& message) {
    // The values are fixed and do not depend on the menu. Version is written 3u so that it goes
    // out as u, as the introspection declares it; a plain 3 would go out as i.
    const QVariantMap properties = {{QStringLiteral("Version"), 3u},
                                    {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                                    {QStringLiteral("Status"), QStringLiteral("normal")},
                                    {QStringLiteral("IconThemePath"), QStringList()}};
    const QVariantList in = message.arguments();
    if (in.isEmpty() || in[0].toString() != kInterface)
        return message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such interface"));
    if (message.member() == QLatin1String("GetAll") && in.size() == 1)
        return message.createReply(QVariant(properties));
    // Get replies with a variant, hence the QDBusVariant around the value, while GetAll sends the
    // map as it is. Other members, Set among them, end in the error below.
    if (message.member() == QLatin1String("Get") && in.size() == 2 && properties.contains(in[1].toString()))
        return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(in[1].toString()))));
    return message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property"));
}

// try_emplace leaves a known action's id alone, and nextId_ moves on only when an entry was added:
// with nextId_ at 5 a new action gets 5 and the next new one 6.
int HostDbusMenu::IdOf(QAction* action) {
    const auto [known, added] = ids_.try_emplace(action, nextId_);
    if (added) {
        // This record outlives the action. Its QPointer then reads as null, so ActionOf treats the
        // old id as unknown.
        actions_[nextId_++] = action;
        // An entry's id is never handed to another action, even at the same address.
        QObject::connect(action, &QObject::destroyed, this, [this, action] { ids_.erase(action); });
    }
    return known->second;
}

// Null for an id never given, for the root's 0, and for an action that has been destroyed; callers
// that accept the root test for 0 themselves.
QAction* HostDbusMenu::ActionOf(int id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second.data();
}

QMenu* HostDbusMenu::SubmenuOf(int id) const {
    if (id == 0)
        return menu_;
    QAction* action = ActionOf(id);
    return action ? action->menu<QMenu*>() : nullptr;
}

// depth counts the levels wanted below this entry: 0 gives the entry alone, 1 adds its direct
// children. A negative depth gives the whole tree, as -1 goes on to -2 and -3 and never meets 0.
QVariant HostDbusMenu::LayoutOf(int id, int depth, const QStringList& names) {
    Layout layout{id, PropertiesOf(id, names), {}};
    QMenu* submenu = SubmenuOf(id);
    if (submenu && depth != 0) {
        for (QAction* action : submenu->actions())
            layout.children.append(QVariant::fromValue(LayoutOf(IdOf(action), depth - 1, names)));
    }
    return QVariant::fromValue(layout);
}

QVariantMap HostDbusMenu::PropertiesOf(int id, const QStringList& names) const {
    QVariantMap properties;
    // The root has no action to describe, so all it tells is that it holds a menu.
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return Only(properties, names);
    }
    const QAction* action = ActionOf(id);
    // The empty map is what GetProperty turns into its error.
    if (!action)
        return properties;
    if (action->isSeparator())
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    else
        properties.insert(QStringLiteral("label"), LabelOf(action->text()));
    properties.insert(QStringLiteral("enabled"), action->isEnabled());
    properties.insert(QStringLiteral("visible"), action->isVisible());
    // Entries that cannot be checked carry neither toggle property. Radio marks are for groups
    // where one choice excludes the others; a checkable entry outside such a group gets a
    // checkmark.
    if (action->isCheckable()) {
        properties.insert(QStringLiteral("toggle-type"),
                          action->actionGroup() && action->actionGroup()->isExclusive()
                              ? QStringLiteral("radio")
                              : QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    if (action->menu<QMenu*>())
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    // The filter comes last, so the code above need not ask which names are wanted.
    return Only(properties, names);
}

void HostDbusMenu::Clicked(int id) {
    // Triggered once the panel has its answer: the action may end the program or remove the icon.
    QPointer<QAction> action = ActionOf(id);
    // An entry that opens a submenu is not triggered by a click, nor is a disabled one.
    if (!action || !action->isEnabled() || action->menu<QMenu*>())
        return;
    // The zero timer fires when control is back in the event loop, after handleMessage has sent
    // the reply. With the action as its context it is dropped if the action is destroyed first,
    // and the state is tested again because the entry may have been disabled in between.
    QTimer::singleShot(0, action, [action] {
        if (action && action->isEnabled())
            action->trigger();
    });
}

void HostDbusMenu::Opened(int id, bool opened) const {
    // Whoever fills the menu as it opens does so for the panel too.
    if (QMenu* submenu = SubmenuOf(id)) {
        // Only the signals are sent; no menu appears on the program's side. Id 0 stands for the
        // whole menu, and an entry without a submenu is passed over.
        if (opened)
            emit submenu->aboutToShow();
        else
            emit submenu->aboutToHide();
    }
}

// Number calls this again for menus already watched; taking the filter out first leaves one per
// menu, so a change is seen once.
void HostDbusMenu::Watch(QMenu* menu) {
    if (menu) {
        menu->removeEventFilter(this);
        menu->installEventFilter(this);
    }
}

// The filter only listens. The event goes on to the menu, which needs it for its own bookkeeping.
// ActionChanged covers a new text as well as a changed enabled, visible or checked state.
bool HostDbusMenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        Changed();
        break;
    default:
        break;
    }
    return QDBusVirtualObject::eventFilter(watched, event);
}

void HostDbusMenu::Changed() {
    // A menu being filled changes many times in a row: the panel hears of it once.
    if (announcing_)
        return;
    announcing_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal is sent, so a change made from here on starts an announcement
        // of its own.
        announcing_ = false;
        QDBusMessage updated = QDBusMessage::createSignal(path_, kInterface, QStringLiteral("LayoutUpdated"));
        // The number is raised first: revision_ starts at 1, so the first signal carries 2, and
        // later GetLayout replies carry the same number. The 0 names the root as the part that
        // changed, so the whole menu is to be read again.
        updated << ++revision_ << 0;
        bus_.send(updated);
    });
}

} // namespace quenvary::platform::host
