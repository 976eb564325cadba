// SPDX-License-Identifier: GPL-3.0-or-later
// The tray where the desktop's panel draws StatusNotifierItems: a watcher and a host of the test's
// own on a session bus of its own (dbus-run-session) with an X display (xvfb-run), as the
// host_tray_sni test runs it. The host activates the item, asks for its menu at a place, reads
// its picture, tip and menu, and clicks the menu over the bus.
#include "platform/host/HostTray.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

// Places in failure messages as x,y.
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << point.x() << ',' << point.y();
}

namespace {

using namespace quenvary::platform;
using quenvary::platform::host::HostTray;
using ::testing::ElementsAre;

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The menu's first ids: the toolkit numbers a menu's entries from 1.
QList<int> FirstIds() {
    QList<int> ids;
    for (int id = 0; id < 64; ++id)
        ids.append(id);
    return ids;
}

// The item's menu entries as the host reads them: label to id.
std::map<QString, int> MenuEntries(const QDBusMessage& reply) {
    std::map<QString, int> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return entries;
    const QDBusArgument items = reply.arguments().first().value<QDBusArgument>();
    items.beginArray();
    while (!items.atEnd()) {
        int id = 0;
        QVariantMap properties;
        items.beginStructure();
        items >> id >> properties;
        items.endStructure();
        entries[properties.value("label").toString()] = id;
    }
    items.endArray();
    return entries;
}

// The item's IconPixmap as the panel reads it: each picture's size to its pixels, and how often
// each size is listed. The bus carries ARGB32 pixels in network byte order.
struct Pixmaps {
    std::map<int, QImage> bySize;
    std::map<int, int> listed;
};
Pixmaps PixmapsOf(const QDBusMessage& reply) {
    Pixmaps pixmaps;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return pixmaps;
    const QDBusArgument list =
        reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        list.beginStructure();
        list >> width >> height >> bytes;
        list.endStructure();
        if (width != height || width <= 0 || bytes.size() != qsizetype{width} * height * 4)
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        const auto* byte = reinterpret_cast<const uchar*>(bytes.constData());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, byte += 4)
                image.setPixel(x, y, qRgba(byte[1], byte[2], byte[3], byte[0]));
        pixmaps.bySize[width] = image;
        ++pixmaps.listed[width];
    }
    list.endArray();
    return pixmaps;
}

// A picture of size pixels with a 1-pixel frame, the same at every size: blown up from 16
// pixels its frame would be thicker.
QImage Framed(int size, QRgb colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(qRgb(0, 0, 0));
    for (int i = 0; i < size; ++i)
        for (const QPoint p : {QPoint(i, 0), QPoint(i, size - 1), QPoint(0, i), QPoint(size - 1, i)})
            image.setPixel(p, colour);
    return image;
}

class HostTrayOnStatusNotifier : public ::testing::Test {
protected:
    void SetUp() override {
        const char* script = std::getenv("QUENVARY_SNI_WATCHER");
        if (!script || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus of its own and the watcher script (the host_tray_sni test)";
        // The watcher comes first: the toolkit looks for one once, when it first needs a tray.
        watcher_.start(script, {});
        bool ready = false;
        if (!WaitFor([&] {
                return ready = ready ||
                               (watcher_.waitForReadyRead(50) && watcher_.readLine().startsWith("ready"));
            }))
            GTEST_SKIP() << "the watcher did not start (python3-dbus and python3-gi are needed): "
                         << watcher_.readAllStandardError().toStdString();
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "host_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            GTEST_SKIP()
                << "the toolkit found no tray (it takes the StatusNotifierItem path only on a display)";
    }
    void TearDown() override {
        watcher_.kill();
        watcher_.waitForFinished();
    }
    // Starts the watcher, or starts it anew; false when it does not come up.
    bool StartWatcher() {
        watcher_.start(std::getenv("QUENVARY_SNI_WATCHER"), {});
        bool ready = false;
        return WaitFor([&] {
            return ready =
                       ready || (watcher_.waitForReadyRead(50) && watcher_.readLine().startsWith("ready"));
        });
    }
    // The watcher's lines since the last read: the items' registrations and the signals heard.
    void ReadWatcher() {
        watcher_.waitForReadyRead(20);
        while (watcher_.canReadLine()) {
            const QStringList words = QString::fromUtf8(watcher_.readLine()).trimmed().split(' ');
            if (words.size() == 3 && words[0] == "item")
                items_.push_back(words[2]);
            if (words.size() == 3 && words[0] == "signal")
                ++signals_[words[1]];
        }
    }
    // The service the item registered with the watcher; with after, the registration after that many.
    QString RegisteredItem(std::size_t after = 0) {
        WaitFor([&] {
            ReadWatcher();
            return items_.size() > after;
        });
        return items_.size() > after ? items_.back() : QString();
    }
    // How often the panel heard the signal, once it heard it at least least times.
    int Heard(const QString& signal, int least = 0) {
        WaitFor(
            [&] {
                ReadWatcher();
                return signals_[signal] >= least;
            },
            least ? 5000 : 200);
        return signals_[signal];
    }
    QDBusMessage Ask(const QString& service, const QString& path, const QString& interface,
                     const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        // Asked from a connection of its own and without blocking: the item answers on this thread.
        QDBusPendingCall pending = host_.asyncCall(call);
        WaitFor([&] { return pending.isFinished(); });
        return pending.reply();
    }

    QProcess watcher_;
    std::vector<QString> items_;
    std::map<QString, int> signals_;
    QDBusConnection host_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
};

// Which messages a click gives by the way the toolkit shows the icon; no bus needed.
TEST(TrayClicks, OnlyAPanelsSingleClickSelectsTheIcon) {
    using quenvary::platform::host::MouseMessagesOf;
    using quenvary::platform::host::ToolkitClick;
    using quenvary::platform::host::TrayPath;
    struct Case {
        ToolkitClick click;
        TrayPath path;
        std::vector<std::uint32_t> messages;
    };
    const std::vector<Case> cases = {
        {ToolkitClick::Trigger, TrayPath::XEmbed, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {ToolkitClick::Trigger, TrayPath::StatusNotifier, {WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}},
        {ToolkitClick::DoubleClick, TrayPath::XEmbed, {WM_LBUTTONDBLCLK}},
        {ToolkitClick::Context, TrayPath::StatusNotifier, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {ToolkitClick::Other, TrayPath::StatusNotifier, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MouseMessagesOf(c.click, c.path), c.messages) << static_cast<int>(c.click);
}

TEST_F(HostTrayOnStatusNotifier, ActivateSelectsTheIconAndTheMenuWorksOverTheBus) {
    HostTray tray;
    std::vector<std::uint32_t> heard;
    NotifyIconData data;
    data.cbSize = NotifyIconData::kSize;
    data.hWnd = tray.CreateNotifyWindow([&](std::uint32_t, std::uint32_t mouse) { heard.push_back(mouse); });
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = WM_MOUSEMOVE;
    data.SetTip("Quenvary - 123 Mb free (24%)");
    QMenu menu;
    QAction* open = menu.addAction("Open Quenvary");
    QAction* exit = menu.addAction("Exit");
    int opened = 0, exited = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++opened; });
    QObject::connect(exit, &QAction::triggered, [&] { ++exited; });
    tray.SetContextMenu(data.hWnd, &menu);
    ASSERT_TRUE(tray.Shell_NotifyIcon(NIM_ADD, data));
    const QString item = RegisteredItem();
    ASSERT_FALSE(item.isEmpty()) << "the icon never registered with the watcher";
    const QString service = item.section('/', 0, 0);

    // A left click on the panel: the item's Activate, heard as the click and the icon's selection.
    const QDBusMessage activated = Ask(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                       "Activate", {QVariant(10), QVariant(20)});
    ASSERT_EQ(activated.type(), QDBusMessage::ReplyMessage) << activated.errorMessage().toStdString();
    ASSERT_TRUE(WaitFor([&] { return heard.size() >= 3; }));
    EXPECT_THAT(heard, ElementsAre(WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT));

    // The panel draws the menu the item exports and sends the click of an entry back.
    const QDBusMessage menuPath = Ask(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                      "Get", {QString("org.kde.StatusNotifierItem"), QString("Menu")});
    ASSERT_EQ(menuPath.type(), QDBusMessage::ReplyMessage) << menuPath.errorMessage().toStdString();
    const QString path =
        menuPath.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    const auto entries = MenuEntries(Ask(service, path, "com.canonical.dbusmenu", "GetGroupProperties",
                                         {QVariant::fromValue(FirstIds()), QStringList{"label"}}));
    ASSERT_TRUE(entries.count("Open Quenvary") && entries.count("Exit"));
    for (const char* label : {"Open Quenvary", "Exit"})
        Ask(service, path, "com.canonical.dbusmenu", "Event",
            {entries.at(label), QString("clicked"), QVariant::fromValue(QDBusVariant(0)), QVariant(0u)});
    EXPECT_TRUE(WaitFor([&] { return opened == 1 && exited == 1; }));
}

} // namespace

namespace {

TEST_F(HostTrayOnStatusNotifier, ThePanelGetsEverySizeOfThePictureOnceAsDrawn) {
    HostTray tray;
    NotifyIconData data;
    data.cbSize = NotifyIconData::kSize;
    data.hWnd = tray.CreateNotifyWindow([](std::uint32_t, std::uint32_t) {});
    data.uID = 1;
    data.uFlags = NIF_ICON;
    const std::vector<int> sizes = {16, 22, 24, 32, 44, 48, 64};
    const auto pictures = [&](QRgb colour) {
        std::vector<QImage> all;
        for (int size : sizes)
            all.push_back(Framed(size, colour));
        return all;
    };
    data.hIcon = tray.CreateIcon(pictures(qRgb(255, 255, 255)));
    ASSERT_TRUE(tray.Shell_NotifyIcon(NIM_ADD, data));
    const QString item = RegisteredItem();
    ASSERT_FALSE(item.isEmpty()) << "the icon never registered with the watcher";
    const QString service = item.section('/', 0, 0);
    const auto read = [&] {
        return PixmapsOf(Ask(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                             {QString("org.kde.StatusNotifierItem"), QString("IconPixmap")}));
    };

    // A new picture goes to the panel the same way: each size once, pixel for pixel as handed.
    for (const QRgb colour : {qRgb(255, 255, 255), qRgb(255, 128, 0)}) {
        SCOPED_TRACE(qRed(colour) + qGreen(colour));
        if (colour != qRgb(255, 255, 255)) {
            tray.DestroyIcon(data.hIcon);
            data.hIcon = tray.CreateIcon(pictures(colour));
            ASSERT_TRUE(tray.Shell_NotifyIcon(NIM_MODIFY, data));
            QCoreApplication::processEvents();
        }
        const Pixmaps offered = read();
        std::map<int, int> once;
        for (int size : sizes)
            once[size] = 1;
        EXPECT_EQ(offered.listed, once);
        for (int size : sizes) {
            if (offered.bySize.count(size)) {
                EXPECT_EQ(offered.bySize.at(size), Framed(size, colour)) << size;
            }
        }
    }
    tray.DestroyIcon(data.hIcon);
}

} // namespace

namespace {

// The item's ToolTip as the panel reads it: its title, where the tip's text goes.
QString TipTitleOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QDBusArgument tip =
        reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString iconName, title, text;
    tip.beginStructure();
    tip >> iconName;
    tip.beginArray();
    while (!tip.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        tip.beginStructure();
        tip >> width >> height >> bytes;
        tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    return title;
}

// The text icon's window: an icon with a tip and the tray menu, whose right click opens the menu
// at the pointer unless the desktop has opened it already, as the program's window does.
struct TextIcon {
    explicit TextIcon(HostTray& tray) : tray(tray) {
        data.cbSize = NotifyIconData::kSize;
        data.hWnd = tray.CreateNotifyWindow([this](std::uint32_t, std::uint32_t mouse) {
            heard.push_back(mouse);
            if (mouse == WM_RBUTTONUP && !menu.isVisible())
                menu.popup(QCursor::pos());
        });
        data.uID = 1;
        data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON;
        data.uCallbackMessage = WM_MOUSEMOVE;
        data.SetTip("Quenvary - 123 Mb free (24%)");
        menu.addAction("Open Quenvary");
        menu.addSeparator();
        menu.addAction("Exit");
        tray.SetContextMenu(data.hWnd, &menu);
    }
    // Shows or changes the icon with a picture of the colour at 16 and 32 pixels.
    bool Picture(QRgb colour, std::uint32_t message = NIM_MODIFY) {
        data.hIcon = tray.CreateIcon(std::vector<QImage>{Framed(16, colour), Framed(32, colour)});
        const bool done = tray.Shell_NotifyIcon(message, data);
        tray.DestroyIcon(data.hIcon);
        return done;
    }
    HostTray& tray;
    NotifyIconData data;
    QMenu menu;
    std::vector<std::uint32_t> heard;
};

TEST_F(HostTrayOnStatusNotifier, ContextMenuOpensTheMenuWhereThePanelSaysOnThatScreen) {
    HostTray tray;
    TextIcon icon(tray);
    ASSERT_TRUE(icon.Picture(qRgb(255, 255, 255), NIM_ADD));
    const QString service = RegisteredItem().section('/', 0, 0);
    ASSERT_FALSE(service.isEmpty()) << "the icon never registered with the watcher";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Two places with room for the menu, and the screen's last pixel, where the menu opens above
    // and left of the point and stays on the screen.
    for (const QPoint at : {QPoint(100, 120), QPoint(screen.width() / 2 + 17, screen.height() / 3)}) {
        SCOPED_TRACE(at.x());
        icon.heard.clear();
        const QDBusMessage asked = Ask(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                       "ContextMenu", {QVariant(at.x()), QVariant(at.y())});
        ASSERT_EQ(asked.type(), QDBusMessage::ReplyMessage) << asked.errorMessage().toStdString();
        ASSERT_TRUE(WaitFor([&] { return icon.menu.isVisible() && icon.heard.size() >= 2; }));
        EXPECT_EQ(icon.menu.geometry().topLeft(), at);
        EXPECT_THAT(icon.heard, ElementsAre(WM_RBUTTONDOWN, WM_RBUTTONUP));
        icon.menu.hide();
    }
    Ask(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
        {QVariant(screen.right()), QVariant(screen.bottom())});
    ASSERT_TRUE(WaitFor([&] { return icon.menu.isVisible(); }));
    EXPECT_EQ(icon.menu.geometry().bottomRight(), screen.bottomRight());
    icon.menu.hide();
}

TEST_F(HostTrayOnStatusNotifier, ThePanelReadsTheItemAndHearsOnlyChangedPicturesAndTips) {
    HostTray tray;
    TextIcon icon(tray);
    ASSERT_TRUE(icon.Picture(qRgb(255, 255, 255), NIM_ADD));
    const QString service = RegisteredItem().section('/', 0, 0);
    ASSERT_FALSE(service.isEmpty()) << "the icon never registered with the watcher";
    const auto property = [&](const char* name) {
        return Ask(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                   {QString("org.kde.StatusNotifierItem"), QString(name)});
    };
    const auto value = [&](const char* name) {
        const QDBusMessage reply = property(name);
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments().first().value<QDBusVariant>().variant();
    };
    EXPECT_EQ(value("Category").toString(), "ApplicationStatus");
    EXPECT_EQ(value("Status").toString(), "Active");
    EXPECT_EQ(value("ItemIsMenu"), QVariant(false));
    EXPECT_EQ(TipTitleOf(property("ToolTip")), "Quenvary - 123 Mb free (24%)");
    const int picturesBefore = tray.picturesHanded();
    const int newIcons = Heard("NewIcon");

    // The text icon's frames repeat the picture: the panel hears nothing of them. The tip's change
    // is heard after them, so by then any NewIcon would have been heard too.
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_TRUE(icon.Picture(qRgb(255, 255, 255)));
    icon.data.uFlags = NIF_TIP;
    icon.data.SetTip("Quenvary - 99 Mb free (19%)");
    ASSERT_TRUE(tray.Shell_NotifyIcon(NIM_MODIFY, icon.data));
    EXPECT_GE(Heard("NewToolTip", 1), 1);
    EXPECT_EQ(TipTitleOf(property("ToolTip")), "Quenvary - 99 Mb free (19%)");
    EXPECT_EQ(Heard("NewIcon"), newIcons);
    EXPECT_EQ(tray.picturesHanded(), picturesBefore);

    // A new picture is one NewIcon, and the panel reads it.
    icon.data.uFlags = NIF_ICON;
    ASSERT_TRUE(icon.Picture(qRgb(255, 0, 0)));
    EXPECT_EQ(Heard("NewIcon", newIcons + 1), newIcons + 1);
    EXPECT_EQ(tray.picturesHanded(), picturesBefore + 1);
    const Pixmaps offered = PixmapsOf(property("IconPixmap"));
    ASSERT_TRUE(offered.bySize.count(32));
    EXPECT_EQ(offered.bySize.at(32), Framed(32, qRgb(255, 0, 0)));
}

TEST_F(HostTrayOnStatusNotifier, TheItemRegistersAgainWithAWatcherThatStartsAnew) {
    HostTray tray;
    TextIcon icon(tray);
    ASSERT_TRUE(icon.Picture(qRgb(255, 255, 255), NIM_ADD));
    const QString item = RegisteredItem();
    ASSERT_FALSE(item.isEmpty()) << "the icon never registered with the watcher";
    // The panel restarts: its watcher goes and a new one takes the name.
    watcher_.kill();
    watcher_.waitForFinished();
    ASSERT_TRUE(StartWatcher());
    EXPECT_EQ(RegisteredItem(items_.size()), item);
}

TEST_F(HostTrayOnStatusNotifier, ThePanelDrawsTheMenuAsItStandsAndHearsItChange) {
    HostTray tray;
    TextIcon icon(tray);
    icon.menu.actions().constLast()->setEnabled(false);
    ASSERT_TRUE(icon.Picture(qRgb(255, 255, 255), NIM_ADD));
    const QString service = RegisteredItem().section('/', 0, 0);
    ASSERT_FALSE(service.isEmpty()) << "the icon never registered with the watcher";
    const QDBusMessage menuPath = Ask(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                      "Get", {QString("org.kde.StatusNotifierItem"), QString("Menu")});
    ASSERT_EQ(menuPath.type(), QDBusMessage::ReplyMessage) << menuPath.errorMessage().toStdString();
    const QString path =
        menuPath.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    // The entries under the root as the panel lays them out: label, type, and whether enabled.
    const auto layout = [&] {
        const QDBusMessage reply =
            Ask(service, path, "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList()});
        QStringList entries;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return entries;
        const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
        int id = 0;
        QVariantMap properties;
        root.beginStructure();
        root >> id >> properties;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant child;
            root >> child;
            const QDBusArgument entry = child.variant().value<QDBusArgument>();
            entry.beginStructure();
            entry >> id >> properties;
            entry.endStructure();
            entries << properties.value("label").toString() + "|" + properties.value("type").toString() +
                           "|" + (properties.value("enabled", true).toBool() ? "on" : "off");
        }
        root.endArray();
        root.endStructure();
        return entries;
    };
    EXPECT_EQ(layout(), QStringList({"Open Quenvary||on", "|separator|on", "Exit||off"}));
    const int updates = Heard("LayoutUpdated");
    icon.menu.addAction("Clean Clipboard");
    EXPECT_GT(Heard("LayoutUpdated", updates + 1), updates);
    EXPECT_EQ(layout(),
              QStringList({"Open Quenvary||on", "|separator|on", "Exit||off", "Clean Clipboard||on"}));
}

} // namespace
