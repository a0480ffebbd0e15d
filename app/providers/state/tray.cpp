/*
 * Condenses the run state, the settings, the proxy groups and the measured delays into the small
 * values the tray, the system proxy and the system DNS act on. Each provider computes its result
 * afresh from what it watches and keeps nothing between builds. Suspension is reported in two
 * ways: the tray state keeps `isStart` true and raises `suspended`, while the proxy state turns
 * `isStart` false.
 */
#include "providers/state/tray.h"

#include "base/string_ext.h"
#include "common/config/group_building.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/setup.h"
#include "providers/state/proxies.h"

#include <algorithm>
#include <tuple>

namespace tovrin {

const Provider<TrayState> trayStateProvider(
    QStringLiteral("trayStateProvider"),
    [](Ref &ref) {
        TrayState state;
        state.isStart = ref.watch(isStartProvider);
        state.systemProxy
            = ref.watch(networkSettingProvider.select([](const NetworkProps &props) { return props.systemProxy; }));
        // The tied members take the tuple's values by position, so both lists must keep the same
        // order.
        std::tie(state.port, state.mode, state.tunEnable)
            = ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &config) {
                  return std::tuple(config.mixedPort, config.mode, config.tun.enable);
              }));
        std::tie(state.autoLaunch, state.showTrayTitle) = ref.watch(appSettingProvider.select(
            [](const AppSettingProps &props) { return std::pair(props.autoLaunch, props.showTrayTitle); }));
        // These groups carry no selections, so choosing another proxy leaves them equal; the
        // choice reaches the tray through `selectedMap` below.
        state.groups
            = ref.watch(currentGroupsStateProvider.select([](const GroupsState &groups) { return groups.value; }));
        state.selectedMap = ref.watch(selectedMapProvider);
        state.safeMode = ref.watch(safeModeProvider);
        // Read into a local first, so that the dependency is registered on every build and not
        // skipped by the && while stopped.
        const bool suspended = ref.watch(suspendProvider);
        // Paused only counts while running.
        state.suspended = state.isStart && suspended;
        return state;
    },
    ProviderLifetime::autoDispose);

const Provider<TrayTitleState> trayTitleStateProvider(
    QStringLiteral("trayTitleStateProvider"),
    [](Ref &ref) {
        TrayTitleState state;
        // Picks the last entry of the list, or a default Traffic when the list is empty, where
        // size() - 1 would be no valid index.
        state.traffic = ref.watch(trafficsProvider.select([](const FixedList<Traffic> &traffics) {
            return traffics.size() == 0 ? Traffic() : traffics[traffics.size() - 1];
        }));
        state.showTrayTitle
            = ref.watch(appSettingProvider.select([](const AppSettingProps &props) { return props.showTrayTitle; }));
        return state;
    },
    ProviderLifetime::autoDispose);

const Provider<TrayDelays> trayDelaysProvider(
    QStringLiteral("trayDelaysProvider"),
    [](Ref &ref) {
        // The whole delay map is watched, so a new delay under any test URL runs this build again.
        const DelayMap delays = ref.watch(delayDataSourceProvider);
        // Returning here leaves the groups and selections unwatched; the first delay to arrive
        // changes the map and brings the build past this point.
        if (delays.isEmpty()) {
            return TrayDelays();
        }
        const GroupsState current = ref.watch(currentGroupsStateProvider);
        // The shown groups have their selections cleared and may lack hidden groups, so nested
        // members are looked up and resolved in the full indexed list instead.
        const GroupList groups = ref.watch(indexedGroupsProvider);
        const SelectedMap selectedMap = ref.watch(selectedMapProvider);
        const QString appTestUrl
            = ref.watch(appSettingProvider.select([](const AppSettingProps &props) { return props.testUrl; }));
        TrayDelays result;
        for (const Group &group : current.value) {
            // Delays are kept per test URL, so the group's own URL, with the settings' URL as the
            // fallback, decides which table its members are read from.
            const QString testUrl = StringNullExt::takeFirstValid(group.testUrl, {appTestUrl});
            // May be the end iterator when nothing was measured under this URL, so each use below
            // checks it before dereferencing.
            const auto table = delays.constFind(testUrl);
            QHash<QString, std::int64_t> members;
            members.reserve(group.all.size());
            for (const Proxy &member : group.all) {
                std::int64_t delay = 0;
                // A member whose name matches no group is taken as a plain proxy.
                if (groups.getGroup(member.name) == nullptr) {
                    // A plain proxy is its own selection, measured under the group's URL.
                    if (table != delays.cend()) {
                        delay = table->value(member.name).value_or(0);
                    }
                } else {
                    // A nested group reads as the member it stands for does in
                    // this submenu (the same URL), and not at all when that
                    // member timed out: the group itself was never measured.
                    const QString current = computeRealSelectedProxyState(member.name, groups, selectedMap).proxyName;
                    // An empty name, or the member's own name, means the resolution reached no
                    // other proxy, so the delay stays 0 and the member is left out.
                    if (table != delays.cend() && !current.isEmpty() && current != member.name) {
                        // Clamping turns a failure into 0: a resolved proxy at -1 drops the nested
                        // group, while a plain proxy at -1 keeps its -1 above. A delay of 120
                        // passes unchanged in both cases.
                        delay = std::max<std::int64_t>(table->value(current).value_or(0), 0);
                    }
                }
                if (delay != 0) {
                    members.insert(member.name, delay);
                }
            }
            if (!members.isEmpty()) {
                result.insert(group.name, std::move(members));
            }
        }
        return result;
    },
    ProviderLifetime::autoDispose);

const Provider<ProxyState> proxyStateProvider(
    QStringLiteral("proxyStateProvider"),
    [](Ref &ref) {
        const bool suspended = ref.watch(suspendProvider);
        const bool running = ref.watch(isStartProvider);
        // The two fields are selected as one record, so other network settings do not rebuild
        // this.
        const SystemProxySelectorState selector
            = ref.watch(networkSettingProvider.select([](const NetworkProps &props) {
                  return SystemProxySelectorState{props.systemProxy, props.bypassDomain};
              }));
        ProxyState state;
        // Running but suspended gives false here, yet the port, the bypass domains and the system
        // proxy flag are still filled in from the settings.
        state.isStart = running && !suspended;
        state.systemProxy = selector.systemProxy;
        state.bassDomain = selector.bypassDomain;
        state.port = ref.watch(
            patchClashConfigProvider.select([](const PatchClashConfig &config) { return config.mixedPort; }));
        return state;
    },
    ProviderLifetime::autoDispose);

const Provider<bool> shouldPatchSystemDnsProvider(
    QStringLiteral("shouldPatchSystemDnsProvider"),
    [](Ref &ref) {
        // The two settings gates come first and return early, so while either blocks, starting the
        // proxy or toggling TUN does not run this build again.
        if (!ref.watch(
                networkSettingProvider.select([](const NetworkProps &props) { return props.autoSetSystemDns; }))) {
            return false;
        }
        if (ref.watch(safeModeProvider)) {
            return false;
        }
        // The remaining conditions are all read before they are combined, so a change in any of
        // them rebuilds this, whatever the others hold.
        const bool running = ref.watch(isStartProvider);
        const bool tunEnable = ref.watch(
            patchClashConfigProvider.select([](const PatchClashConfig &config) { return config.tun.enable; }));
        const TunAuthorizationState authorization = ref.watch(authorizedTunEnableProvider);
        // Only the `authorized` state counts; every other authorization state gives false, even
        // with TUN enabled and the proxy running.
        return running && tunEnable && authorization == TunAuthorizationState::authorized;
    },
    ProviderLifetime::autoDispose);

} // namespace tovrin
