// The core action over a scripted lifecycle (start and restart answer what a
// test sets, optionally after a gate) and a scripted setup side whose apply
// runs its preload, as the core's setup does, and can be held at a gate.

#include "common/files/app_path.h"
#include "core/core_controller.h"
#include "providers/actions/core_action.h"
#include "providers/actions/ports.h"
#include "providers/actions/setup_action_running.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/action_ports_fake.h"
#include "providers/fakes/core_fake.h"
#include "providers/fakes/gate.h"
#include "providers/fakes/global_state_fake.h"
#include "providers/seams/global_state.h"
#include "providers/setup.h"
#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

/// The setup side a restart brings back: records each apply (forced, with a
/// preload) and answers `applyAnswer`; a closed `applyGate` holds every apply.
class RestartedSetupSide : public SetupActionRunning {
public:
    // One recorded call of applyProfile. The defaulted comparison lets a test check a whole list
    // of applies in one EXPECT_EQ.
    struct Apply {
        bool force = false;
        bool withPreload = false;
        bool operator==(const Apply &) const = default;
    };

    QList<Apply> applies;
    bool applyAnswer = true;
    Gate applyGate;

    ActionState build() override { return {}; }

protected:
    // The call is recorded before the gate is awaited, so a test can wait for `applies` to grow
    // and know that an apply is under way while it is still held.
    QCoro::Task<bool> applyProfile(bool force, CoreController::PreloadInvoke preloadInvoke, bool) override
    {
        applies.append(Apply{force, static_cast<bool>(preloadInvoke)});
        // The coroutine awaits its own copy of the gate. Opening the member later still releases
        // it, which the tests that open `applyGate` during an apply rely on.
        const Gate gate = applyGate;
        co_await gate.pass();
        // The preload is empty when a stopped run is restarted, so it must be checked before the
        // call. It runs after the gate and before the answer, so a held apply has not run its
        // preload yet.
        if (preloadInvoke) {
            co_await preloadInvoke();
        }
        co_return applyAnswer;
    }
    void applyProfileDebounce(bool) override { }
    void cancelPendingApply() override { }
    QCoro::Task<bool> inputsApplied() override { co_return true; }
};

const NotifierProvider<RestartedSetupSide> restartedSetupSideProvider(QStringLiteral("restartedSetupSideProvider"));

/// The core action over a scripted lifecycle: each command is counted,
/// waits at its gate, and answers `outcome` or throws `failure`.
class LifecycleScriptedCoreAction : public CoreAction {
public:
    int starts = 0;
    int restarts = 0;
    CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
    // Takes precedence over `outcome` while set. A test resets it to let the next command succeed.
    std::optional<DesktopCoreFailure> failure;
    Gate lifecycleGate;

    // Counted on entry, before the gate, so `starts` includes a command that is still held or that
    // later throws.
    QCoro::Task<CoreLifecycleResult> startLifecycle() override
    {
        ++starts;
        co_return co_await answer();
    }
    QCoro::Task<CoreLifecycleResult> restartLifecycle() override
    {
        ++restarts;
        co_return co_await answer();
    }
    // Looked up in the container that owns this action, so the core action drives the same
    // instance that the fixture's setup() hands to the test.
    SetupActionRunning *setupAction() override { return &ref().container().notifier(restartedSetupSideProvider); }

private:
    QCoro::Task<CoreLifecycleResult> answer()
    {
        const Gate gate = lifecycleGate;
        co_await gate.pass();
        // Read after the gate has been passed, so a failure or outcome set while a command is held
        // still decides its answer.
        if (failure) {
            throw *failure;
        }
        co_return CoreLifecycleResult{outcome};
    }
};

const NotifierProvider<LifecycleScriptedCoreAction> scriptedCoreActionProvider(
    QStringLiteral("scriptedCoreActionProvider"));

// Runs the core action against fakes owned by the fixture. The container is built on first use and
// may be dropped and rebuilt within a test; the fakes outlive it and keep what they recorded.
class CoreActionTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    FakeCore core;
    // Built from `home`, which has to be declared earlier because both paths read it during
    // initialisation.
    AppPath paths{fixedPath(home.path()), fixedPath(home.path() + QStringLiteral("/tmp"))};
    CoreController controller{core, paths};
    RecordingGlobalState global;
    RecordingProxiesAction proxies;
    LogCapture log;
    // Declared last so that it is destroyed first: its overrides hold plain pointers to the
    // controller and the fakes above.
    std::unique_ptr<ProviderContainer> container_;

    // Builds the container on the first call and returns the same one until `container_` is reset.
    ProviderContainer &container()
    {
        if (!container_) {
            std::vector<BuildOverride> overrides = buildConfigOverrides(Config());
            overrides.push_back(coreHandlerProvider.overrideWithBuild(&controller));
            // The cast passes a pointer of the interface type, not one to the recording fake.
            overrides.push_back(globalStateProvider.overrideWithBuild(static_cast<GlobalState *>(&global)));
            overrides.push_back(
                proxiesActionPortProvider.overrideWithBuild(static_cast<ProxiesActionPort *>(&proxies)));
            overrides.push_back(initProvider.overrideWithBuild(true));
            container_ = std::make_unique<ProviderContainer>(overrides);
            // Can be set only once the container exists, since the container itself is built from
            // an override pointing at `global`. It is set again for each rebuilt container.
            global.container = container_.get();
        }
        return *container_;
    }

    // Creates the container if needed. What a test scripts on the action or the setup side belongs
    // to that container, so after a reset both start again from their defaults.
    LifecycleScriptedCoreAction &action() { return container().notifier(scriptedCoreActionProvider); }
    RestartedSetupSide &setup() { return container().notifier(restartedSetupSideProvider); }
    CoreStatus status() { return container().read(coreStatusProvider); }

    // Drops the container while the fakes it points to still exist, then gives the event loop a
    // turn before the fixture's members go.
    void TearDown() override
    {
        container_.reset();
        spinFor(0ms);
    }

    // Spins the event loop for up to 500 turns of 10 ms, about five seconds. The condition is
    // tested before each turn and once more at the end, so it is evaluated repeatedly and must
    // have no side effects.
    template <typename F> bool waitUntil(F condition)
    {
        for (int turn = 0; turn < 500 && !condition(); ++turn) {
            spinFor(10ms);
        }
        return condition();
    }
};

TEST_F(CoreActionTest, StartConnectsAfterInitialisingAFreshCore)
{
    core.answers[CoreMethod::getIsInit] = Json(false);
    core.answers[CoreMethod::initClash] = Json(true);
    // Closed before the start, so that the start stops inside initClash and the status in between
    // can be seen.
    core.gates[CoreMethod::initClash].close();
    // A QCoro task begins running when it is called, so the start is already under way here and
    // goes on as waitUntil turns the event loop.
    QCoro::Task<void> starting = action().startCore();
    ASSERT_TRUE(waitUntil([&] { return core.count(CoreMethod::initClash) == 1; }));
    EXPECT_EQ(status(), CoreStatus::connecting) << "connected only once the core is initialised";

    core.gates[CoreMethod::initClash].open();
    runTask(std::move(starting));
    EXPECT_EQ(status(), CoreStatus::connected);
    EXPECT_EQ(action().starts, 1);
    // Compares the full list in order: the core is asked whether it is initialised before it is
    // told to initialise, and nothing else is sent.
    EXPECT_EQ(core.sent, (QStringList{QStringLiteral("getIsInit"), QStringLiteral("initClash")}));
    EXPECT_TRUE(log.contains(QStringLiteral("init result: true")));
    EXPECT_TRUE(proxies.calls.isEmpty());
    EXPECT_TRUE(global.failures.isEmpty());
}

TEST_F(CoreActionTest, AnInitialisedCoreGetsItsGroupsRefreshedInstead)
{
    // This answer selects the branch: true leads to updateGroups on the proxies action, false to
    // initClash.
    core.answers[CoreMethod::getIsInit] = Json(true);
    runTask(action().startCore());
    EXPECT_EQ(core.count(CoreMethod::initClash), 0);
    EXPECT_EQ(proxies.calls, QStringList{QStringLiteral("updateGroups")});
    EXPECT_EQ(status(), CoreStatus::connected);
}

// A false answer from initClash is a result, not an exception, so the start still ends connected
// and shows no failure.
TEST_F(CoreActionTest, AnInitRefusedIsOnlyLogged)
{
    core.answers[CoreMethod::getIsInit] = Json(false);
    core.answers[CoreMethod::initClash] = Json(false);
    runTask(action().startCore());
    EXPECT_TRUE(log.contains(QStringLiteral("init result: false")));
    EXPECT_EQ(status(), CoreStatus::connected);
    EXPECT_TRUE(global.failures.isEmpty());
}

TEST_F(CoreActionTest, ASupersededStartStaysConnectingAndSkipsTheInitialisation)
{
    action().outcome = CoreLifecycleOutcome::superseded;
    runTask(action().startCore());
    EXPECT_EQ(status(), CoreStatus::connecting);
    // Not even getIsInit is sent, so a superseded start leaves the core alone after the lifecycle
    // has answered.
    EXPECT_TRUE(core.sent.isEmpty());
    EXPECT_TRUE(global.failures.isEmpty());
}

TEST_F(CoreActionTest, ACoalescedStartCountsAsApplied)
{
    core.answers[CoreMethod::getIsInit] = Json(true);
    action().outcome = CoreLifecycleOutcome::coalesced;
    runTask(action().startCore());
    EXPECT_EQ(status(), CoreStatus::connected);
}

// The failure comes from two places: the lifecycle command itself, or the getIsInit call after a
// lifecycle that went well. Both have to end in the same status and in one notification.
TEST_F(CoreActionTest, AFailedStartOrInitialisationDisconnectsAndIsShownWithoutRaising)
{
    struct Case {
        const char *name;
        bool lifecycleFails;
        bool initFails;
    };
    for (const Case &c : {Case{"lifecycle", true, false}, Case{"init", false, true}}) {
        SCOPED_TRACE(c.name);
        // A new container brings a new action without the failure of the previous case. The fakes
        // belong to the fixture and are cleared by hand below.
        container_.reset();
        global.failures.clear();
        core.sent.clear();
        core.failing.clear();
        if (c.lifecycleFails) {
            action().failure = DesktopCoreFailure(QStringLiteral("start_failed"), DesktopCorePhase::starting, 1);
        }
        if (c.initFails) {
            core.failing.insert(CoreMethod::getIsInit);
        }
        EXPECT_NO_THROW(runTask(action().startCore()));
        EXPECT_EQ(status(), CoreStatus::disconnected);
        // An assertion that stops the test, because the lines below index the first failure.
        ASSERT_EQ(global.failures.size(), 1);
        EXPECT_EQ(global.failures[0].display, FailureDisplay::notification);
        EXPECT_FALSE(global.failures[0].text.isEmpty());
    }
}

TEST_F(CoreActionTest, RequestsDuringTheRestartShareOneRestartAndOneAnswer)
{
    core.answers[CoreMethod::getIsInit] = Json(true);
    // Holds the first request inside restartLifecycle, so the second and third arrive while that
    // restart is still running.
    action().lifecycleGate.close();
    QCoro::Task<bool> first = action().restartCore();
    QCoro::Task<bool> second = action().restartCore();
    QCoro::Task<bool> third = action().restartCore();
    EXPECT_TRUE(action().restarting());
    EXPECT_EQ(status(), CoreStatus::connecting);

    action().lifecycleGate.open();
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_TRUE(runTask(std::move(third)));
    EXPECT_EQ(action().restarts, 1);
    // Counts calls of restartCore, not restarts: three requests, one restart and one apply.
    EXPECT_EQ(action().restartRequests(), 3);
    EXPECT_EQ(setup().applies.size(), 1) << "the three requests are handled by one re-apply";
    EXPECT_FALSE(action().restarting());
    EXPECT_EQ(status(), CoreStatus::connected);
}

TEST_F(CoreActionTest, ARequestDuringTheReapplyGivesOneMoreApplyPass)
{
    core.answers[CoreMethod::getIsInit] = Json(true);
    // Only the apply is held here, so the first request gets through the lifecycle and the core
    // check and then waits in its apply.
    setup().applyGate.close();
    QCoro::Task<bool> first = action().restartCore();
    ASSERT_TRUE(waitUntil([&] { return setup().applies.size() == 1; }));
    QCoro::Task<bool> second = action().restartCore();
    setup().applyGate.open();
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    // The core was already restarted when the second request came, so that request costs another
    // apply but not another restart: one restart, two applies.
    EXPECT_EQ(action().restarts, 1);
    EXPECT_EQ(setup().applies.size(), 2);

    // After the worker has ended, a request starts a new one.
    EXPECT_TRUE(runTask(action().restartCore()));
    EXPECT_EQ(action().restarts, 2);
    EXPECT_EQ(setup().applies.size(), 3);
}

// Runs a restart once with the run started and once with it stopped. Started, the apply carries a
// preload and the listener is started once; stopped, there is no preload and no listener start.
TEST_F(CoreActionTest, ARestartBringsTheRunBackAsItWas)
{
    struct Case {
        const char *name;
        bool running;
        QList<RestartedSetupSide::Apply> applies;
        int listenerStarts;
    };
    const QList<Case> cases{
        {"running: the listener beside a forced apply", true, {{true, true}}, 1},
        {"stopped: only a forced apply", false, {{true, false}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        container_.reset();
        // The fake core outlives the container, so its record is cleared to keep the listener
        // start of the first case out of the second.
        core.sent.clear();
        core.answers[CoreMethod::getIsInit] = Json(true);
        if (c.running) {
            setup().setLocalRunning(true);
        }
        // Taken before the restart, to be compared with the start time afterwards.
        const std::optional<DateTime> startedAt = setup().startTime();
        global.firstStartPending = true;
        EXPECT_TRUE(runTask(action().restartCore()));
        EXPECT_EQ(setup().applies, c.applies);
        EXPECT_EQ(core.count(CoreMethod::startListener), c.listenerStarts);
        EXPECT_EQ(container().read(isStartProvider), c.running);
        // Set to true before the restart. Bringing back a running run clears it, while a stopped
        // one leaves it pending.
        EXPECT_EQ(global.firstStartPending, !c.running);
        EXPECT_EQ(setup().startTime(), startedAt) << "a run restarted keeps its start time";
        EXPECT_EQ(status(), CoreStatus::connected);
    }
}

// Differs from a plain start, which stays connecting until initClash has answered. A restart is
// already connected while initClash is held, but its apply still waits for it.
TEST_F(CoreActionTest, ARestartIsConnectedBeforeTheCoreIsInitialised)
{
    core.answers[CoreMethod::getIsInit] = Json(false);
    core.answers[CoreMethod::initClash] = Json(true);
    core.gates[CoreMethod::initClash].close();
    QCoro::Task<bool> restarting = action().restartCore();
    ASSERT_TRUE(waitUntil([&] { return core.count(CoreMethod::initClash) == 1; }));
    EXPECT_EQ(status(), CoreStatus::connected);
    EXPECT_TRUE(setup().applies.isEmpty()) << "the profile follows the initialisation";
    core.gates[CoreMethod::initClash].open();
    EXPECT_TRUE(runTask(std::move(restarting)));
    EXPECT_EQ(setup().applies.size(), 1);
}

TEST_F(CoreActionTest, ASupersededRestartAnswersFalseAndChangesNothingMore)
{
    action().outcome = CoreLifecycleOutcome::superseded;
    EXPECT_FALSE(runTask(action().restartCore()));
    EXPECT_EQ(status(), CoreStatus::connecting);
    EXPECT_TRUE(core.sent.isEmpty());
    EXPECT_TRUE(setup().applies.isEmpty());
    // The superseded restart must also end its worker, or later requests would join one that no
    // longer does anything.
    EXPECT_FALSE(action().restarting());
}

// The false answer of the apply becomes the answer of the restart. The status stays connected,
// because the core itself did come up.
TEST_F(CoreActionTest, AFailedReapplyAnswersFalseWithoutRaising)
{
    core.answers[CoreMethod::getIsInit] = Json(true);
    setup().applyAnswer = false;
    EXPECT_FALSE(runTask(action().restartCore()));
    EXPECT_EQ(status(), CoreStatus::connected);
}

TEST_F(CoreActionTest, AFailedRestartDisconnectsAndRaisesToEverySharingCaller)
{
    action().failure = DesktopCoreFailure(QStringLiteral("start_failed"), DesktopCorePhase::starting, 2);
    // Keeps the first restart open until the second request has joined it, so that one failure has
    // two callers to reach.
    action().lifecycleGate.close();
    QCoro::Task<bool> first = action().restartCore();
    QCoro::Task<bool> second = action().restartCore();
    action().lifecycleGate.open();
    EXPECT_THROW(runTask(std::move(first)), DesktopCoreFailure);
    EXPECT_THROW(runTask(std::move(second)), DesktopCoreFailure);
    EXPECT_EQ(status(), CoreStatus::disconnected);
    EXPECT_FALSE(action().restarting());
    EXPECT_TRUE(setup().applies.isEmpty());

    // The next request restarts afresh.
    action().failure.reset();
    core.answers[CoreMethod::getIsInit] = Json(true);
    EXPECT_TRUE(runTask(action().restartCore()));
    // One restart that failed and one that went well: the failure did not leave the action stuck
    // on the old attempt.
    EXPECT_EQ(action().restarts, 2);
    EXPECT_EQ(status(), CoreStatus::connected);
}

TEST_F(CoreActionTest, TheApplicationsCoreActionServesThePort)
{
    // Compares addresses, so the port must be the very notifier of the application's provider and
    // not a second instance. The scripted action plays no part here.
    EXPECT_EQ(container().read(coreActionPortProvider), &container().notifier(coreActionProvider));
}

} // namespace
