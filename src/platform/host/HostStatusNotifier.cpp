// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/HostStatusNotifier.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <QtEndian>

#include <set>
#include <utility>

namespace quenvary::platform::host::sni {

// One picture as the panel reads it: (iiay), ARGB32 pixels in network byte order.
struct Pixmap {
    int width = 0;
    int height = 0;
    // Holds width * height * 4 bytes with no padding between rows, which PixmapOf fills.
    QByteArray pixels;
};
// The tool tip: (sa(iiay)ss), an icon name and pictures, then its title and text.
struct ToolTip {
    QString iconName;
    QList<Pixmap> pixmaps;
    QString title;
    QString text;
};

// The order and types streamed here give the D-Bus signature (iiay). A field moved or widened
// would no longer match the types promised in kIntrospection.
QDBusArgument& operator<<(QDBusArgument& out, const Pixmap& pixmap) {
    out.beginStructure();
    out << pixmap.width << pixmap.height << pixmap.pixels;
    out.endStructure();
    return out;
}
// Reads back in the order of the writer above. Registering a type with QtDBus needs both
// operators, so this one must exist even though the item itself only sends pictures.
const QDBusArgument& operator>>(const QDBusArgument& in, Pixmap& pixmap) {
    in.beginStructure();
    in >> pixmap.width >> pixmap.height >> pixmap.pixels;
    in.endStructure();
    return in;
}
// The picture list goes out as an array through the Pixmap operator, which makes the whole
// signature (sa(iiay)ss).
QDBusArgument& operator<<(QDBusArgument& out, const ToolTip& tip) {
    out.beginStructure();
    out << tip.iconName << tip.pixmaps << tip.title << tip.text;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, ToolTip& tip) {
    in.beginStructure();
    in >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    in.endStructure();
    return in;
}

} // namespace quenvary::platform::host::sni

// These declarations must stand outside every namespace; they let QVariant::fromValue carry the
// two structures.
Q_DECLARE_METATYPE(quenvary::platform::host::sni::Pixmap)
Q_DECLARE_METATYPE(quenvary::platform::host::sni::ToolTip)

namespace quenvary::platform::host {

namespace {

using sni::Pixmap;
using sni::ToolTip;

// Serves as the item's interface name, both when checking incoming calls and when sending signals.
// The watcher's name below is bus name and interface at once.
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");

// QtDBus can't marshal these structures until they are registered, so Make calls this before any
// item exists. The static initialiser makes repeated calls harmless: the lambda runs once.
void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<QList<Pixmap>>();
        qDBusRegisterMetaType<ToolTip>();
        return true;
    }();
    (void)registered;
}

// Turns a picture of any format into tightly packed 32-bit pixels. A 22 x 22 picture gives 22 * 22
// * 4 = 1936 bytes.
Pixmap PixmapOf(const QImage& picture) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    // Widening the first factor to qsizetype makes the whole product run in that type rather than
    // in int.
    Pixmap pixmap{argb.width(), argb.height(), QByteArray(qsizetype{argb.width()} * argb.height() * 4, '\0')};
    auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        // Each row is fetched by its own scan line, so the copy does not depend on how QImage lays
        // its rows out.
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        // The swap fixes the byte order whatever the host's is: opaque red, 0xFFFF0000, goes out
        // as FF FF 00 00, while a little-endian host holds it in memory as 00 00 FF FF.
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(row[x]);
    }
    return pixmap;
}

// Fixed text, not derived from the code: a property added to Properties() or a method added to
// Act() must be entered here with the same name and type, or callers that introspect the item will
// not learn of it.
const char* const kIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="WindowId" type="i" access="read"/>
<property name="IconThemePath" type="s" access="read"/>
<property name="IconName" type="s" access="read"/>
<property name="IconPixmap" type="a(iiay)" access="read"/>
<property name="OverlayIconName" type="s" access="read"/>
<property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionIconName" type="s" access="read"/>
<property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionMovieName" type="s" access="read"/>
<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
<property name="ItemIsMenu" type="b" access="read"/>
<property name="Menu" type="o" access="read"/>
<method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
<signal name="NewTitle"/>
<signal name="NewIcon"/>
<signal name="NewAttentionIcon"/>
<signal name="NewOverlayIcon"/>
<signal name="NewToolTip"/>
<signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

} // namespace

// Types come first, then the connection, the paths and names, and last the call to the watcher.
// The caller owns the item.
std::unique_ptr<HostStatusNotifier> HostStatusNotifier::Make(Events events) {
    RegisterTypes();
    // Each item has a connection of its own: the panel finds every item at the same path.
    static int made = 0;
    // Goes into the connection name, the service name and the Id property. It advances even when
    // an item fails, so a number is not used twice in one run.
    const int number = ++made;
    const QString name = QStringLiteral("quenvary-tray-%1").arg(number);
    // The name has to be new: connectToBus with a name already in use hands back the existing
    // connection instead of opening another.
    const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    std::unique_ptr<HostStatusNotifier> item(new HostStatusNotifier(bus, number, std::move(events)));
    // On failure the item is destroyed here, and its destructor gives back whatever part of the
    // place it had taken.
    if (!item->TakePlace())
        return nullptr;
    // Only now, since the panel may start asking for properties as soon as it hears of the item.
    item->Register();
    return item;
}

// Only stores and names things; nothing is exported until TakePlace. For process 4321 the second
// item's service is org.kde.StatusNotifierItem-4321-2.
HostStatusNotifier::HostStatusNotifier(const QDBusConnection& bus, int number, Events events)
    : bus_(bus), number_(number), service_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                                               .arg(QCoreApplication::applicationPid())
                                               .arg(number)),
      events_(std::move(events)), menu_(bus, kMenuPath) {}

// The watcher goes first, so that no new registration starts while the item is being taken down.
// The paths are released while menu_ is still alive, because members are destroyed after this
// body.
HostStatusNotifier::~HostStatusNotifier() {
    watcher_.reset();
    if (bus_.isConnected()) {
        bus_.unregisterService(service_);
        bus_.unregisterObject(kMenuPath);
        bus_.unregisterObject(kItemPath);
    }
    // A named connection stays open in QtDBus until it is disconnected by name, so dropping bus_
    // alone would leave it behind.
    QDBusConnection::disconnectFromBus(bus_.name());
}

// Both objects are exported before the service name is requested, so whoever sees the name appear
// finds them answering. The chain stops at the first failure and leaves the undoing to the
// destructor.
bool HostStatusNotifier::TakePlace() {
    if (!bus_.isConnected() || !bus_.registerVirtualObject(kItemPath, this) ||
        !bus_.registerVirtualObject(kMenuPath, &menu_) || !bus_.registerService(service_))
        return false;
    // A panel that restarts brings a new watcher, which knows no items yet.
    watcher_ =
        std::make_unique<QDBusServiceWatcher>(kWatcher, bus_, QDBusServiceWatcher::WatchForRegistration);
    // With this item as the context object, the connection ends when the item is destroyed and the
    // lambda cannot run on a dead one.
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { Register(); });
    return true;
}

void HostStatusNotifier::Register() const {
    // Not waited for: the watcher is another program, and the item answers it on this thread.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    // The argument is the service name alone; the object path is the fixed kItemPath.
    call << service_;
    // The reply is dropped, so a call made while no watcher runs fails silently; the item then
    // registers when serviceRegistered fires.
    bus_.asyncCall(call);
}

// Null pictures are skipped, and the first picture of a size wins: sizes 16, 16 and 32 give two
// entries. An empty vector clears the icon.
void HostStatusNotifier::SetPictures(const std::vector<QImage>& pictures) {
    QList<Pixmap> pixmaps;
    std::set<std::pair<int, int>> sizes;
    for (const QImage& picture : pictures)
        if (!picture.isNull() && sizes.insert({picture.width(), picture.height()}).second)
            pixmaps.append(PixmapOf(picture));
    // Stored before the signal goes out, because the panel answers NewIcon by reading the property
    // again.
    pixmaps_ = QVariant::fromValue(pixmaps);
    // The exchange returns the old flag: false on the first call, which stays silent, and true on
    // later ones, which announce.
    if (std::exchange(pictured_, true))
        Announce("NewIcon");
}

// Unlike the pictures, the tip is announced at every call, the first one and an unchanged text
// included.
void HostStatusNotifier::SetTip(const QString& tip) {
    tip_ = tip;
    Announce("NewToolTip");
}

// Sends a signal without arguments, so it does not fit NewStatus, which has to carry the status
// text.
void HostStatusNotifier::Announce(const char* signal) const {
    bus_.send(QDBusMessage::createSignal(kItemPath, kItem, QString::fromLatin1(signal)));
}

// Built afresh for each request, so an answer shows the current pictures and tip. The type held in
// each variant decides the type on the bus and must match kIntrospection.
QVariantMap HostStatusNotifier::Properties() const {
    const QString none;
    // An empty list that still has its type: an invalid QVariant cannot be sent, and IconPixmap
    // may be read before SetPictures has run.
    const QVariant noPixmaps = QVariant::fromValue(QList<Pixmap>());
    return {
        {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
        {QStringLiteral("Id"), QStringLiteral("%1-%2").arg(QCoreApplication::applicationName()).arg(number_)},
        {QStringLiteral("Title"), QGuiApplication::applicationDisplayName()},
        {QStringLiteral("Status"), QStringLiteral("Active")},
        {QStringLiteral("WindowId"), 0},
        {QStringLiteral("IconThemePath"), none},
        {QStringLiteral("IconName"), none},
        {QStringLiteral("IconPixmap"), pixmaps_.isValid() ? pixmaps_ : noPixmaps},
        {QStringLiteral("OverlayIconName"), none},
        {QStringLiteral("OverlayIconPixmap"), noPixmaps},
        {QStringLiteral("AttentionIconName"), none},
        {QStringLiteral("AttentionIconPixmap"), noPixmaps},
        {QStringLiteral("AttentionMovieName"), none},
        {QStringLiteral("ToolTip"), QVariant::fromValue(ToolTip{none, {}, tip_, none})},
        {QStringLiteral("ItemIsMenu"), false},
        {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(kMenuPath))},
    };
}

QString HostStatusNotifier::introspect(const QString&) const {
    return QString::fromLatin1(kIntrospection);
}

// Returning true tells QtDBus the message has been dealt with, so each such path must send a reply
// itself; false leaves the refusal to QtDBus.
bool HostStatusNotifier::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        bus_.send(Property(message));
        return true;
    }
    // D-Bus lets a caller leave the interface out, so an empty one is taken as meant for the item.
    if (message.interface() != kItem && !message.interface().isEmpty())
        return false;
    Act(message);
    return true;
}

// The first argument names the interface whose properties are wanted. Set, an unknown name and a
// wrong number of arguments all end in the InvalidArgs reply.
QDBusMessage HostStatusNotifier::Property(const QDBusMessage& message) const {
    const QVariantList in = message.arguments();
    if (in.isEmpty() || in[0].toString() != kItem)
        return message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such interface"));
    const QVariantMap properties = Properties();
    if (message.member() == QLatin1String("GetAll"))
        return message.createReply(QVariant(properties));
    // Get must answer with a variant, hence the QDBusVariant wrapper; GetAll sends the map as it
    // is, whose values travel as variants already.
    if (message.member() == QLatin1String("Get") && in.size() == 2 && properties.contains(in[1].toString()))
        return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(in[1].toString()))));
    return message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property"));
}

void HostStatusNotifier::Act(const QDBusMessage& message) {
    const QString& member = message.member();
    // Two integers are certain once this holds, which is what allows arguments 0 and 1 to be
    // indexed further down.
    const bool place = message.signature() == QLatin1String("ii");
    const bool known =
        (place && (member == QLatin1String("Activate") || member == QLatin1String("ContextMenu") ||
                   member == QLatin1String("SecondaryActivate"))) ||
        (member == QLatin1String("Scroll") && message.signature() == QLatin1String("is"));
    if (!known) {
        bus_.send(
            message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method: ") + member));
        return;
    }
    // Answered before the handlers run: one that opens a menu and stays in it would otherwise keep
    // the panel waiting for its reply.
    bus_.send(message.createReply());
    if (silenced_)
        return;
    // The middle button and the wheel mean nothing to the program.
    const QPoint at =
        place ? QPoint(message.arguments()[0].toInt(), message.arguments()[1].toInt()) : QPoint();
    // Calling an empty std::function throws, so each handler is tested first. SecondaryActivate
    // and Scroll match neither branch and end with the reply.
    if (member == QLatin1String("Activate") && events_.activate)
        events_.activate();
    else if (member == QLatin1String("ContextMenu") && events_.contextMenu)
        events_.contextMenu(at);
}

} // namespace quenvary::platform::host
