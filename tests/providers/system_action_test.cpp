/*
 * Tests quitting, closing, the tray, the menu toggles, the clipboard line, the local address and
 * the traffic polls, with fakes for the desktop and a real preferences file and database. A test
 * first sets plain fields, then calls container(), which builds the provider container from them
 * once; a later change to config, withWindow, preferencesRefuse or exitTimeout counts only after
 * container_.reset(). The fakes and the recorded process exit share one journal, so order can be
 * checked across them. Tasks are run to their end with runTask, and gates hold a step open where a
 * test has to look at the state in between.
 */
#include "base/network_ext.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/profile_list.h"
#include "providers/actions/common_action.h"
#include "providers/actions/store_action.h"
#include "providers/actions/system_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/app_tray_fake.h"
#include "providers/fakes/core_fake.h"
#include "providers/fakes/system_dns_coordinator_fake.h"
#include "providers/fakes/system_fake.h"
#include "providers/fakes/window_fake.h"
#include "providers/seams/app_tray.h"
#include "providers/seams/app_visible.h"
#include "providers/seams/system.h"
#include "providers/seams/system_dns_coordinator.h"
#include "providers/seams/window.h"
#include "providers/state/tray.h"
#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

/// The shell and the stores around SystemAction: fakes of the window, tray,
/// system and DNS coordinator, a real preferences file and database in a
/// temporary home, a core service that was never started (closing it is
/// quick), and the process exit recorded instead of taken.
class SystemActionTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the preferences file, the database and the core's
    // socket path all lie in this directory.
    QTemporaryDir home;
    // Shared by both preference stores and by each Database that openDatabase() makes, so a
    // reopened database works with the same secrets as the first.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    Preferences preferences{[this]() { return Preferences::openIniFile(home.filePath("prefs.ini")); }, secrets};
    /// A store that cannot be opened: every save answers false.
    Preferences refusingPreferences{[]() -> QCoro::Task<std::shared_ptr<QSettings>> {
                                        // The co_return after the throw is not reached, but it
                                        // makes the lambda a coroutine: the error is kept in the
                                        // task and raised where the task is awaited, not at the
                                        // call.
                                        throw PreferencesError("cannot read prefs.ini: access denied");
                                        co_return std::shared_ptr<QSettings>();
                                    },
        secrets};
    std::unique_ptr<Database> db;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
    FakeCore core;
    // Talks to the fake core, whose answers, failures and gates a test can set, while controller
    // talks to the service. It is built on core and so has to stay declared after it.
    CoreController polls{core};
    FakeWindow window;
    FakeAppTray tray;
    FakeSystem system;
    FakeSystemDnsCoordinator dns;
    // The window, tray, system and DNS fakes and the process exit all append here, which gives one
    // order over all of them.
    QStringList journal;
    std::vector<int> exits;
    LogCapture log;

    /// Set before container() to change what the container is made with.
    bool withWindow = true;
    // Read when container() builds, so it has no effect on a container that already exists.
    bool preferencesRefuse = false;
    // The limit handed to exitTimeoutProvider, after which the watchdog ends a hung exit; the
    // watchdog test cuts it to 50 ms.
    std::chrono::milliseconds exitTimeout = 3s;
    Config config;

    // Built on demand by container(). Its overrides hold raw pointers to the members above, so it
    // is declared after them and destroyed before them.
    std::unique_ptr<ProviderContainer> container_;

    void SetUp() override
    {
        db = openDatabase();
        CoreServiceOptions options;
        options.socketPath = home.filePath("core.sock");
        options.corePath = standInCorePath();
        // Built from the options by hand, and the controller then takes a reference to it, so the
        // service has to exist first and outlive the controller.
        service = std::make_unique<CoreService>(options);
        controller = std::make_unique<CoreController>(*service);
        window.journal = &journal;
        tray.journal = &journal;
        system.journal = &journal;
        dns.journal = &journal;
    }

    void TearDown() override
    {
        // The container goes while the database, the controller and the fakes it points to still
        // exist. Only then is the service closed, and the close is waited for before the members
        // are destroyed.
        container_.reset();
        runTask(service->close(), 15s);
    }

    std::unique_ptr<Database> openDatabase()
    {
        // The file name is fixed, so a second Database opened during a test reads back what the
        // first one wrote.
        const QString file = home.filePath("profiles.db");
        return std::make_unique<Database>(fixedPath(file), secrets);
    }

    // Builds the container on the first call and returns the same one until container_.reset().
    // References taken from it, such as the one action() returns, do not outlive that reset.
    ProviderContainer &container()
    {
        if (!container_) {
            std::vector<BuildOverride> overrides = buildConfigOverrides(config);
            overrides.push_back(coreHandlerProvider.overrideWithBuild(controller.get()));
            overrides.push_back(
                preferencesProvider.overrideWithBuild(preferencesRefuse ? &refusingPreferences : &preferences));
            overrides.push_back(profileDatabaseProvider.overrideWithBuild(db.get()));
            overrides.push_back(systemProvider.overrideWithBuild(static_cast<System *>(&system)));
            // A null pointer stands for running without a window; the save has to pass over the
            // geometry capture then.
            overrides.push_back(
                windowProvider.overrideWithBuild(withWindow ? static_cast<Window *>(&window) : nullptr));
            overrides.push_back(appTrayProvider.overrideWithBuild(static_cast<AppTray *>(&tray)));
            overrides.push_back(
                systemDnsCoordinatorProvider.overrideWithBuild(static_cast<SystemDnsCoordinator *>(&dns)));
            // Records the code and returns, so the code after the exit goes on running and a test
            // can look at the state the exit left behind.
            overrides.push_back(processExitProvider.overrideWithBuild(ProcessExit([this](int code) {
                exits.push_back(code);
                journal.append(QStringLiteral("process.exit"));
            })));
            overrides.push_back(exitTimeoutProvider.overrideWithBuild(exitTimeout));
            container_ = std::make_unique<ProviderContainer>(overrides);
        }
        return *container_;
    }

    SystemAction &action() { return container().notifier(systemActionProvider); }

    /// The document in the preferences file, or none when nothing was saved.
    std::optional<Config> savedConfig()
    {
        // Reads through the working store, not through the container, so it shows what reached the
        // file and not what the providers hold.
        const std::optional<Json> map = runTask(preferences.getConfigMap());
        if (!map) {
            return std::nullopt;
        }
        return Config::fromJson(*map);
    }

    /// Whether closing the core logged its line.
    bool loggedExit() { return log.lines().contains(QStringLiteral("[APP] exit")); }

    /// Spins the event loop until the condition holds (at most 10 s).
    template <typename F> bool waitUntil(F condition)
    {
        // At most 1000 turns of 10 ms make the 10 s. The condition is asked once more after the
        // loop, so one that comes true in the last turn still counts.
        for (int turn = 0; turn < 1000 && !condition(); ++turn) {
            spinFor(10ms);
        }
        return condition();
    }
};

TEST_F(SystemActionTest, TwoQuitRequestsShareOneRunInOrder)
{
    // Both requests start before either is waited for, so the second meets a run under way. One
    // exit code and one shutdown of the tray and of the DNS show that it joined that run and did
    // not start its own.
    QCoro::Task<void> first = action().handleExit();
    QCoro::Task<void> second = action().handleExit();
    runTask(std::move(first), 15s);
    runTask(std::move(second), 15s);

    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(tray.shutdowns, 1);
    EXPECT_EQ(dns.shutdowns, 1);
    // The tray goes first, the window and the core after the clean-up, the
    // process last.
    EXPECT_EQ(journal,
        (QStringList{
            "window.capture", "tray.shutdown", "dns.shutdown", "window.close", "system.exit", "process.exit"}));
    EXPECT_TRUE(loggedExit());
    // The exit saves the settings too; the window.capture at the head of the journal belongs to
    // that save.
    EXPECT_TRUE(savedConfig().has_value());
}

TEST_F(SystemActionTest, TheTrayIsRebuiltFromTheNewestSampleAndTheTrayState)
{
    // With no sample added yet, the tray gets a default Traffic.
    runTask(action().updateTray());
    ASSERT_EQ(tray.updates.size(), 1);
    EXPECT_EQ(tray.updates.last().traffic, Traffic());

    container().notifier(trafficsProvider).addTraffic(Traffic{1, 2});
    // Two samples go in and the next update has to carry {3, 4}, the later one, not the sum or the
    // first.
    container().notifier(trafficsProvider).addTraffic(Traffic{3, 4});
    runTask(action().updateTray());
    ASSERT_EQ(tray.updates.size(), 2);
    EXPECT_EQ(tray.updates.last().traffic, (Traffic{3, 4}));
    EXPECT_EQ(tray.updates.last().state, container().read(trayStateProvider));
}

TEST_F(SystemActionTest, WithoutATrayNothingIsRebuilt)
{
    // This container gets a null tray in place of the fixture's fake, and updateTray() has to end
    // normally without calling through it.
    std::vector<BuildOverride> overrides{appTrayProvider.overrideWithBuild(static_cast<AppTray *>(nullptr))};
    ProviderContainer state(overrides);
    runTask(state.notifier(systemActionProvider).updateTray());
    EXPECT_TRUE(tray.updates.isEmpty());
}

TEST_F(SystemActionTest, CloseButtonHidesOrExits)
{
    struct Case {
        bool minimizeOnExit;
        bool exitAllowed;
        bool exits;
        bool trayShown = true;
    };
    // The columns are minimizeOnExit, exitAllowed, the expected exit and the tray icon, which is
    // shown where left out. The application exits when exitAllowed is true and either
    // minimizeOnExit is false or there is no tray icon: {true, true} hides with an icon and exits
    // without one.
    const Case cases[] = {
        {true, true, false},
        {true, false, false},
        // The close shortcut always hides.
        {false, false, false},
        {false, true, true},
        // With no tray icon to bring it back, hiding would strand the user.
        {true, true, true, false},
        {false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "minimizeOnExit " << c.minimizeOnExit << ", exitAllowed " << c.exitAllowed
                                        << ", tray " << c.trayShown);
        // The setting is read only while a container is built, so each case needs a new one.
        container_.reset();
        journal.clear();
        log.clear();
        exits.clear();
        // Empties the file, so the savedConfig() check below proves a save made by this case and
        // not by the one before.
        runTask(preferences.clearPreferences());
        config.appSettingProps.minimizeOnExit = c.minimizeOnExit;
        container().notifier(trayShownProvider).set(c.trayShown);

        runTask(action().handleClose(c.exitAllowed), 15s);

        EXPECT_TRUE(savedConfig().has_value());
        if (c.exits) {
            EXPECT_EQ(exits, std::vector<int>{0});
            EXPECT_TRUE(journal.contains(QStringLiteral("window.close")));
            EXPECT_FALSE(journal.contains(QStringLiteral("window.hide")));
            // The ordered exit ran: the system DNS put back, the exit logged.
            EXPECT_TRUE(journal.contains(QStringLiteral("dns.shutdown")));
            EXPECT_TRUE(loggedExit());
        } else {
            // On the hide path the save's capture comes first, then the system's back step, then
            // the window is hidden; the journal must hold nothing more.
            EXPECT_EQ(journal, (QStringList{"window.capture", "system.back", "window.hide"}));
            EXPECT_TRUE(exits.empty());
            // Hiding must not even create the coordinator, since that would mean an exit run had
            // begun.
            EXPECT_EQ(action().exitCoordinator(), nullptr);
            // The core keeps running: nothing closed it.
            EXPECT_FALSE(loggedExit());
        }
    }
}

TEST_F(SystemActionTest, UnreadablePreferencesExitDoesNotSave)
{
    // With false the exit does all but the save, so whatever is in the preferences file stays as
    // it was. Neither a document nor a geometry capture may turn up.
    runTask(action().handleExit(false), 15s);

    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(savedConfig().has_value());
    EXPECT_FALSE(window.calls.contains(QStringLiteral("capture")));
}

// A settings document the store does not take is logged, and the exit (or
// the hide to the tray) goes on all the same.
TEST_F(SystemActionTest, ASaveTheStoreRefusesIsLoggedAndTheExitGoesOn)
{
    // Has to come before the first action() call, which builds the container with the store chosen
    // here.
    preferencesRefuse = true;
    runTask(action().handleClose(false), 15s);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Preferences save failed: the preference store did not write the settings document")));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("hide")));

    // Cleared so that the next match must come from the exit's own save and not from the line the
    // close logged.
    log.clear();
    runTask(action().handleExit(), 15s);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Preferences save failed: the preference store did not write the settings document")));
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(loggedExit());
    EXPECT_FALSE(savedConfig().has_value());
}

TEST_F(SystemActionTest, SavingCapturesTheWindowGeometry)
{
    WindowProps captured;
    captured.width = 700;
    captured.height = 500;
    struct Case {
        const char *name;
        bool withWindow;
        bool captureFails;
        std::optional<WindowProps> captured;
        double savedWidth;
    };
    // The width setting starts at 900, and only a geometry the window really hands over replaces
    // it: 700 in the first case. When the window reports none, the capture fails or there is no
    // window, 900 is kept and still saved.
    const Case cases[] = {
        {"captured", true, false, captured, 700},
        {"maximised: nothing captured", true, false, std::nullopt, 900},
        {"capture failed", true, true, std::nullopt, 900},
        {"no window", false, false, captured, 900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        container_.reset();
        log.clear();
        // Takes effect because the container was dropped above and is built again by the
        // savePreferences() call; the two window fields below are read by the fake itself.
        withWindow = c.withWindow;
        window.captureFails = c.captureFails;
        window.captured = c.captured;
        config.windowProps.width = 900;

        runTask(action().savePreferences());

        // A captured size goes into the live setting as well as into the saved document, so both
        // are compared.
        EXPECT_EQ(container().read(windowSettingProvider).width, c.savedWidth);
        const std::optional<Config> saved = savedConfig();
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->windowProps.width, c.savedWidth);
        // Compared with the flag itself, so the line must appear in the failing case and must be
        // absent in the others.
        EXPECT_EQ(log.contains(QStringLiteral("Window geometry capture failed: no bounds")), c.captureFails);
    }
}

TEST_F(SystemActionTest, WatchdogEndsAHungExitOnce)
{
    // Shortened before action() builds the container, or the watchdog would keep its 3 s.
    exitTimeout = 50ms;
    // Holds the exit at the window's close step, which lies after the tray and DNS shutdowns and
    // before the core is closed.
    window.closeGate.close();
    bool finished = false;
    // Sets done only once handleExit() has ended, which tells a process exit made by the watchdog
    // from one made by a completed run.
    auto waiting = [](SystemAction &action, bool &done) -> QCoro::Task<void> {
        co_await action.handleExit();
        done = true;
    };
    QCoro::Task<void> run = waiting(action(), finished);

    ASSERT_TRUE(waitUntil([this] { return !exits.empty(); }));
    // The exit code is already recorded while handleExit() still waits at the gate, so it came
    // from the watchdog; the core is not closed yet either.
    EXPECT_FALSE(finished);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(loggedExit());

    // The hung step ends after all: the run goes on to the core, and the
    // exit it reaches again is the one the watchdog already ran.
    window.closeGate.open();
    runTask(std::move(run), 15s);
    EXPECT_TRUE(finished);
    EXPECT_EQ(exits, std::vector<int>{0});
    // The resumed run reaches the exit a second time, yet the system's exit hook and the process
    // exit each stay at one.
    EXPECT_EQ(system.hooks.count(QStringLiteral("exit")), 1);
    EXPECT_TRUE(loggedExit());
}

TEST_F(SystemActionTest, FailingStepsDoNotStopTheExitAndTheFirstErrorIsRaisedAfter)
{
    // Two steps fail in one run, the tray early and the window later, to show which error is
    // logged and which is raised.
    tray.shutdownFails = true;
    window.closeFails = true;

    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the type and
    // fails if nothing is thrown at all.
    EXPECT_THROW(
        {
            try {
                runTask(action().handleExit(), 15s);
            } catch (const std::runtime_error &error) {
                // The tray fails earlier, but its error is only logged, so the one raised to the
                // caller is the window's.
                EXPECT_STREQ(error.what(), "window gone");
                throw;
            }
        },
        std::runtime_error);

    // The process exit was still reached, with code 0, before the error came out to the caller.
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(log.contains(QStringLiteral("Tray shutdown failed: status item gone")));
    EXPECT_TRUE(loggedExit());
    EXPECT_TRUE(savedConfig().has_value());
}

TEST_F(SystemActionTest, ASelectionWrittenJustBeforeTheExitIsInTheDatabase)
{
    Profile profile = Profile::normal(QStringLiteral("work"), QStringLiteral("https://example.com/sub"));
    profile.id = 7;
    (void)runTask(db->profilesDao().put(*db, profile));
    ProviderSubscription watching = container().listen(profilesProvider, [](const QList<Profile> &) {});
    // The provider gets its list through the event loop, so the stored profile has to arrive
    // before the test changes it.
    ASSERT_TRUE(waitUntil([this] { return container().read(profilesProvider).size() == 1; }));

    profile.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("Tokyo")}};
    // Nothing here waits for the write this starts. The exit follows at once and has to see it
    // through before it ends.
    container().notifier(profilesProvider).put(profile);
    runTask(action().handleExit(), 15s);
    watching.close();

    // Opened anew on the same file, so the check reads what was stored and not the state a
    // provider still holds.
    const std::unique_ptr<Database> reopened = openDatabase();
    const QList<Profile> stored = runTask(reopened->profilesDao().query());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().selectedMap, profile.selectedMap);
    runTask(reopened->close());
}

TEST_F(SystemActionTest, TheMenuTogglesFlipOneSettingEach)
{
    struct Case {
        const char *name;
        std::function<void(ProviderContainer &)> toggle;
        std::function<bool(ProviderContainer &)> read;
    };
    const Case cases[] = {
        {"auto launch", [](ProviderContainer &c) { c.notifier(systemActionProvider).updateAutoLaunch(); },
            [](ProviderContainer &c) { return c.read(appSettingProvider).autoLaunch; }},
        {"system proxy", [](ProviderContainer &c) { c.notifier(systemActionProvider).updateSystemProxy(); },
            [](ProviderContainer &c) { return c.read(networkSettingProvider).systemProxy; }},
        {"tun", [](ProviderContainer &c) { c.notifier(systemActionProvider).updateTun(); },
            [](ProviderContainer &c) { return c.read(patchClashConfigProvider).tun.enable; }},
        {"tray title", [](ProviderContainer &c) { c.notifier(commonActionProvider).updateSpeedStatistics(); },
            [](ProviderContainer &c) { return c.read(appSettingProvider).showTrayTitle; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each toggle starts from the settings in config and not from what the previous case left.
        container_.reset();
        ProviderContainer &state = container();
        const Config before = state.read(configProvider);
        const bool was = c.read(state);
        c.toggle(state);
        EXPECT_EQ(c.read(state), !was);
        // The second flip has to restore the first value, and the whole config is then compared
        // with the snapshot, so a toggle that leaves another setting changed fails too.
        c.toggle(state);
        EXPECT_EQ(c.read(state), was);
        EXPECT_EQ(state.read(configProvider), before);
    }
    // The TUN switch keeps the other TUN fields.
    config.patchClashConfig.tun.stack = TunStack::system;
    // The new stack value reaches the providers only through a rebuilt container.
    container_.reset();
    action().updateTun();
    EXPECT_TRUE(container().read(patchClashConfigProvider).tun.enable);
    EXPECT_EQ(container().read(patchClashConfigProvider).tun.stack, TunStack::system);
}

TEST_F(SystemActionTest, CopyProxyEnvPutsOneLineOnTheClipboard)
{
    // The clipboard belongs to the whole application, so text left by something else must not pass
    // for the result.
    QGuiApplication::clipboard()->clear();
    runTask(action().copyProxyEnv());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("export all_proxy=http://127.0.0.1:7890"));

    // The port in the line follows mixedPort: 7890 with the untouched config, 7999 after this
    // change and a rebuild.
    config.patchClashConfig.mixedPort = 7999;
    container_.reset();
    runTask(action().copyProxyEnv());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("export all_proxy=http://127.0.0.1:7999"));
}

TEST_F(SystemActionTest, LocalAddressIsClearedThenReadAgain)
{
    container().notifier(localIpProvider).set(QStringLiteral("203.0.113.5"));
    // The task runs up to its first pause before the call returns, so the old address is already
    // cleared on the next line while the new one is not read yet.
    QCoro::Task<void> refresh = action().updateLocalIp();
    EXPECT_EQ(container().read(localIpProvider), std::nullopt);
    runTask(std::move(refresh));
    // Compared with what the machine itself reports, so the test does not depend on a fixed
    // address.
    EXPECT_EQ(container().read(localIpProvider), std::optional<QString>(getLocalIpAddress()));
}

// The address is read again after a pause: when the container went meanwhile
// (the application quit), nothing of it is touched.
TEST_F(SystemActionTest, ALocalAddressReadAfterTheContainerWentTouchesNothing)
{
    QCoro::Task<void> refresh = action().updateLocalIp();
    // The refresh is suspended at this point, and the action it belongs to is destroyed with the
    // container. Resuming it has to end without using either.
    container_.reset();
    runTask(std::move(refresh));
    // container() builds on demand, so this also shows that nothing asked the fixture for a new
    // one.
    EXPECT_FALSE(container_);
}

TEST_F(SystemActionTest, TrafficPollsNeverPileUp)
{
    container_.reset();
    std::vector<BuildOverride> overrides{coreHandlerProvider.overrideWithBuild(&polls)};
    ProviderContainer state(overrides);
    core.answers[CoreMethod::getTraffic] = Json::object({{"up", 1}, {"down", 2}});
    core.answers[CoreMethod::getTotalTraffic] = Json::object({{"up", 30}, {"down", 40}});
    // Holds the getTraffic answer back, which keeps the first poll running until the gate opens.
    core.gates[CoreMethod::getTraffic].close();

    CommonAction &common = state.notifier(commonActionProvider);
    QCoro::Task<void> slow = common.updateTraffic();
    EXPECT_TRUE(common.trafficBusy());
    // The next tick comes while the poll still runs: it asks nothing.
    runTask(common.updateTraffic());
    EXPECT_EQ(core.count(CoreMethod::getTraffic), 1);
    // The total has been asked for while the other answer is still held, so neither request waits
    // for the other; the second updateTraffic() added to neither count.
    EXPECT_EQ(core.count(CoreMethod::getTotalTraffic), 1);

    core.gates[CoreMethod::getTraffic].open();
    runTask(std::move(slow));
    EXPECT_FALSE(common.trafficBusy());
    // One sample for two calls: the call that found the poll busy left nothing behind to run
    // later.
    EXPECT_EQ(state.read(trafficsProvider).list(), (QList<Traffic>{Traffic{1, 2}}));
    EXPECT_EQ(state.read(totalTrafficProvider), (Traffic{30, 40}));
}

// A poll still waiting on the core when the container goes (the application
// quits) ends without touching the gone action or its container.
TEST_F(SystemActionTest, ATrafficPollThatEndsAfterTheContainerWentTouchesNothing)
{
    container_.reset();
    std::vector<BuildOverride> overrides{coreHandlerProvider.overrideWithBuild(&polls)};
    // Held by pointer so that it can be destroyed in the middle of the test, while the poll is
    // still waiting.
    auto state = std::make_unique<ProviderContainer>(overrides);
    core.answers[CoreMethod::getTraffic] = Json::object({{"up", 1}, {"down", 2}});
    core.answers[CoreMethod::getTotalTraffic] = Json::object({{"up", 30}, {"down", 40}});
    core.gates[CoreMethod::getTraffic].close();
    QCoro::Task<void> slow = state->notifier(commonActionProvider).updateTraffic();
    // Makes sure the poll has reached the core; otherwise destroying the container would not
    // interrupt anything.
    ASSERT_EQ(core.count(CoreMethod::getTraffic), 1);
    // Must come before the gate opens: in the other order the poll could end with its container
    // still alive.
    state.reset();
    core.gates[CoreMethod::getTraffic].open();
    runTask(std::move(slow));
    EXPECT_FALSE(log.contains(QStringLiteral("updateTraffic error: ")));
}

TEST_F(SystemActionTest, AFailingTrafficRequestIsLoggedAndSkipped)
{
    container_.reset();
    std::vector<BuildOverride> overrides{coreHandlerProvider.overrideWithBuild(&polls)};
    ProviderContainer state(overrides);
    // Only this request fails. The total is still answered, and {3, 4} has to be stored although
    // no sample is added to the list.
    core.failing.insert(CoreMethod::getTraffic);
    core.answers[CoreMethod::getTotalTraffic] = Json::object({{"up", 3}, {"down", 4}});

    CommonAction &common = state.notifier(commonActionProvider);
    runTask(common.updateTraffic());

    EXPECT_TRUE(state.read(trafficsProvider).list().isEmpty());
    EXPECT_EQ(state.read(totalTrafficProvider), (Traffic{3, 4}));
    EXPECT_TRUE(log.contains(QStringLiteral("updateTraffic error: ")));
    // The busy mark has to be cleared after a failure too, or the following polls would be turned
    // away.
    EXPECT_FALSE(common.trafficBusy());
    // The next second polls again.
    core.failing.clear();
    runTask(common.updateTraffic());
    EXPECT_EQ(state.read(trafficsProvider).list().size(), 1);
}

TEST(AppVisibleTest, LifecycleStatesDecideVisibility)
{
    struct Case {
        std::optional<AppLifecycleState> state;
        bool visible;
    };
    // No known state counts as visible, and so does inactive; hidden, paused and detached do not.
    const Case cases[] = {
        {std::nullopt, true},
        {AppLifecycleState::resumed, true},
        {AppLifecycleState::inactive, true},
        {AppLifecycleState::hidden, false},
        {AppLifecycleState::paused, false},
        {AppLifecycleState::detached, false},
    };
    ProviderContainer container;
    for (const Case &c : cases) {
        // Starts from the opposite value, so updateAppVisible() has to write the expected one in
        // each case and cannot pass by leaving it alone.
        container.notifier(appVisibleProvider).set(!c.visible);
        updateAppVisible(container, c.state);
        EXPECT_EQ(container.read(appVisibleProvider), c.visible);
    }
}

} // namespace
