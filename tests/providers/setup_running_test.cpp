/*
 * Drives the start and stop half of the setup action against a fake core and checks which commands
 * go out, in what order, and what the local state says meanwhile. A scripted subclass stands in
 * for the apply half, so a test decides whether an apply succeeds and whether the inputs count as
 * unchanged. The fixture builds its provider container on first use from `config` and `safeMode`,
 * so both have to be set before anything touches the container. The core and global fakes outlive
 * a container reset, which lets a test loop over cases with a fresh action.
 */
#include "base/date_time.h"
#include "core/core_controller.h"
#include "core/records/core_method_exception.h"
#include "providers/actions/common_action.h"
#include "providers/actions/setup_action_running.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/core_fake.h"
#include "providers/fakes/global_state_fake.h"
#include "providers/seams/global_state.h"
#include "providers/setup.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

/// The running side over a setup side that records what it is asked: each
/// apply runs its preload (as the core's setup does beside its own work) and
/// answers `applyAnswer`.
class ScriptedSetupAction : public SetupActionRunning {
public:
    // One recorded call. It keeps whether a preload was passed and not the callable itself, so
    // that two records can be compared with ==.
    struct Apply {
        bool force = false;
        bool withPreload = false;
        bool silence = false;
        bool operator==(const Apply &) const = default;
    };

    // Filled before the preload is awaited, so a call is on record even when its preload throws.
    QList<Apply> applies;
    QList<bool> debounced;
    int pendingCancels = 0;
    // Read after the preload has finished, so a false answer means that the listener work ran and
    // the apply failed after it.
    bool applyAnswer = true;
    bool inputsAnswer = true;

    ActionState build() override
    {
        attachRunning();
        return {};
    }

protected:
    QCoro::Task<bool> applyProfile(bool force, CoreController::PreloadInvoke preloadInvoke, bool silence) override
    {
        applies.append(Apply{force, static_cast<bool>(preloadInvoke), silence});
        // The preload may be an empty callable, which must not be invoked. An exception from it
        // leaves through this coroutine, and then no answer is returned.
        if (preloadInvoke) {
            co_await preloadInvoke();
        }
        co_return applyAnswer;
    }
    void applyProfileDebounce(bool force) override { debounced.append(force); }
    void cancelPendingApply() override { ++pendingCancels; }
    QCoro::Task<bool> inputsApplied() override { co_return inputsAnswer; }
};

const NotifierProvider<ScriptedSetupAction> scriptedSetupProvider(QStringLiteral("scriptedSetupProvider"));

class SetupRunningTest : public ::testing::Test {
protected:
    FakeCore core;
    CoreController controller{core};
    RecordingGlobalState global;
    LogCapture log;
    // Taken over when the container is built. A change made later needs `container_.reset()`
    // first, or it is not seen.
    Config config;
    bool safeMode = false;
    std::unique_ptr<ProviderContainer> container_;

    // Builds the container on the first call and hands back the same one until it is reset.
    // `setup()` and `runTime()` go through here, so calling either of them also fixes the
    // settings.
    ProviderContainer &container()
    {
        if (!container_) {
            std::vector<BuildOverride> overrides = buildConfigOverrides(config);
            // The overrides hold plain pointers to fixture members. `container_` is declared after
            // those members, so it is destroyed before them.
            overrides.push_back(coreHandlerProvider.overrideWithBuild(&controller));
            overrides.push_back(globalStateProvider.overrideWithBuild(static_cast<GlobalState *>(&global)));
            overrides.push_back(safeModeProvider.overrideWithBuild(safeMode));
            overrides.push_back(initProvider.overrideWithBuild(true));
            container_ = std::make_unique<ProviderContainer>(overrides);
            // The fake needs the container that is current now. After a reset the old pointer is
            // stale until this line runs again.
            global.container = container_.get();
        }
        return *container_;
    }

    ScriptedSetupAction &setup() { return container().notifier(scriptedSetupProvider); }

    [[nodiscard]] std::optional<std::int64_t> runTime() { return container().read(runTimeProvider); }

    void TearDown() override
    {
        // The container goes first, while the core and global fakes it points to are still alive.
        // The loop is turned afterwards to flush what the teardown left queued.
        container_.reset();
        // Nothing of one test's debounced work may reach the next.
        spinFor(0ms);
    }

    // Polls for at most 1000 turns of 10 ms, about ten seconds, and leaves early once the
    // condition holds. The condition is asked again at the end, so it must be repeatable and free
    // of side effects.
    template <typename F> bool waitUntil(F condition)
    {
        for (int turn = 0; turn < 1000 && !condition(); ++turn) {
            spinFor(10ms);
        }
        return condition();
    }
};

TEST_F(SetupRunningTest, TheLocalStateChangesBeforeAnythingIsAwaited)
{
    // With the gate closed the start command stays unanswered, which holds the task open while the
    // local state is inspected.
    core.gates[CoreMethod::startListener].close();
    const std::int64_t before = DateTime::now().microsecondsSinceEpoch();
    // A QCoro task runs at once up to its first suspension, so whatever changes before the first
    // await has changed when this call returns.
    QCoro::Task<bool> starting = setup().setRunning(true);
    const std::int64_t after = DateTime::now().microsecondsSinceEpoch();
    // Counted from the start time on the wall clock, so bounded by what
    // passed around the call (a loaded machine may pause the test anywhere).
    ASSERT_TRUE(runTime().has_value());
    ASSERT_TRUE(setup().startTime().has_value());
    const std::int64_t started = setup().startTime()->microsecondsSinceEpoch();
    EXPECT_GE(started, before);
    EXPECT_LE(started, after);
    EXPECT_GE(*runTime(), 0);
    // The clock readings are in microseconds and the run time in milliseconds. If 2500
    // microseconds passed, the run time may be at most 2.
    EXPECT_LE(*runTime(), (after - started) / 1000);
    EXPECT_TRUE(container().read(isStartProvider));

    // The task cannot finish behind a closed gate, so the gate opens before the wait begins.
    core.gates[CoreMethod::startListener].open();
    EXPECT_TRUE(runTask(std::move(starting), 30s));
    EXPECT_EQ(core.count(CoreMethod::startListener), 1);
}

TEST_F(SetupRunningTest, AStopRightAfterAStartIsTheOnlyCommandSent)
{
    // Both calls are made without turning the event loop in between, so the stop arrives while the
    // start is still pending. The replaced start still answers true.
    QCoro::Task<bool> starting = setup().setRunning(true);
    QCoro::Task<bool> stopping = setup().setRunning(false);
    EXPECT_TRUE(runTask(std::move(starting)));
    EXPECT_TRUE(runTask(std::move(stopping)));

    EXPECT_EQ(core.count(CoreMethod::startListener), 0);
    EXPECT_EQ(core.count(CoreMethod::stopListener), 1);
    EXPECT_EQ(runTime(), std::nullopt);
    // The replaced start asks for no apply either.
    EXPECT_TRUE(setup().debounced.isEmpty());
}

TEST_F(SetupRunningTest, AStartBeforeStartUpHasFinishedDoesNothing)
{
    // The fixture builds with start-up marked as finished, so the flag is taken back once the
    // container exists.
    container().notifier(initProvider).set(false);
    EXPECT_TRUE(runTask(setup().setRunning(true)));
    EXPECT_EQ(runTime(), std::nullopt);
    EXPECT_TRUE(core.sent.isEmpty());
    EXPECT_FALSE(setup().ticking());
}

TEST_F(SetupRunningTest, AStartWhileSuspendedSendsNothingUntilTheNetworkIsLeft)
{
    // Has to come before the first `container()` call, which copies the excluded names into the
    // overrides.
    config.excludeSSIDs = {QStringLiteral("Office")};
    container().notifier(currentSSIDProvider).set(QStringLiteral("Office"));

    EXPECT_TRUE(runTask(setup().setRunning(true)));
    EXPECT_TRUE(container().read(isStartProvider));
    EXPECT_EQ(core.count(CoreMethod::startListener), 0);

    // Leaving the network: the listener starts once the change has settled.
    container().notifier(currentSSIDProvider).set(QStringLiteral("Home"));
    // Called by hand to report the change of network. The count directly below is still 0 because
    // the command waits for the change to settle.
    setup().syncSuspend();
    EXPECT_EQ(core.count(CoreMethod::startListener), 0);
    ASSERT_TRUE(waitUntil([this] { return core.count(CoreMethod::startListener) == 1; }));

    // Back on it: stopped again.
    container().notifier(currentSSIDProvider).set(QStringLiteral("Office"));
    setup().syncSuspend();
    ASSERT_TRUE(waitUntil([this] { return core.count(CoreMethod::stopListener) == 1; }));
    // Suspension stops the listener but not the run: the app still counts as started, which is why
    // leaving the network can start the listener again.
    EXPECT_TRUE(container().read(isStartProvider));
}

TEST_F(SetupRunningTest, SafeModeSendsNoListenerCommand)
{
    safeMode = true;
    EXPECT_TRUE(runTask(setup().setRunning(true)));
    EXPECT_TRUE(runTask(setup().setRunning(false)));
    EXPECT_EQ(core.count(CoreMethod::startListener), 0);
    EXPECT_EQ(core.count(CoreMethod::stopListener), 0);
}

TEST_F(SetupRunningTest, AStopClearsTheTrafficAndTheTotals)
{
    container().notifier(trafficsProvider).addTraffic(Traffic{5, 6});
    container().notifier(totalTrafficProvider).set(Traffic{50, 60});
    EXPECT_TRUE(runTask(setup().setRunning(true)));
    EXPECT_TRUE(runTask(setup().setRunning(false)));

    EXPECT_TRUE(container().read(trafficsProvider).list().isEmpty());
    EXPECT_EQ(container().read(totalTrafficProvider), (Traffic{0, 0}));
    EXPECT_EQ(core.count(CoreMethod::resetTraffic), 1);
    EXPECT_EQ(runTime(), std::nullopt);
    // The start and the stop together cancel a pending apply once.
    EXPECT_EQ(setup().pendingCancels, 1);
}

TEST_F(SetupRunningTest, AStartAppliesOnceMoreOnlyWhenTheInputsChanged)
{
    for (const bool applied : {true, false}) {
        SCOPED_TRACE(applied ? "unchanged" : "changed");
        // A new container brings a new action with empty records. The core keeps its log from the
        // earlier round, so the check below looks at the last command and not at a count.
        container_.reset();
        setup().inputsAnswer = applied;
        EXPECT_TRUE(runTask(setup().setRunning(true)));
        EXPECT_EQ(core.sent.last(), QStringLiteral("startListener"));
        // Changed inputs ask for one debounced apply with force set. Unchanged inputs ask for
        // none, and neither case applies directly.
        EXPECT_EQ(setup().debounced, applied ? QList<bool>{} : QList<bool>{true});
        EXPECT_TRUE(setup().applies.isEmpty());
    }
}

TEST_F(SetupRunningTest, FirstStartAfterLaunch)
{
    struct Case {
        const char *name;
        bool autoRun;
        QList<ScriptedSetupAction::Apply> applies;
        int listenerStarts;
        bool running;
    };
    // The inner braces are force, preload and silence. Both rows force the apply, and only the
    // auto-run row passes a preload, which is what sends the listener start.
    const Case cases[] = {
        {"auto-run off: applied once, no listener", false, {{true, false, false}}, 0, false},
        {"auto-run on: applied with the listener beside it", true, {{true, true, false}}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        container_.reset();
        // The core outlives the container, so its log is emptied to let each row count from zero.
        core.sent.clear();
        global.firstStartPending = true;
        config.appSettingProps.autoRun = c.autoRun;

        runTask(setup().initStatus());
        EXPECT_EQ(setup().applies, c.applies);
        EXPECT_EQ(core.count(CoreMethod::startListener), c.listenerStarts);
        EXPECT_EQ(container().read(isStartProvider), c.running);
        // The flag is used up only by a launch that really starts: it stays true in the first row
        // and turns false in the second.
        EXPECT_EQ(global.firstStartPending, !c.running);

        // Only the first call after launch does anything.
        global.firstStartPending = false;
        runTask(setup().initStatus());
        EXPECT_EQ(setup().applies, c.applies);
    }
}

TEST_F(SetupRunningTest, AFailedFirstStartStopsTheRunAgain)
{
    setup().applyAnswer = false;
    // The listener start goes out although the apply fails, and a single stop takes it back. The
    // failure comes back as a false answer, with nothing added to the global failures.
    EXPECT_FALSE(runTask(setup().setRunning(true, true)));
    EXPECT_EQ(runTime(), std::nullopt);
    EXPECT_EQ(core.count(CoreMethod::startListener), 1);
    EXPECT_EQ(core.count(CoreMethod::stopListener), 1);
    EXPECT_TRUE(global.failures.isEmpty());
}

TEST_F(SetupRunningTest, AnUnansweredStartRaisesAndRollsBack)
{
    core.unanswered.insert(CoreMethod::startListener);
    try {
        runTask(setup().setRunning(true));
        // Reached only when nothing was thrown. Without it a start that silently succeeds would
        // skip the catch block and its checks.
        ADD_FAILURE() << "the start did not raise";
    } catch (const CoreMethodException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("no_response"));
        EXPECT_EQ(error.message(), QStringLiteral("Core did not answer startListener"));
    }
    EXPECT_EQ(runTime(), std::nullopt);
    EXPECT_FALSE(setup().startTime().has_value());
    EXPECT_FALSE(setup().ticking());
}

TEST_F(SetupRunningTest, AnUnansweredStopRaisesAndStaysStopped)
{
    EXPECT_TRUE(runTask(setup().setRunning(true)));
    // Inserted after the start has succeeded, so that only the stop goes without an answer.
    core.unanswered.insert(CoreMethod::stopListener);
    try {
        runTask(setup().setRunning(false));
        ADD_FAILURE() << "the stop did not raise";
    } catch (const CoreMethodException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Core did not answer stopListener"));
    }
    // A missing answer does not bring the run back, unlike a stop that the core fails, which keeps
    // the app running.
    EXPECT_EQ(runTime(), std::nullopt);
    EXPECT_EQ(container().read(totalTrafficProvider), (Traffic{0, 0}));
}

TEST_F(SetupRunningTest, AStopThatRaisesLeavesTheAppRunningWithItsOldStartTime)
{
    EXPECT_TRUE(runTask(setup().setRunning(true)));
    const std::optional<DateTime> started = setup().startTime();
    ASSERT_TRUE(started.has_value());
    core.failing.insert(CoreMethod::stopListener);

    EXPECT_THROW(runTask(setup().setRunning(false)), CoreMethodException);
    // The old start time has to survive, or the run time shown would begin again from zero after a
    // failed stop.
    EXPECT_EQ(setup().startTime(), started);
    EXPECT_TRUE(container().read(isStartProvider));
}

TEST_F(SetupRunningTest, TheTickerRunsOnlyWhileTrafficIsShown)
{
    // The tray title and the window are the two things that show traffic. Both are off before the
    // start, so a running app alone must not tick.
    config.appSettingProps.showTrayTitle = false;
    container().notifier(appVisibleProvider).set(false);

    EXPECT_TRUE(runTask(setup().setRunning(true)));
    EXPECT_FALSE(setup().ticking());
    EXPECT_EQ(core.count(CoreMethod::getTraffic), 0);

    // The window shows: one refresh at once, then every second.
    container().notifier(appVisibleProvider).set(true);
    // Checked without turning the event loop, so the ticker and its first request must follow the
    // visibility change directly.
    EXPECT_TRUE(setup().ticking());
    EXPECT_EQ(core.count(CoreMethod::getTraffic), 1);

    container().notifier(appVisibleProvider).set(false);
    EXPECT_FALSE(setup().ticking());
    // The tray title keeps it running while the window is hidden.
    AppSettingProps props = container().read(appSettingProvider);
    props.showTrayTitle = true;
    container().notifier(appSettingProvider).set(props);
    EXPECT_TRUE(setup().ticking());

    // The tray title is still on here, so it is the stop alone that ends the ticker.
    EXPECT_TRUE(runTask(setup().setRunning(false)));
    EXPECT_FALSE(setup().ticking());
}

} // namespace
