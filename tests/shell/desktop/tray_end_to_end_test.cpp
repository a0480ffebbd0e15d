/*
 * Runs the tray from the provider state to a panel's menu and back. The application's tray client
 * sends its menu over an in-process messenger link to the host's plugin, which publishes it on the
 * session bus; the test's panel reads the layout there and sends clicks back the same way, down to
 * the fake core. Each hop needs turns of the event loop, so the tests wait for a condition rather
 * than check at once. Localizations are process-wide, so the fixture loads English before and
 * after each test.
 */
#include "channel/binary_messenger.h"
#include "common/system/system_proxy_queue.h"
#include "core/core_controller.h"
#include "host/plugin_registry.h"
#include "host/tray/tray_menu.h"
#include "host/tray/tray_menu_item_view.h"
#include "host/tray/tray_plugin.h"
#include "l10n/app_localizations.h"
#include "manager/locale_manager.h"
#include "manager/proxy_manager.h"
#include "manager/tray_manager.h"
#include "plugins/tray/platform_app_tray.h"
#include "plugins/tray/tray.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/system_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/core_fake.h"
#include "providers/fakes/global_state_fake.h"
#include "providers/seams/app_tray.h"
#include "providers/seams/global_state.h"
#include "providers/seams/system_proxy_queue.h"
#include "providers/setup.h"
#include "providers/state/proxies.h"
#include "providers/state/tray.h"
#include "support/channel_peer.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/status_notifier_host.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::StatusNotifierHost;

// The first member becomes the selected one, so members must not be empty.
Group shownGroup(const QString &name, const QStringList &members)
{
    Group out;
    out.name = name;
    out.now = members.constFirst();
    out.hidden = false;
    for (const QString &member : members) {
        Proxy proxy;
        proxy.name = member;
        out.all.append(proxy);
    }
    return out;
}

// The labels of the panel's top-level rows; a row with detail reads
// "<label>\t<detail>".
QStringList rowLabels(const StatusNotifierHost::MenuNode &root)
{
    // Separators become "-", so that positions in the list match positions in the menu.
    QStringList labels;
    for (const auto &child : root.children) {
        labels.append(child.properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator")
                ? QStringLiteral("-")
                : child.properties.value(QStringLiteral("label")).toString());
    }
    return labels;
}

/// A desktop whose proxy settings cannot be written.
class RefusingSystemProxy : public SystemProxyFacade {
public:
    // Both directions report failure at once, and lastFailure() gives the same reason whether or
    // not a start was tried.
    QCoro::Task<bool> startProxy(int, QStringList) override { co_return false; }
    QCoro::Task<bool> stopProxy() override { co_return false; }
    [[nodiscard]] std::optional<SystemProxyFailure> lastFailure() const override
    {
        return SystemProxyFailure{SystemProxyFailure::Reason::noDesktopSettings, {}, {}, std::nullopt};
    }
};

/// The row of that label, or null.
const StatusNotifierHost::MenuNode *rowOf(const StatusNotifierHost::MenuNode &root, const QString &label)
{
    // Matches the start of the label, because a row with detail carries it after a tab; the first
    // match wins. The pointer leads into root, so root has to be kept as long as the row is used.
    for (const auto &child : root.children) {
        if (child.properties.value(QStringLiteral("label")).toString().startsWith(label)) {
            return &child;
        }
    }
    return nullptr;
}

// The whole tray: the application's client, menu and manager over the real
// action of the connection toggle, and the host's tray plugin drawing it on
// a stand-in panel over a private session bus.
class TrayEndToEnd : public ::testing::Test {
protected:
    // Everything below the tray is a fake or an override, so a test's outcome depends on the state
    // given here and not on the machine.
    TrayEndToEnd()
    {
        loadStartupLocalizations(QStringLiteral("en"));
        std::vector<BuildOverride> overrides;
        overrides.push_back(coreHandlerProvider.overrideWithBuild(&controller));
        overrides.push_back(globalStateProvider.overrideWithBuild(static_cast<GlobalState *>(&global)));
        // Start-up counts as finished from the beginning.
        overrides.push_back(initProvider.overrideWithBuild(true));
        overrides.push_back(appTrayProvider.overrideWithBuild(static_cast<AppTray *>(&appTray)));
        overrides.push_back(systemProxyQueueProvider.overrideWithBuild(&proxyQueue));
        // The subscription's two notices ride along as members: the tray
        // never offers them.
        overrides.push_back(groupsProvider.overrideWithBuild(
            QList<Group>{shownGroup(QStringLiteral("Proxy"),
                             {QStringLiteral("Tokyo 01"), QStringLiteral("Osaka 02"),
                                 QStringLiteral("剩余流量：100 GB"), QStringLiteral("Expire: 2027-01-01")}),
                shownGroup(QStringLiteral("Streaming"), {QStringLiteral("Singapore 03")})}));
        // One positive, one negative and one zero delay, so the menu is built with each sign.
        overrides.push_back(trayDelaysProvider.overrideWithBuild(
            TrayDelays{{QStringLiteral("Proxy"), {{QStringLiteral("Tokyo 01"), 86}, {QStringLiteral("Osaka 02"), -1}}},
                {QStringLiteral("Streaming"), {{QStringLiteral("Singapore 03"), 0}}}}));
        container = std::make_unique<ProviderContainer>(overrides);
        // The fake needs the container and the container's overrides need the fake, so this
        // pointer can only be filled in afterwards.
        global.container = container.get();
        // The plugin is registered before the manager is made, so the host side is there to answer
        // the first tray message.
        TrayPlugin::registerWith(registry.registrarFor(QStringLiteral("TrayPlugin")));
        manager = std::make_unique<TrayManager>(*container, tray);
    }
    ~TrayEndToEnd() override
    {
        // The manager refers to the container, and the container to the members above it, so they
        // go in this order.
        manager.reset();
        container.reset();
        // A test may end with Chinese loaded, and the next one compares English labels.
        loadStartupLocalizations(QStringLiteral("en"));
    }

    // The first build, as the start-up does it; then the panel's item.
    QString build()
    {
        // The helper returns a value, and gtest's ASSERT macros need a void function; a failure is
        // therefore noted here, and callers check the returned item for being empty.
        test::runTask(container->notifier(systemActionProvider).updateTray());
        EXPECT_TRUE(tray.shown());
        EXPECT_TRUE(ChannelPeer::waitUntil([this] { return !panel.items().isEmpty(); }));
        // value(0) gives an empty string when no item has appeared, where at(0) would abort.
        return panel.items().value(0);
    }

    /// Pops the menu up at `at`; whether it was drawn.
    static bool popUp(TrayMenu *menu, QPoint at)
    {
        menu->popup(at);
        // The result is kept before the loop settles, so it tells whether the menu became visible
        // at all.
        const bool shown = ChannelPeer::waitUntil([menu] { return menu->isVisible(); });
        ChannelPeer::settle();
        return shown;
    }

    /// The host's menu rebuilt in that language and popped up, as a click
    /// on the icon shows it; null when it was never drawn.
    TrayMenu *menuIn(const char *locale)
    {
        // The labels are taken from the loaded language when the menu is built, so loading has to
        // come before updateTray().
        loadStartupLocalizations(QString::fromLatin1(locale));
        test::runTask(container->notifier(systemActionProvider).updateTray());
        // Fetched after the update on each call, so no pointer from an earlier build is used.
        TrayMenu *const menu = TrayPlugin::lastRegistered()->menu();
        return popUp(menu, QPoint(20, 20)) ? menu : nullptr;
    }

    // Declaration order carries the lifetimes: the panel comes before what appears on it, the link
    // before the registry and the tray that use its two ends, the refusing proxy before its queue,
    // and the core before its controller.
    StatusNotifierHost panel;
    MessengerLink link;
    PluginRegistry registry{link.hostSide(), nullptr};
    Tray tray{link.applicationSide()};
    PlatformAppTray appTray{tray};
    RefusingSystemProxy refusingProxy;
    SystemProxyQueue proxyQueue{refusingProxy};
    test::FakeCore core;
    CoreController controller{core};
    test::RecordingGlobalState global;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<TrayManager> manager;
};

TEST_F(TrayEndToEnd, StartOnThePanelRunsTheProxyAndTheMenuFollows)
{
    // Qt learns of the panel over the bus, so the tray is built only once Qt reports one.
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    const QString item = build();
    ASSERT_FALSE(item.isEmpty());
    StatusNotifierHost::MenuNode root = panel.menuLayout(item);
    // Stops the test if the layout is too short, as the row at index 1 is read next.
    ASSERT_GE(root.children.size(), 2);
    EXPECT_EQ(root.children.at(1).properties.value(QStringLiteral("label")).toString(), QStringLiteral("Start"));
    // The TUN row belongs to the running state, so its absence now makes its arrival after the
    // click a usable sign.
    EXPECT_FALSE(rowLabels(root).contains(QStringLiteral("TUN")));

    // The click names the row by the id from the layout just read, as a real panel does.
    panel.menuEvent(item, root.children.at(1).id, QStringLiteral("clicked"));
    // The click has gone through plugin, link, client and action once the fake core counts the
    // listener's start.
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return core.count(CoreMethod::startListener) == 1; }));
    EXPECT_TRUE(container->read(isStartProvider));
    // The manager rebuilds on the changed state and the panel reads the new layout.
    ASSERT_TRUE(
        ChannelPeer::waitUntil([&] { return rowLabels(panel.menuLayout(item)).contains(QStringLiteral("TUN")); }));
    // The first layout still describes the stopped state, so the rows are read again.
    root = panel.menuLayout(item);
    const QStringList labels = rowLabels(root);
    EXPECT_EQ(labels.at(1), QStringLiteral("Stop"));
    EXPECT_TRUE(labels.contains(QStringLiteral("System proxy"))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(global.failures.isEmpty());
}

// The menu as the panel's host draws it while running, with two groups and
// their delays.
TEST_F(TrayEndToEnd, Screenshot)
{
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    build();
    // Started through the action directly; the way through a click is covered by the test above.
    test::runTask(container->notifier(setupActionProvider).setRunning(true));
    for (const char *locale : {"en", "zh_CN"}) {
        TrayMenu *const menu = menuIn(locale);
        ASSERT_NE(menu, nullptr) << locale;
        test::saveScreenshot(
            QStringLiteral("tray/menu-running.%1").arg(QString::fromLatin1(locale)), menu->grab().toImage());
        // Closed before the next language rebuilds the menu.
        menu->closeAll();
    }
}

// The language setting changed while running: the panel's menu and the
// host's own read in the new language, each way, without a restart.
TEST_F(TrayEndToEnd, ALiveLanguageSwitchReachesThePanelAndTheMenu)
{
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    // Turns a change of the setting into a change of the loaded language; the test itself touches
    // only the setting.
    LocaleManager locales(*container);
    const QString item = build();
    ASSERT_FALSE(item.isEmpty());
    // The fixture starts in English, so Chinese comes first; the other way round, the first step
    // would change nothing and prove nothing.
    const struct {
        const char *locale;
        const char *show;
        const char *exit;
    } steps[] = {{"zh_CN", "显示", "退出"}, {"en", "Show", "Exit"}};
    for (const auto &step : steps) {
        // The settings are replaced as a whole, so they are read first and only the locale is
        // altered.
        AppSettingProps props = container->read(appSettingProvider);
        props.locale = QString::fromLatin1(step.locale);
        container->notifier(appSettingProvider).set(props);
        // The first row is the sign that the new layout has arrived; value(0) also copes with a
        // layout that has no rows yet.
        ASSERT_TRUE(ChannelPeer::waitUntil([&] {
            return rowLabels(panel.menuLayout(item)).value(0) == QString::fromUtf8(step.show);
        })) << step.locale;
        EXPECT_EQ(rowLabels(panel.menuLayout(item)).constLast(), QString::fromUtf8(step.exit));
        // Rebuilds may still be queued after the panel has caught up; the host's own menu is
        // opened once they have run.
        ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !manager->draining(); }));
        TrayMenu *const menu = TrayPlugin::lastRegistered()->menu();
        ASSERT_TRUE(popUp(menu, QPoint(20, 20))) << step.locale;
        EXPECT_EQ(menu->rows().value(0)->content().label, QString::fromUtf8(step.show));
        test::saveScreenshot(QStringLiteral("tray/menu-language-switch.%1").arg(QString::fromLatin1(step.locale)),
            menu->grab().toImage());
        menu->closeAll();
    }
}

// A system proxy the desktop refused: the row shows it off once the start
// has failed, in both languages; the Proxy submenu offers only servers.
TEST_F(TrayEndToEnd, AFailedSystemProxyAndTheProxySubmenu)
{
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    // Carries the system proxy setting over to the queue, whose facade refuses it here.
    ProxyManager proxies(*container);
    const QString item = build();
    auto network = container->read(networkSettingProvider);
    // Switched on before the start, so that the start is what attempts it and fails.
    network.systemProxy = true;
    container->notifier(networkSettingProvider).set(network);
    test::runTask(container->notifier(setupActionProvider).setRunning(true));
    // The refused start switches the setting itself back off.
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !container->read(networkSettingProvider).systemProxy; }));
    // The panel follows the setting over the bus, so the row gets a wait of its own. In the menu
    // protocol a toggle-state of 0 is off and 1 is on.
    ASSERT_TRUE(ChannelPeer::waitUntil([&] {
        const StatusNotifierHost::MenuNode root = panel.menuLayout(item);
        const StatusNotifierHost::MenuNode *row = rowOf(root, QStringLiteral("System proxy"));
        return row != nullptr && row->properties.value(QStringLiteral("toggle-state")).toInt() == 0;
    }));
    // Kept as a named value because proxyGroup points into it.
    const StatusNotifierHost::MenuNode root = panel.menuLayout(item);
    const StatusNotifierHost::MenuNode *proxyGroup = rowOf(root, QStringLiteral("Proxy"));
    ASSERT_NE(proxyGroup, nullptr);
    QStringList members;
    for (const auto &child : proxyGroup->children) {
        // Cuts off the delay, which follows the server's name after a tab.
        members.append(child.properties.value(QStringLiteral("label")).toString().section(u'\t', 0, 0));
    }
    // The group has four members and two are offered: the remaining traffic and the expiry date
    // are left out, and the servers keep their order.
    EXPECT_EQ(members, (QStringList{QStringLiteral("Tokyo 01"), QStringLiteral("Osaka 02")}));
    for (const char *locale : {"en", "zh_CN"}) {
        TrayMenu *const menu = menuIn(locale);
        ASSERT_NE(menu, nullptr) << locale;
        test::saveScreenshot(QStringLiteral("tray/menu-system-proxy-failed.%1").arg(QString::fromLatin1(locale)),
            menu->grab().toImage());
        TrayMenu *submenu = nullptr;
        // The first action with a submenu is the first group, Proxy. Plain rows have no menu, and
        // qobject_cast turns that null into null.
        for (QAction *action : menu->actions()) {
            if (auto *child = qobject_cast<TrayMenu *>(action->menu()); child != nullptr && submenu == nullptr) {
                submenu = child;
            }
        }
        ASSERT_NE(submenu, nullptr);
        // Opened at the right edge of the parent menu, where a desktop would unfold it.
        ASSERT_TRUE(popUp(submenu, QPoint(menu->x() + menu->width(), menu->y()))) << locale;
        test::saveScreenshot(
            QStringLiteral("tray/proxy-submenu.%1").arg(QString::fromLatin1(locale)), submenu->grab().toImage());
        menu->closeAll();
    }
}

} // namespace
} // namespace tovrin
