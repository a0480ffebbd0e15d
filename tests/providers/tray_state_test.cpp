/*
 * Checks the values that the tray, its title, the system proxy and the system DNS switch derive
 * from the run state, the settings, the groups and the known delays. A test case starts from the
 * trayScene seed, changes some seeded fields or moves source providers through their notifiers,
 * then reads the derived provider from a container of its own, so no case sees what another one
 * set. The last test works differently: it keeps subscriptions open and counts builds, to show
 * that a derived state is computed again only when a field it uses has changed.
 */
#include "providers/setup.h"
#include "providers/state/proxies.h"
#include "providers/state/tray.h"
#include "state_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The groups differ in the ways the delay rows need. Proxy has the group Auto as a member and no
// test URL of its own, Auto is measured under groupUrl with b as its current choice, and Blank has
// a test URL made of spaces only.
SeededState trayScene()
{
    SeededState seeded;
    seeded.groups = {
        group("Proxy", {"Auto", "a", "b"}, GroupType::Selector, QStringLiteral("a")),
        group("Auto", {"a", "b"}, GroupType::URLTest, QStringLiteral("b"), false, groupUrl),
        group("Blank", {"a", "c"}, GroupType::Selector, std::nullopt, false, QStringLiteral("  ")),
    };
    // Differs on purpose from the choice a seeded on the group Proxy, so a test can tell the
    // selection map from the choice the group itself reports.
    seeded.selectedMap = {{"Proxy", "Auto"}};
    seeded.config.appSettingProps.testUrl = appUrl;
    // Has to name the network that markOnExcludedWifi joins. If the two drift apart, the excluded
    // Wi-Fi rows run on an ordinary network and suspended stays false.
    seeded.config.excludeSSIDs = {QStringLiteral("Office")};
    return seeded;
}

// Running is expressed by the run time alone: a value means running, an empty optional means
// stopped. The amount does not matter to these tests.
void markRunning(ProviderContainer &container, bool running)
{
    container.notifier(runTimeProvider).set(running ? std::optional<std::int64_t>(1000) : std::nullopt);
}

// The false case still joins a network, Home, which is not in the excluded list. It therefore
// tests a known and allowed network, not a missing SSID.
void markOnExcludedWifi(ProviderContainer &container, bool onIt)
{
    container.notifier(currentSSIDProvider)
        .set(onIt ? std::optional<QString>(QStringLiteral("Office")) : QStringLiteral("Home"));
}

// Suspended needs both a run and an excluded Wi-Fi. In the last row the tray still reports a start
// while the proxy state does not: the proxy is held back, yet the tray keeps showing that a run is
// in progress.
TEST(TrayState, SuspendedCountsOnlyWhileRunning)
{
    struct Case {
        const char *what;
        bool running;
        bool excludedWifi;
        bool wantSuspended;
        bool wantTrayStart;
        bool wantProxyStart;
    };
    const Case cases[] = {
        {"stopped", false, false, false, false, false},
        {"stopped while on an excluded Wi-Fi", false, true, false, false, false},
        {"running", true, false, false, true, true},
        {"running while on an excluded Wi-Fi", true, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProviderContainer container(trayScene().overrides());
        markRunning(container, c.running);
        markOnExcludedWifi(container, c.excludedWifi);
        const TrayState tray = container.read(trayStateProvider);
        EXPECT_EQ(tray.suspended, c.wantSuspended);
        EXPECT_EQ(tray.isStart, c.wantTrayStart);
        EXPECT_EQ(container.read(proxyStateProvider).isStart, c.wantProxyStart);
    }
}

TEST(TrayState, CarriesTheSettingsTheGroupsAndTheSelections)
{
    SeededState seeded = trayScene();
    seeded.config.patchClashConfig.mixedPort = 7999;
    seeded.config.patchClashConfig.mode = Mode::global;
    seeded.config.patchClashConfig.tun.enable = true;
    seeded.config.appSettingProps.autoLaunch = true;
    seeded.config.appSettingProps.showTrayTitle = false;
    seeded.config.networkProps.systemProxy = false;
    ProviderContainer container(seeded.overrides());
    const TrayState tray = container.read(trayStateProvider);
    EXPECT_EQ(tray.mode, Mode::global);
    EXPECT_EQ(tray.port, 7999);
    EXPECT_TRUE(tray.tunEnable);
    EXPECT_TRUE(tray.autoLaunch);
    EXPECT_FALSE(tray.showTrayTitle);
    EXPECT_FALSE(tray.systemProxy);
    // Nothing above sets safe mode, so this pins the value the tray has when it is left alone.
    EXPECT_FALSE(tray.safeMode);
    // Compared with the groups provider of the same container and not with the seed, so the check
    // holds whichever groups that provider picks for global mode.
    EXPECT_EQ(tray.groups, container.read(currentGroupsStateProvider).value);
    EXPECT_EQ(tray.selectedMap, (SelectedMap{{"Proxy", "Auto"}}));
}

TEST(ProxyState, CarriesTheSwitchTheBypassListAndThePort)
{
    SeededState seeded = trayScene();
    seeded.config.networkProps.bypassDomain = {QStringLiteral("*.local")};
    seeded.config.patchClashConfig.mixedPort = 7999;
    ProviderContainer container(seeded.overrides());
    markRunning(container, true);
    // The run state, the bypass list and the port are set above. The proxy switch is not, so the
    // expected value also relies on it being on by default.
    EXPECT_EQ(container.read(proxyStateProvider), (ProxyState{true, true, {QStringLiteral("*.local")}, 7999}));
}

TEST(TrayTitleState, ShowsTheNewestSample)
{
    ProviderContainer container(trayScene().overrides());
    // Before the first sample the title reads as zero traffic, not as a missing state.
    EXPECT_EQ(container.read(trayTitleStateProvider), (TrayTitleState{Traffic{0, 0}, true}));
    container.notifier(trafficsProvider).addTraffic(Traffic{1, 2});
    container.notifier(trafficsProvider).addTraffic(Traffic{3, 4});
    // The second sample replaces the first. A sum would give 4 and 6 here.
    EXPECT_EQ(container.read(trayTitleStateProvider), (TrayTitleState{Traffic{3, 4}, true}));
}

// The result maps a group to its members and their delays. An unknown delay and a 0 are both left
// out, a negative one is kept for a plain node, and a group with nothing left has no entry at all.
TEST(TrayDelays, ShowKnownDelaysOfTheShownGroups)
{
    struct Case {
        const char *what;
        QList<Delay> delays;
        TrayDelays want;
    };
    // In the nested row, a is known only under groupUrl, so Proxy, which reads the application
    // URL, shows b with 25 and Auto with the same 25, but no a. Auto's own submenu reads 30 and 40
    // under groupUrl. Blank has no entry, because a is unknown to it and c is 0. In the timeout
    // row Proxy keeps -1 for the node b but leaves out the group Auto that stands for b.
    const Case cases[] = {
        {"nothing known", {}, {}},
        {"all 0", {{"a", appUrl, 0}, {"b", groupUrl, 0}, {"c", appUrl, 0}}, {}},
        {"a negative delay is kept", {{"a", appUrl, -1}},
            // Blank's blank test URL reads the application's.
            {{"Proxy", {{"a", -1}}}, {"Blank", {{"a", -1}}}}},
        {"a nested group reads as its member does in the same submenu",
            {{"b", groupUrl, 40}, {"a", groupUrl, 30}, {"b", appUrl, 25}, {"c", appUrl, 0}},
            // Proxy's member Auto stands for b, which Proxy's submenu shows
            // under the application URL; Auto's own submenu uses its URL.
            {{"Proxy", {{"Auto", 25}, {"b", 25}}}, {"Auto", {{"a", 30}, {"b", 40}}}}},
        {"a nested group whose member timed out shows nothing", {{"b", groupUrl, 40}, {"b", appUrl, -1}},
            {{"Proxy", {{"b", -1}}}, {"Auto", {{"b", 40}}}}},
        {"a nested group is never measured under its own URL for the submenu", {{"b", groupUrl, 40}},
            {{"Auto", {{"b", 40}}}}},
        {"none is 0", {{"a", appUrl, std::nullopt}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProviderContainer container(trayScene().overrides());
        container.notifier(delayDataSourceProvider).setDelays(c.delays);
        EXPECT_EQ(container.read(trayDelaysProvider), c.want);
    }
}

// Every row after the first changes exactly one condition, so a condition that gets lost in the
// provider shows up as its own failing row.
TEST(ShouldPatchSystemDns, OnlyWhenRunningWithTunEnabledAndAuthorized)
{
    struct Case {
        const char *what;
        bool autoSetSystemDns;
        bool running;
        bool tun;
        TunAuthorizationState authorization;
        bool want;
    };
    const Case cases[] = {
        {"all set", true, true, true, TunAuthorizationState::authorized, true},
        {"authorisation none", true, true, true, TunAuthorizationState::none, false},
        {"unauthorized", true, true, true, TunAuthorizationState::unauthorized, false},
        {"TUN off", true, true, false, TunAuthorizationState::authorized, false},
        {"stopped", true, false, true, TunAuthorizationState::authorized, false},
        {"automatic DNS off", false, true, true, TunAuthorizationState::authorized, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SeededState seeded = trayScene();
        // The two settings go into the seed before the container exists, while the run state and
        // the authorization are moved afterwards through their notifiers.
        seeded.config.networkProps.autoSetSystemDns = c.autoSetSystemDns;
        seeded.config.patchClashConfig.tun.enable = c.tun;
        ProviderContainer container(seeded.overrides());
        markRunning(container, c.running);
        container.notifier(authorizedTunEnableProvider).set(c.authorization);
        EXPECT_EQ(container.read(shouldPatchSystemDnsProvider), c.want);
    }
}

TEST(DerivedShellState, IgnoresOtherFieldsOfTheirSettingsSections)
{
    ProviderContainer container(trayScene().overrides());
    markRunning(container, true);
    // The subscriptions are held until the test ends so that the four providers stay watched while
    // their builds are counted.
    std::vector<ProviderSubscription> watching;
    watching.push_back(container.listen(trayStateProvider, [](const TrayState &) {}));
    watching.push_back(container.listen(trayTitleStateProvider, [](const TrayTitleState &) {}));
    watching.push_back(container.listen(proxyStateProvider, [](const ProxyState &) {}));
    watching.push_back(container.listen(shouldPatchSystemDnsProvider, [](bool) {}));
    // The order of the tuple matters: the checks at the end pick tray, title and proxy by
    // position.
    auto builds = [&container] {
        return std::tuple(container.buildCount(trayStateProvider), container.buildCount(trayTitleStateProvider),
            container.buildCount(proxyStateProvider), container.buildCount(shouldPatchSystemDnsProvider));
    };
    const auto before = builds();
    // Everything below is measured against one build each, so the test stops here if the starting
    // point is different.
    ASSERT_EQ(before, std::tuple(1u, 1u, 1u, 1u));

    container.notifier(appSettingProvider).update([](AppSettingProps props) {
        // Flipping a field guarantees a real change whatever its default is. Writing a value that
        // is already there would prove nothing about rebuilds.
        props.hidden = !props.hidden;
        props.developerMode = true;
        return props;
    });
    container.notifier(networkSettingProvider).update([](NetworkProps props) {
        props.appendSystemDns = !props.appendSystemDns;
        props.bypassPrivateRoute = !props.bypassPrivateRoute;
        return props;
    });
    container.notifier(patchClashConfigProvider).update([](PatchClashConfig config) {
        config.allowLan = !config.allowLan;
        config.ipv6 = !config.ipv6;
        return config;
    });
    container.notifier(runTimeProvider).set(2000); // still running: only the count moves
    EXPECT_EQ(builds(), before);

    // A field they do use rebuilds them.
    container.notifier(appSettingProvider).update([](AppSettingProps props) {
        props.showTrayTitle = !props.showTrayTitle;
        return props;
    });
    EXPECT_EQ(std::get<0>(builds()), 2u);
    EXPECT_EQ(std::get<1>(builds()), 2u);
    // The tray and the title both use showTrayTitle and go to 2. The proxy state does not, so a
    // change in the shared settings section leaves it at 1.
    EXPECT_EQ(std::get<2>(builds()), 1u);
}

} // namespace
