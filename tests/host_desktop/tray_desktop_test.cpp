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
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QVariantMap>
#include <QWidgetAction>
#include <QWindow>

#include <memory>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::StatusNotifierHost;

// Paints a plain black square and returns it as PNG data in base64 text, so it can travel as a
// string value in the argument map. The buffer writes straight into `bytes`, which is declared
// first and so outlives it.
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

// `extra` is taken by value, so the caller's map is left alone. The three common keys are inserted
// last and replace any of the same name in `extra`.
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
    // The checkbox's id, 1028, is the one the click test expects back, so a change here must be
    // made there too.
    submenu.insert(QStringLiteral("items"),
        QVariantList{item("checkbox", 1028, QStringLiteral("Rule"), {{QStringLiteral("checked"), true}}),
            item("action", 1029, QStringLiteral("Global"))});
    // Five entries, counting the separator, which has neither id nor label. The panel test counts
    // on this number and on the order of the first two.
    return {item("checkbox", 1024, QStringLiteral("System proxy"), {{QStringLiteral("checked"), true}}),
        item("action", 1025, QStringLiteral("Traffic"), {{QStringLiteral("detail"), QStringLiteral("1.2 MB/s")}}),
        QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}}, submenu,
        item("action", 1026, QStringLiteral("Unavailable"), {{QStringLiteral("enabled"), false}})};
}

QVariantMap showArguments(const QString &longLabel)
{
    // The title has two lines on purpose: the panel test expects them after the tooltip text, as
    // "Tovrin VPN", "1 KB/s" and "2 KB/s" on three lines.
    return {{QStringLiteral("icon"),
                QVariantMap{{QStringLiteral("isTemplate"), true},
                    {QStringLiteral("reps"), QVariantList{QVariantMap{{QStringLiteral("bytes"), iconBytes()}}}}}},
        {QStringLiteral("toolTip"), QStringLiteral("Tovrin VPN")},
        {QStringLiteral("title"), QStringLiteral("1 KB/s\n2 KB/s")}, {QStringLiteral("menu"), menuItems(longLabel)}};
}

// Looks at the direct children only and returns the first match, or null. The pointer leads into
// `node`, so it is good only while that layout is kept unchanged. A row with detail has to be
// asked for by its whole label, tab included, as in "Mode\tRule".
const StatusNotifierHost::MenuNode *childLabelled(const StatusNotifierHost::MenuNode &node, const QString &label)
{
    for (const auto &child : node.children) {
        if (child.properties.value(QStringLiteral("label")).toString() == label) {
            return &child;
        }
    }
    return nullptr;
}

// Moves the real pointer (the X server's) to the middle of `widget` in a few
// steps, as a hand would, letting the menus take each move.
// The widget's window must be on the screen already: moves that come before
// it are the root window's.
void pointTo(const QWidget *widget)
{
    const QPoint to = widget->mapToGlobal(widget->rect().center());
    QPoint from = QCursor::pos();
    // With a row 24 high the start is taken 24 below the target, and the six steps then land 20,
    // 16, 12, 8, 4 and 0 below it, so there is real movement that ends on the target.
    if (from == to) {
        // A pointer that does not move tells no window anything.
        from = to + QPoint(0, widget->height());
    }
    constexpr int steps = 6;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on `to`, whatever was
        // rounded on the way. For a move of 100 pixels the steps fall at 17, 33, 50, 67, 83 and
        // 100.
        QCursor::setPos(from + (to - from) * i / steps);
        ChannelPeer::settle();
    }
}

// Shown and mapped: the X server delivers the pointer's moves to it.
bool onScreen(const QWidget *menu)
{
    // A widget has no window handle until its native window is made, so the null test must come
    // before isExposed(). Visible alone is not enough for pointTo(), since isVisible() turns true
    // before the X server has mapped the window.
    return menu->isVisible() && menu->windowHandle() != nullptr && menu->windowHandle()->isExposed();
}

// The submenu a row opens.
TrayMenu *submenuOf(const TrayMenu *menu, const QString &label)
{
    for (QAction *action : menu->actions()) {
        auto *widget = qobject_cast<QWidgetAction *>(action);
        // The cast is unchecked and relies on each widget action that has a menu holding a
        // TrayMenuItemView. The tests before it keep separators and plain rows away from it. Only
        // this menu's own actions are searched, so the "Auto" checkbox inside "GLOBAL" is not
        // mistaken for the "Auto" group.
        if (widget != nullptr && action->menu() != nullptr
            && static_cast<TrayMenuItemView *>(widget->defaultWidget())->content().label == label) {
            return qobject_cast<TrayMenu *>(action->menu());
        }
    }
    return nullptr;
}

// Finds the first row of this one menu with the label, or null. "Tokyo 01" is in both submenus, so
// the menu passed in decides which one is meant. The tests hand the result straight to pointTo(),
// which dereferences it, so the label has to exist there.
TrayMenuItemView *rowLabelled(const TrayMenu *menu, const QString &label)
{
    for (TrayMenuItemView *row : menu->rows()) {
        if (row->content().label == label) {
            return row;
        }
    }
    return nullptr;
}

// The rows the menu draws highlighted, as the screen shows them: the
// highlight fills the row's top edge just inside its rounded corner, where
// no checkmark or text is drawn.
QStringList litOnScreen(const TrayMenu *menu)
{
    QStringList lit;
    // For a hidden menu the same area of the screen would show whatever lies beneath, so it counts
    // as having no lit rows.
    if (!menu->isVisible()) {
        return lit;
    }
    const QRect area(menu->mapToGlobal(QPoint(0, 0)), menu->size());
    // Read from the screen, not with menu->grab(), which would paint the widget afresh and so hide
    // a row whose old highlight was never repainted. Window 0 stands for the whole screen, hence
    // the global coordinates.
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    const TrayMenuItemView::Metrics &metrics = TrayMenuItemView::Metrics::current();
    for (const TrayMenuItemView *row : menu->rows()) {
        // The point is in the menu's coordinates, which are also the image's, because the grab
        // starts at the menu's corner; this presumes a screen without scaling. An inset of 4 and a
        // radius of 5, for example, would sample x = 11, y = 2 within the row.
        const QPoint at = row->mapTo(menu, QPoint(qRound(metrics.highlightInset + metrics.cornerRadius) + 2, 2));
        const QColor highlight = row->palette().color(QPalette::Highlight);
        // The colours must be equal to the bit, so the highlight has to be a flat fill of the
        // palette's colour. A row whose point falls outside the image is passed over as not lit.
        if (shot.valid(at) && QColor(shot.pixel(at)).rgb() == highlight.rgb()) {
            lit.append(row->content().label);
        }
    }
    return lit;
}

// Asks the rows for their own state where litOnScreen() looks at pixels. It also works on a closed
// menu, which is how the test below checks that a submenu kept no highlight after closing.
QStringList highlighted(const TrayMenu *menu)
{
    QStringList lit;
    for (const TrayMenuItemView *row : menu->rows()) {
        if (row->highlighted()) {
            lit.append(row->content().label);
        }
    }
    return lit;
}

// The menu of a running proxy in global mode as the application sends it:
// its two groups ("GLOBAL" and "Auto") each a submenu of proxies.
QVariantList runningMenu(const QStringList &texts)
{
    // `texts` must hold ten entries: 0 to 8 label the translated rows in the order used below, and
    // 9 is the detail of "Osaka 02". QStringList::at() does not allow an index past the end. The
    // group and proxy names stay the same in both languages, so the tests can look rows up by
    // them.
    const auto separator = QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}};
    const auto delay = [](const QString &text) { return QVariantMap{{QStringLiteral("detail"), text}}; };
    QVariantMap global = item("submenu", 1030, QStringLiteral("GLOBAL"), delay(QStringLiteral("85")));
    global.insert(QStringLiteral("items"),
        QVariantList{item("checkbox", 1031, QStringLiteral("Tokyo 01"), delay(QStringLiteral("120"))),
            item("checkbox", 1032, QStringLiteral("Auto"),
                {{QStringLiteral("checked"), true}, {QStringLiteral("detail"), QStringLiteral("85")}}),
            item("checkbox", 1033, QStringLiteral("DIRECT"))});
    QVariantMap automatic = item("submenu", 1034, QStringLiteral("Auto"), delay(QStringLiteral("85")));
    automatic.insert(QStringLiteral("items"),
        QVariantList{item("checkbox", 1035, QStringLiteral("Tokyo 01"),
                         {{QStringLiteral("checked"), true}, {QStringLiteral("detail"), QStringLiteral("85")}}),
            item("checkbox", 1036, QStringLiteral("Osaka 02"), delay(texts.at(9)))});
    return {item("action", 1024, texts.at(0)), item("checkbox", 1025, texts.at(1)), item("checkbox", 1026, texts.at(2)),
        separator, item("checkbox", 1027, texts.at(3)),
        item("checkbox", 1028, texts.at(4), {{QStringLiteral("checked"), true}}), item("checkbox", 1029, texts.at(5)),
        separator, global, automatic, item("action", 1037, texts.at(6)), separator,
        item("checkbox", 1038, texts.at(7), {{QStringLiteral("checked"), true}}), separator,
        item("action", 1039, texts.at(8))};
}

// The tray against a stand-in tray host on the private session bus.
class TrayDesktop : public ::testing::Test {
protected:
    // Called by each test and not from SetUp(), because the tray host has to be present, or known
    // to be absent, before the plugin is registered. The log sink and the listener are in place
    // first, so nothing logged or sent during registration is missed.
    void start()
    {
        setHostLogSink([this](const QString &line) { logged.append(line); });
        app.listen(QStringLiteral("tray"));
        TrayPlugin::registerWith(registry.registrarFor(QStringLiteral("TrayPlugin")));
    }
    // The sink's lambda holds `this`. A destructor's body runs before the members are destroyed,
    // so the sink is gone before `logged` is.
    ~TrayDesktop() override { setHostLogSink(nullptr); }

    // A call that gets no reply becomes an error with the code "?", so it fails the comparison in
    // the test instead of reading an empty optional.
    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        return app.call(QStringLiteral("tray"), method, arguments).value_or(MethodResult::error(QStringLiteral("?")));
    }
    [[nodiscard]] QList<MethodCall> events() const { return app.calls(QStringLiteral("tray")); }

    // Must stay the first member: `app` and `registry` are built from its two sides, and members
    // are destroyed in reverse, so the link outlasts them both.
    MessengerLink link;
    ChannelPeer app{link.applicationSide()};
    PluginRegistry registry{link.hostSide(), nullptr};
    QStringList logged;
};

// Follows one menu through its whole round: shown by the application, read as the panel sees it,
// clicked, and then asked for by activating the icon.
TEST_F(TrayDesktop, TheIconAndItsMenuReachThePanel)
{
    StatusNotifierHost host;
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    ASSERT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(true));
    // The item registers over the session bus, so it can appear some time after "show" has been
    // answered.
    ASSERT_TRUE(ChannelPeer::waitUntil([&host] { return !host.items().isEmpty(); }));
    const QString icon = host.items().constFirst();

    const auto [title, text] = host.toolTip(icon);
    // Title and text are compared joined, so the test does not depend on how the tooltip is
    // divided between the two fields.
    EXPECT_EQ(title + text, QStringLiteral("Tovrin VPN\n1 KB/s\n2 KB/s"));

    const StatusNotifierHost::MenuNode root = host.menuLayout(icon);
    QStringList labels;
    for (const auto &child : root.children) {
        labels.append(child.properties.value(QStringLiteral("label")).toString());
    }
    // This has to be an ASSERT, since labels.at() below may not go past the end. The separator
    // makes up the fifth entry.
    ASSERT_EQ(labels.size(), 5) << labels.join(u'|').toStdString();
    EXPECT_EQ(labels.at(0), QStringLiteral("System proxy"));
    EXPECT_TRUE(labels.at(1).startsWith(QStringLiteral("Traffic\t1.2 MB/s"))) << labels.at(1).toStdString();
    const auto *checked = childLabelled(root, QStringLiteral("System proxy"));
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    const auto *disabled = childLabelled(root, QStringLiteral("Unavailable"));
    ASSERT_NE(disabled, nullptr);
    // Compared with QVariant(false) and not read with toBool(): a property that is not there would
    // also read as false, although in the menu protocol a missing "enabled" means enabled.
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
    // The first event may arrive while the second click is still on its way, so a further event
    // gets 300 ms to show up. Running out of time is the expected outcome, and the result is
    // therefore ignored.
    ChannelPeer::waitUntil([this] { return events().size() > 1; }, 300);
    EXPECT_EQ(events(),
        (QList<MethodCall>{
            {QStringLiteral("onMenuItemSelected"), QVariantMap{{QStringLiteral("id"), qlonglong(1028)}}}}));

    // "Activate" (a left click) asks the application, which opens the menu.
    app.clear();
    host.callItem(icon, QStringLiteral("Activate"), {0, 0});
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !events().isEmpty(); }));
    EXPECT_EQ(events().constFirst().method, QStringLiteral("onMenuRequested"));
    // The click alone only raises the event; the menu appears after this call, the application's
    // part of the exchange.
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

// The host is held by a unique_ptr so that the test can take it off the bus and put a new one
// there while the plugin stays registered.
TEST_F(TrayDesktop, ThePanelsTrayGoingTakesTheIconAndTellsTheApplicationAsItsComingDoes)
{
    auto host = std::make_unique<StatusNotifierHost>();
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    ASSERT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(true));
    // Checked here so that the null found after the host has gone shows a change and not an icon
    // that never existed.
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
    // With no tray the reply is success(false), not an error: the request was understood, but
    // nothing is shown.
    EXPECT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(false));
    EXPECT_TRUE(logged.contains(QStringLiteral("the system tray went away: the tray stays hidden")));

    // Without clearing, the list compared below would still hold the event for the tray's going.
    app.clear();
    host = std::make_unique<StatusNotifierHost>();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !events().isEmpty(); }));
    EXPECT_EQ(events(), QList<MethodCall>{availability(true)});
    // The application sends "show" again after the tray is back, and only then does the test wait
    // for an item on the new host.
    EXPECT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(true));
    EXPECT_TRUE(ChannelPeer::waitUntil([&host] { return !host->items().isEmpty(); }));
}

TEST_F(TrayDesktop, WithoutATrayHostShowRepliesFalseAndLogsOnce)
{
    // An earlier test's host may still be on its way off the bus, so its absence is waited for and
    // not assumed.
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    EXPECT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(false));
    EXPECT_EQ(call(QStringLiteral("show"), showArguments(QStringLiteral("Mode"))), MethodResult::success(false));
    // The whole log is compared, so a second line from the second "show" would fail the test.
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
        // Each turn sends the menu again with another long label. Apart from the menu becoming
        // visible nothing about its look is asserted; the saved picture is there for a person to
        // judge.
        ASSERT_EQ(call(QStringLiteral("show"), showArguments(row.label)), MethodResult::success(true));
        TrayMenu *menu = TrayPlugin::lastRegistered()->menu();
        menu->popup(QPoint(20, 20));
        ASSERT_TRUE(ChannelPeer::waitUntil([menu] { return menu->isVisible(); }));
        ChannelPeer::settle();
        const QImage shot = menu->grab().toImage();
        // The locale is part of the name, so the second picture does not replace the first.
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
    // Leaves no room for a submenu on the right. On an area 1920 wide, right() is 1919, and a menu
    // 240 wide starts at 1679 and covers 1679 to 1918.
    menu->popup(QPoint(area.right() - menu->sizeHint().width(), area.top() + 20));
    ASSERT_TRUE(ChannelPeer::waitUntil([menu] { return onScreen(menu); }));
    TrayMenuItemView *row = nullptr;
    for (TrayMenuItemView *view : menu->rows()) {
        if (view->content().hasSubmenu) {
            row = view;
        }
    }
    ASSERT_NE(row, nullptr);
    pointTo(row);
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
    // QRect::right() is the last column inside the rectangle, so one more is the first column
    // outside. A submenu 200 wide at x = 1479 has right() = 1678 and just touches a menu that
    // starts at 1679.
    EXPECT_EQ(submenuRect.right() + 1, menuRect.left());
    // The row's corner is turned into screen coordinates first, because the geometry of a popup
    // window is already given in them.
    EXPECT_EQ(submenuRect.top(), row->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_TRUE(area.contains(submenuRect));
    const QRect both = menuRect.united(submenuRect);
    const QImage shot
        = QGuiApplication::primaryScreen()->grabWindow(0, both.x(), both.y(), both.width(), both.height()).toImage();
    test::saveScreenshot(QStringLiteral("tray/menu-submenu.en"), shot);
    menu->closeAll();
}

// From one group's submenu to the next with the real pointer: the row the
// pointer leaves loses its highlight when the next row takes it, and the
// first submenu closes, so one row a menu is lit.
TEST_F(TrayDesktop, MovingFromOneSubmenuToAnotherLeavesOneHighlightedRow)
{
    StatusNotifierHost host;
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    start();
    // The order of the texts is the one runningMenu() reads by index.
    const struct {
        const char *locale;
        QStringList texts;
    } locales[] = {
        {"en",
            {QStringLiteral("Show"), QStringLiteral("Stop"), QStringLiteral("Speed statistics"), QStringLiteral("Rule"),
                QStringLiteral("Global"), QStringLiteral("Direct"), QStringLiteral("Test all delays"),
                QStringLiteral("Auto launch"), QStringLiteral("Exit"), QStringLiteral("Timeout")}},
        {"zh_CN",
            {QStringLiteral("显示"), QStringLiteral("暂停"), QStringLiteral("网速统计"), QStringLiteral("规则"),
                QStringLiteral("全局"), QStringLiteral("直连"), QStringLiteral("测试全部延迟"),
                QStringLiteral("自启动"), QStringLiteral("退出"), QStringLiteral("超时")}},
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto &language : locales) {
        SCOPED_TRACE(language.locale);
        QVariantMap arguments = showArguments(QStringLiteral("Mode"));
        arguments.insert(QStringLiteral("menu"), runningMenu(language.texts));
        ASSERT_EQ(call(QStringLiteral("show"), arguments), MethodResult::success(true));
        TrayMenu *menu = TrayPlugin::lastRegistered()->menu();
        // The pointer is parked in the corner, outside the popup that opens 40 pixels further in,
        // so no row starts out under it.
        QCursor::setPos(area.topLeft());
        menu->popup(area.topLeft() + QPoint(40, 40));
        ASSERT_TRUE(ChannelPeer::waitUntil([menu] { return onScreen(menu); }));
        TrayMenu *global = submenuOf(menu, QStringLiteral("GLOBAL"));
        TrayMenu *automatic = submenuOf(menu, QStringLiteral("Auto"));
        ASSERT_NE(global, nullptr);
        ASSERT_NE(automatic, nullptr);

        // Into "GLOBAL" and across onto its first proxy (the pointer keeps
        // to the row's height, so no other row of the menu lies on its way).
        pointTo(rowLabelled(menu, QStringLiteral("GLOBAL")));
        // Waits for the submenu to be on the screen and not merely visible, since pointTo() moves
        // into it next. On failure the rows lit at that moment are printed.
        ASSERT_TRUE(ChannelPeer::waitUntil([global] { return onScreen(global); }))
            << highlighted(menu).join(u'|').toStdString();
        pointTo(rowLabelled(global, QStringLiteral("Tokyo 01")));
        ASSERT_TRUE(ChannelPeer::waitUntil(
            [global] { return highlighted(global) == QStringList{QStringLiteral("Tokyo 01")}; }));
        // The parent row has to stay lit while the pointer is in its submenu, as it marks the path
        // to the open one.
        EXPECT_EQ(highlighted(menu), QStringList{QStringLiteral("GLOBAL")});

        // Back to the menu, onto "Auto", and across into its submenu.
        pointTo(rowLabelled(menu, QStringLiteral("Auto")));
        // Both halves are needed: the new submenu open and the old one closed. Waiting for the
        // first alone could go on while the two are still up together.
        ASSERT_TRUE(ChannelPeer::waitUntil([global, automatic] { return onScreen(automatic) && !global->isVisible(); }))
            << highlighted(menu).join(u'|').toStdString();
        pointTo(rowLabelled(automatic, QStringLiteral("Tokyo 01")));
        ASSERT_TRUE(ChannelPeer::waitUntil(
            [automatic] { return highlighted(automatic) == QStringList{QStringLiteral("Tokyo 01")}; }));
        EXPECT_EQ(highlighted(menu), QStringList{QStringLiteral("Auto")});
        EXPECT_EQ(highlighted(global), QStringList());

        // As drawn: one lit row in the menu, one in the open submenu.
        EXPECT_TRUE(ChannelPeer::waitUntil([menu, automatic] {
            return litOnScreen(menu) == QStringList{QStringLiteral("Auto")}
            && litOnScreen(automatic) == QStringList{QStringLiteral("Tokyo 01")};
        })) << litOnScreen(menu).join(u'|').toStdString()
            << " / " << litOnScreen(automatic).join(u'|').toStdString();
        const QRect both = menu->geometry().united(automatic->geometry());
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, both.x(), both.y(), both.width(), both.height())
                                .toImage();
        test::saveScreenshot(
            QStringLiteral("tray/menu-between-submenus.%1").arg(QString::fromLatin1(language.locale)), shot);
        menu->closeAll();
        // The next language starts only when both windows are gone, so neither can lie under the
        // pointer or in the next grab.
        ASSERT_TRUE(
            ChannelPeer::waitUntil([menu, automatic] { return !menu->isVisible() && !automatic->isVisible(); }));
    }
}

} // namespace
} // namespace tovrin
