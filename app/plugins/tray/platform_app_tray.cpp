/*
 * Turns the tray state into a description of the status-bar item and hands it to a Tray for
 * display. update builds the whole description anew through buildDescription, shows it and then
 * sets the traffic title, while updateTitle refreshes the title alone. The menu rows hold
 * callbacks that look up their action in the ProviderContainer when clicked, so the container must
 * outlive the menu. Once shutdown has set the flag, later updates return without touching the
 * Tray.
 */
#include "plugins/tray/platform_app_tray.h"

#include "base/common_print.h"
#include "l10n/app_localizations.h"
#include "providers/actions/common_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/system_action.h"
#include "providers/seams/window.h"
#include "providers/state/proxies.h"

#include <utility>

namespace tovrin {

namespace {

// The product's name is a brand, not a message: it reads the same in every language.
constexpr auto kAppName = "Tovrin VPN";

// A row's action has no caller to fail to.
QCoro::Task<> runLogged(QCoro::Task<void> task)
{
    // QCoro starts a task at once, so a row can discard the returned Task with (void) and the
    // action still runs; an exception from it ends in the log.
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Tray operation failed: ") + compactError(error));
    }
}

QCoro::Task<void> showWindow(ProviderContainer *container)
{
    // With no window provided the click does nothing.
    if (Window *const window = container->read(windowProvider)) {
        co_await window->show();
    }
}

std::optional<QString> delayOf(const QHash<QString, std::int64_t> &delays, const QString &proxy)
{
    // No entry means no delay is recorded and the row shows no text. That differs from a recorded
    // 0, which trayDelayText shows as failed.
    const auto found = delays.constFind(proxy);
    if (found == delays.constEnd()) {
        return std::nullopt;
    }
    return trayDelayText(found.value());
}

void appendGroupEntries(ProviderContainer *container, const TrayState &state, std::vector<TrayMenuItem> &menu)
{
    const TrayDelays delays = container->read(trayDelaysProvider);
    for (const Group &group : state.groups) {
        const std::optional<QString> selected = container->read(selectedProxyNameProvider(group.name));
        // A group without recorded delays yields an empty hash, so its rows simply carry no delay.
        const QHash<QString, std::int64_t> groupDelays = delays.value(group.name);
        // Only servers: a subscription's notices ("Expire: ...") are no choice.
        const QList<Proxy> servers = serverMembers(group);
        std::vector<TrayMenuItem> members;
        members.reserve(static_cast<std::size_t>(servers.size()));
        for (const Proxy &proxy : servers) {
            members.push_back(TrayMenuItem::checkbox(
                proxy.name, selected && *selected == proxy.name,
                [container, groupName = group.name, proxyName = proxy.name] {
                    (void)runLogged(container->notifier(proxiesActionProvider).changeProxy(groupName, proxyName));
                },
                delayOf(groupDelays, proxy.name)));
        }
        // Looked up by name and not through the member rows, so the selected entry's delay appears
        // beside the group even when serverMembers left that entry out.
        const std::optional<QString> detail = selected ? delayOf(groupDelays, *selected) : std::nullopt;
        menu.push_back(TrayMenuItem::submenu(group.name, std::move(members), detail));
    }
    const AppLocalizations &texts = currentAppLocalizations();
    menu.push_back(TrayMenuItem::action(texts.actionDelayTest(), [container, groups = state.groups] {
        (void)runLogged(container->notifier(proxiesActionProvider).delayTestGroups(groups));
    }));
    menu.push_back(TrayMenuItem::separator());
}

} // namespace

QString trayDelayText(std::int64_t delay)
{
    // 120 gives "120", -1 the timeout text, and 0 or -2 the failed text.
    if (delay > 0) {
        return QString::number(delay);
    }
    const AppLocalizations &texts = currentAppLocalizations();
    return delay == -1 ? texts.timeout() : texts.delayFailed();
}

PlatformAppTray::PlatformAppTray(Tray &tray)
    : tray_(&tray)
{
}

QString PlatformAppTray::getTrayIcon(bool, bool safeMode, bool)
{
    // Gives status_4.png in safe mode and status_1.png otherwise, under iconFolder.
    return QString::fromLatin1(iconFolder) + QStringLiteral("/status_") + QString::number(safeMode ? 4 : 1)
        + QStringLiteral(".png");
}

TrayDescription PlatformAppTray::buildDescription(ProviderContainer *container, const TrayState &state)
{
    const AppLocalizations &texts = currentAppLocalizations();
    TrayDescription description;
    description.icon.asset = getTrayIcon(state.isStart, state.safeMode, state.tunEnable);
    description.icon.isTemplate = true;
    description.icon.size = 18;
    description.toolTip
        = state.safeMode ? texts.safeModeAppTitle(QString::fromLatin1(kAppName)) : QString::fromLatin1(kAppName);

    // Running means the proxy runs, suspended or not.
    const bool running = state.isStart;
    std::vector<TrayMenuItem> &menu = description.menu;
    menu.push_back(TrayMenuItem::action(texts.show(), [container] { (void)runLogged(showWindow(container)); }));
    // Never ticked: the label itself tells the state, offering stop while running and start
    // otherwise.
    menu.push_back(TrayMenuItem::checkbox(running ? texts.stop() : texts.start(), false,
        [container] { container->notifier(commonActionProvider).toggleRunning(); }));
    menu.push_back(TrayMenuItem::checkbox(texts.speedStatistics(), state.showTrayTitle,
        [container] { container->notifier(commonActionProvider).updateSpeedStatistics(); }));
    menu.push_back(TrayMenuItem::separator());
    const std::pair<Mode, QString> modes[]
        = {{Mode::rule, texts.rule()}, {Mode::global, texts.global()}, {Mode::direct, texts.direct()}};
    // mode is a structured binding into a local array, so the init-capture gives each callback its
    // own copy that lasts beyond this call.
    for (const auto &[mode, label] : modes) {
        menu.push_back(TrayMenuItem::checkbox(label, state.mode == mode,
            [container, mode = mode] { container->notifier(setupActionProvider).changeMode(mode); }));
    }
    menu.push_back(TrayMenuItem::separator());
    // Without groups the delay test row and its separator are left out as well, since
    // appendGroupEntries adds them.
    if (!state.groups.isEmpty()) {
        appendGroupEntries(container, state, menu);
    }
    // The TUN and system proxy rows exist only while running, and their separator goes with them,
    // so two separators never meet.
    if (running) {
        menu.push_back(TrayMenuItem::checkbox(
            texts.tun(), state.tunEnable, [container] { container->notifier(systemActionProvider).updateTun(); }));
        menu.push_back(TrayMenuItem::checkbox(texts.systemProxy(), state.systemProxy,
            [container] { container->notifier(systemActionProvider).updateSystemProxy(); }));
        menu.push_back(TrayMenuItem::separator());
    }
    menu.push_back(TrayMenuItem::checkbox(texts.autoLaunch(), state.autoLaunch,
        [container] { container->notifier(systemActionProvider).updateAutoLaunch(); }));
    menu.push_back(TrayMenuItem::action(texts.copyEnvVar(),
        [container] { (void)runLogged(container->notifier(systemActionProvider).copyProxyEnv()); }));
    menu.push_back(TrayMenuItem::separator());
    menu.push_back(TrayMenuItem::action(
        texts.exit(), [container] { (void)runLogged(container->notifier(systemActionProvider).handleExit()); }));
    return description;
}

QCoro::Task<void> PlatformAppTray::update(ProviderContainer *container, Traffic traffic, TrayState state)
{
    if (shutDown_) {
        co_return;
    }
    // Named first: a temporary holding callbacks inside a co_await is freed twice.
    QCoro::Task<void> showing = tray_->show(buildDescription(container, state));
    co_await std::move(showing);
    // The title follows once the item is shown. updateTitle tests shutDown_ again, so a shutdown
    // that arrives while show is awaited still stops the title from being set.
    co_await updateTitle(state.showTrayTitle, traffic);
}

QCoro::Task<void> PlatformAppTray::updateTitle(bool show, Traffic traffic)
{
    if (shutDown_) {
        co_return;
    }
    // Named first: g++ 12 frees a temporary inside a co_await twice.
    QCoro::Task<void> setting = tray_->setTitle(show ? traffic.trayTitle() : QString());
    co_await std::move(setting);
}

QCoro::Task<void> PlatformAppTray::shutdown()
{
    // Only the flag changes: the item on screen is not removed here, and a show or setTitle
    // already under way is not cancelled.
    shutDown_ = true;
    co_return;
}

} // namespace tovrin
