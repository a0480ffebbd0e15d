/*
 * Runs the app-state manager on a real provider container and checks what it does when providers,
 * the window's lifecycle or the palette change. Tests alter a provider or report a state, then
 * look at the recorded calls, DNS wishes or icon lists. Saving the settings is left real, but its
 * debounce runs on timers the test fires itself. The debouncer is shared beyond the fixture, so
 * its timers are swapped in before the manager exists and put back after it has gone.
 */
#include "common/async/debouncer.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "manager/app_lifecycle.h"
#include "manager/app_state_manager.h"
#include "providers/actions/store_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/system_dns_coordinator.h"

#include "support/hand_fired_timers.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

using AppStateTimers = test::HandFiredTimers<OneShotTimers>;

// Several turns rather than one, because work done in one turn can queue more for the next.
void settleAppState()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

/// Records every wish it is told.
class RecordingDnsCoordinator final : public SystemDnsCoordinator {
public:
    QList<bool> wishes;
    QCoro::Task<void> sync(bool value) override
    {
        wishes.append(value);
        co_return;
    }
    QCoro::Task<void> shutdown() override { co_return; }
};

/// The app-state manager on a container of the test's own, with recording
/// actions (the settings' save is the real one, on hand-fired timers) and
/// a lifecycle the test reports.
class AppStateManagerTest : public ::testing::Test {
protected:
    AppStateManagerTest()
    {
        // Must come before the manager is built, so that a save it requests never lands on a real
        // timer.
        debouncer().setTimers(timers);
        // Starts from the container's real actions and replaces those the tests observe. The
        // settings' save is not replaced, which is why the debounce test can read its result from
        // the preferences.
        AppStateManagerActions actions = AppStateManagerActions::of(container);
        actions.updateGroupsDebounce = [this] { calls.append(QStringLiteral("updateGroups")); };
        actions.syncSuspend = [this] { calls.append(QStringLiteral("syncSuspend")); };
        actions.refreshLocationPermission = [this] { calls.append(QStringLiteral("refreshLocationPermission")); };
        actions.markResumed = [this] { calls.append(QStringLiteral("markResumed")); };
        actions.updateBrightness = [this] { calls.append(QStringLiteral("updateBrightness")); };
        actions.precacheIcons = [this](const QStringList &urls) { preloaded.append(urls); };
        manager = std::make_unique<AppStateManager>(container, lifecycle, std::move(actions));
        // Lets work queued during construction finish, so that it does not mix with what a test
        // triggers.
        settleAppState();
    }
    ~AppStateManagerTest() override
    {
        // The manager goes first, so it no longer reacts while the rest is taken down.
        manager.reset();
        // The manager's lists load from the application's database: their
        // builds end before the container goes, not at some later test's
        // turn of the event loop, or never when this test runs alone.
        EXPECT_TRUE(test::spinUntil([] { return runningAsyncBuilds() == 0; }, std::chrono::seconds(15)));
        // A test may leave a save pending. It is dropped while the hand-fired timers are still in
        // place, before the container and preferences it belongs to are destroyed.
        debouncer().cancel(FunctionTag::savePreferences);
        debouncer().setTimers(qtOneShotTimers());
    }
    AppStateManagerTest(const AppStateManagerTest &) = delete;
    AppStateManagerTest &operator=(const AppStateManagerTest &) = delete;

    QTemporaryDir home;
    std::shared_ptr<AppStateTimers> timers = std::make_shared<AppStateTimers>();
    // The file is opened through a callback that reads `home`, so the directory is declared
    // earlier. Secrets stay in memory.
    Preferences preferences{[this]() { return Preferences::openIniFile(home.filePath(QStringLiteral("prefs.ini"))); },
        std::make_shared<MemorySecretStore>()};
    RecordingDnsCoordinator dns;
    // Holds pointers to `preferences` and `dns`, so it is declared after them and destroyed before
    // them.
    ProviderContainer container{{
        preferencesProvider.overrideWithBuild(&preferences),
        systemDnsCoordinatorProvider.overrideWithBuild(static_cast<SystemDnsCoordinator *>(&dns)),
    }};
    AppLifecycle lifecycle;
    QStringList calls;
    QList<QStringList> preloaded;
    std::unique_ptr<AppStateManager> manager;
};

TEST_F(AppStateManagerTest, ASettingChangedTwiceWithinTheDebounceIsSavedOnce)
{
    for (const bool onlyStatisticsProxy : {true, false}) {
        container.notifier(appSettingProvider).update([onlyStatisticsProxy](AppSettingProps props) {
            props.onlyStatisticsProxy = onlyStatisticsProxy;
            props.checkCertificate = false;
            return props;
        });
    }
    // Each change starts a timer and the second cancels the first: two started, one pending.
    // Firing the last one does the single save.
    ASSERT_EQ(timers->started.size(), 2);
    ASSERT_EQ(timers->pending(), 1);
    timers->started.back().fire();
    settleAppState();
    const std::optional<Json> saved = test::runTask(preferences.getConfigMap());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->at("appSettingProps").at("checkCertificate"), Json(false));
}

TEST_F(AppStateManagerTest, TheWindowsLifecycleDrivesTheVisibility)
{
    EXPECT_TRUE(container.read(appVisibleProvider)) << "before the first report";
    lifecycle.report(AppLifecycleState::inactive);
    // Inactive alone keeps the app visible; only the hidden report turns it off.
    EXPECT_TRUE(container.read(appVisibleProvider));
    lifecycle.report(AppLifecycleState::hidden);
    EXPECT_FALSE(container.read(appVisibleProvider));
    EXPECT_TRUE(calls.isEmpty());
    lifecycle.report(AppLifecycleState::resumed);
    EXPECT_TRUE(container.read(appVisibleProvider));
    EXPECT_EQ(calls, QStringList{QStringLiteral("refreshLocationPermission")});
    // The resume is marked after the next frame (a zero timer without one).
    settleAppState();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("refreshLocationPermission"), QStringLiteral("markResumed")}));
}

TEST_F(AppStateManagerTest, TheSystemDnsFollowsTunWhileTheProxyRuns)
{
    EXPECT_EQ(dns.wishes, QList<bool>{false}) << "told at once";
    container.notifier(networkSettingProvider).update([](NetworkProps props) {
        props.autoSetSystemDns = true;
        return props;
    });
    container.notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.tun.enable = true;
        return patch;
    });
    container.notifier(authorizedTunEnableProvider).set(TunAuthorizationState::authorized);
    // A run time of 0 already counts as running; the absence of a value is what means stopped.
    container.notifier(runTimeProvider).set(0);
    // Compared after all four changes: together they add exactly one wish, so the steps in between
    // do not repeat the earlier `false`.
    EXPECT_EQ(dns.wishes, (QList<bool>{false, true}));
    container.notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.tun.enable = false;
        return patch;
    });
    EXPECT_EQ(dns.wishes, (QList<bool>{false, true, false}));
}

TEST_F(AppStateManagerTest, ANewGroupListPreloadsItsIconsAndAnEqualOneDoesNot)
{
    // Drops whatever was preloaded during construction, so only the two updates below count.
    preloaded.clear();
    Group proxies;
    proxies.name = QStringLiteral("Proxy");
    proxies.icon = QStringLiteral("https://icons.example/proxy.png");
    container.notifier(groupsProvider).set({proxies});
    container.notifier(groupsProvider).set({proxies});
    EXPECT_EQ(preloaded, QList<QStringList>{{QStringLiteral("https://icons.example/proxy.png")}});
}

TEST_F(AppStateManagerTest, APaletteChangePassesTheBrightnessOn)
{
    // sendEvent delivers before it returns, so the call can be checked without turning the event
    // loop.
    QEvent change(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(calls, QStringList{QStringLiteral("updateBrightness")});
}

} // namespace
} // namespace tovrin
