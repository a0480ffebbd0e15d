#include "channel/binary_messenger.h"
#include "host/host_log.h"
#include "host/plugin_registry.h"
#include "host/tray/tray_menu_item_view.h"
#include "host/tray/tray_plugin.h"
#include "support/channel_peer.h"
#include "support/screenshot.h"
#include "support/status_notifier_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QScreen>
#include <QVariantMap>

#include <memory>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::StatusNotifierHost;

QString iconBytes()
{
    QImage image(36, 36, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QVariantMap item(const char *type, qlonglong id, const QString &label, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("type"), QString::fromLatin1(type));
    extra.insert(QStringLiteral("id"), id);
    extra.insert(QStringLiteral("label"), label);
    return extra;
}

// The menu as the application sends it: a checked row, a row with detail, a
// submenu (a checkbox and an action in it) and a disabled row.
QVariantList menuItems(const QString &longLabel)
{
    QVariantMap submenu = item("submenu", 1027, longLabel, {{QStringLiteral("detail"), QStringLiteral("Rule")}});
    submenu.insert(QStringLiteral("items"),
        QVariantList{item("checkbox", 1028, QStringLiteral("Rule"), {{QStringLiteral("checked"), true}}),
            item("action", 1029, QStringLiteral("Global"))});
    return {item("checkbox", 1024, QStringLiteral("System proxy"), {{QStringLiteral("checked"), true}}),
        item("action", 1025, QStringLiteral("Traffic"), {{QStringLiteral("detail"), QStringLiteral("1.2 MB/s")}}),
        QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}}, submenu,
        item("action", 1026, QStringLiteral("Unavailable"), {{QStringLiteral("enabled"), false}})};
}

QVariantMap showArguments(const QString &longLabel)
{
    return {{QStringLiteral("icon"),
                QVariantMap{{QStringLiteral("isTemplate"), true},
                    {QStringLiteral("reps"), QVariantList{QVariantMap{{QStringLiteral("bytes"), iconBytes()}}}}}},
        {QStringLiteral("toolTip"), QStringLiteral("Tovrin VPN")},
        {QStringLiteral("title"), QStringLiteral("1 KB/s\n2 KB/s")}, {QStringLiteral("menu"), menuItems(longLabel)}};
}

const StatusNotifierHost::MenuNode *childLabelled(const StatusNotifierHost::MenuNode &node, const QString &label)
{
    for (const auto &child : node.children) {
        if (child.properties.value(QStringLiteral("label")).toString() == label) {
            return &child;
        }
    }
    return nullptr;
}

// The tray against a stand-in tray host on the private session bus.
class TrayDesktop : public ::testing::Test {
protected:
    void start()
    {
        setHostLogSink([this](const QString &line) { logged.append(line); });
        app.listen(QStringLiteral("tray"));
        TrayPlugin::registerWith(registry.registrarFor(QStringLiteral("TrayPlugin")));
    }
    ~TrayDesktop() override { setHostLogSink(nullptr); }

    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        return app.call(QStringLiteral("tray"), method, arguments).value_or(MethodResult::error(QStringLiteral("?")));
    }
    [[nodiscard]] QList<MethodCall> events() const { return app.calls(QStringLiteral("tray")); }

    MessengerLink link;
    ChannelPeer app{link.applicationSide()};
    PluginRegistry registry{link.hostSide(), nullptr};
    QStringList logged;
};

TEST_F(TrayDesktop, TheIconAndItsMenuReachThePanel)
{
    StatusNotifierHost host;
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    ASSERT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(true));
    ASSERT_TRUE(ChannelPeer::waitUntil([&host] { return !host.items().isEmpty(); }));
    const QString icon = host.items().constFirst();

    const auto [title, text] = host.toolTip(icon);
    EXPECT_EQ(title + text, QStringLiteral("Tovrin VPN\n1 KB/s\n2 KB/s"));

    const StatusNotifierHost::MenuNode root = host.menuLayout(icon);
    QStringList labels;
    for (const auto &child : root.children) {
        labels.append(child.properties.value(QStringLiteral("label")).toString());
    }
    ASSERT_EQ(labels.size(), 5) << labels.join(u'|').toStdString();
    EXPECT_EQ(labels.at(0), QStringLiteral("System proxy"));
    EXPECT_TRUE(labels.at(1).startsWith(QStringLiteral("Traffic\t1.2 MB/s"))) << labels.at(1).toStdString();
    const auto *checked = childLabelled(root, QStringLiteral("System proxy"));
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    const auto *disabled = childLabelled(root, QStringLiteral("Unavailable"));
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->properties.value(QStringLiteral("enabled")), QVariant(false));
    const auto *submenu = childLabelled(root, QStringLiteral("Mode\tRule"));
    ASSERT_NE(submenu, nullptr);
    ASSERT_EQ(submenu->children.size(), 2);
    EXPECT_EQ(submenu->children.at(0).properties.value(QStringLiteral("label")).toString(), QStringLiteral("Rule"));
    EXPECT_EQ(submenu->children.at(1).properties.value(QStringLiteral("label")).toString(), QStringLiteral("Global"));

    // A click on the submenu's checkbox sends its own id; one on the disabled
    // row sends nothing.
    host.menuEvent(icon, submenu->children.at(0).id, QStringLiteral("clicked"));
    host.menuEvent(icon, disabled->id, QStringLiteral("clicked"));
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !events().isEmpty(); }));
    ChannelPeer::waitUntil([this] { return events().size() > 1; }, 300);
    EXPECT_EQ(events(),
        (QList<MethodCall>{
            {QStringLiteral("onMenuItemSelected"), QVariantMap{{QStringLiteral("id"), qlonglong(1028)}}}}));

    // "Activate" (a left click) asks the application, which opens the menu.
    app.clear();
    host.callItem(icon, QStringLiteral("Activate"), {0, 0});
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !events().isEmpty(); }));
    EXPECT_EQ(events().constFirst().method, QStringLiteral("onMenuRequested"));
    EXPECT_EQ(call(QStringLiteral("openMenu")), MethodResult::success(true));
    TrayMenu *menu = TrayPlugin::lastRegistered()->menu();
    ASSERT_TRUE(ChannelPeer::waitUntil([menu] { return menu->isVisible(); }));
    menu->closeAll();

    // "ContextMenu" (a right click the panel leaves to the item) asks too.
    app.clear();
    host.callItem(icon, QStringLiteral("ContextMenu"), {0, 0});
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), (QList<MethodCall>{{QStringLiteral("onMenuRequested"), QVariant()}}));
}

TEST_F(TrayDesktop, ThePanelsTrayGoingTakesTheIconAndTellsTheApplicationAsItsComingDoes)
{
    auto host = std::make_unique<StatusNotifierHost>();
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    ASSERT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(true));
    ASSERT_NE(TrayPlugin::lastRegistered()->statusItem(), nullptr);
    const auto availability = [](bool available) {
        return MethodCall{
            QStringLiteral("onTrayAvailabilityChanged"), QVariantMap{{QStringLiteral("available"), available}}};
    };

    app.clear();
    host.reset();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), QList<MethodCall>{availability(false)});
    EXPECT_EQ(TrayPlugin::lastRegistered()->statusItem(), nullptr);
    EXPECT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(false));
    EXPECT_TRUE(logged.contains(QStringLiteral("the system tray went away: the tray stays hidden")));

    app.clear();
    host = std::make_unique<StatusNotifierHost>();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), QList<MethodCall>{availability(true)});
    EXPECT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(true));
    EXPECT_TRUE(ChannelPeer::waitUntil([&host] { return !host->items().isEmpty(); }));
}

TEST_F(TrayDesktop, WithoutATrayHostShowRepliesFalseAndLogsOnce)
{
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    EXPECT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(false));
    EXPECT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(false));
    EXPECT_EQ(logged, QStringList{QStringLiteral("no system tray: the tray stays hidden")});
}

// The menu as the host draws it, looked at: a checked row, a row with
// detail, a submenu arrow with its label cut by an ellipsis, a disabled row.
TEST_F(TrayDesktop, Screenshot)
{
    StatusNotifierHost host;
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    const struct {
        const char *locale;
        QString label;
    } locales[] = {
        {"en", QStringLiteral("Proxy mode for every connection of this computer and its users")},
        {"zh_CN", QStringLiteral("此计算机及其所有用户的全部连接所使用的代理模式与分流规则")},
    };
    for (const auto &row : locales) {
        ASSERT_EQ(call(QStringLiteral("show"), showArguments(row.label)), MethodResult::success(true));
        TrayMenu *menu = TrayPlugin::lastRegistered()->menu();
        menu->popup(QPoint(20, 20));
        ASSERT_TRUE(ChannelPeer::waitUntil([menu] { return menu->isVisible(); }));
        ChannelPeer::settle();
        const QImage shot = menu->grab().toImage();
        test::saveScreenshot(QStringLiteral("tray/menu.%1").arg(QString::fromLatin1(row.locale)), shot);
        menu->closeAll();
    }
}

// A tray sits at the top right: there the submenu opens on the menu's left,
// beside its row, and never over the menu.
TEST_F(TrayDesktop, TheSubmenuOpensBesideItsRowAtTheScreensRightEdge)
{
    StatusNotifierHost host;
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    ASSERT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Proxy"))), MethodResult::success(true));
    TrayMenu *menu = TrayPlugin::lastRegistered()->menu();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    menu->popup(QPoint(area.right() - menu->sizeHint().width(), area.top() + 20));
    ASSERT_TRUE(ChannelPeer::waitUntil([menu] { return menu->isVisible(); }));
    TrayMenuItemView *row = nullptr;
    for (TrayMenuItemView *view : menu->rows()) {
        if (view->content().hasSubmenu) {
            row = view;
        }
    }
    ASSERT_NE(row, nullptr);
    const QPointF inside(5, 5);
    QEnterEvent enter(inside, row->mapToGlobal(inside), row->mapToGlobal(inside));
    QCoreApplication::sendEvent(row, &enter);
    QMenu *submenu = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->menu() != nullptr) {
            submenu = action->menu();
        }
    }
    ASSERT_NE(submenu, nullptr);
    ASSERT_TRUE(ChannelPeer::waitUntil([submenu] { return submenu->isVisible(); }));
    ChannelPeer::settle();
    const QRect menuRect = menu->geometry();
    const QRect submenuRect = submenu->geometry();
    EXPECT_FALSE(submenuRect.intersects(menuRect));
    EXPECT_EQ(submenuRect.right() + 1, menuRect.left());
    EXPECT_EQ(submenuRect.top(), row->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_TRUE(area.contains(submenuRect));
    const QRect both = menuRect.united(submenuRect);
    const QImage shot
        = QGuiApplication::primaryScreen()->grabWindow(0, both.x(), both.y(), both.width(), both.height()).toImage();
    test::saveScreenshot(QStringLiteral("tray/menu-submenu.en"), shot);
    menu->closeAll();
}

} // namespace
} // namespace tovrin
