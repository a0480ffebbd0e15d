/*
 * Exercises the debouncer, the throttler and `retry`, mostly without real waiting. A shared set of
 * hand-fired timers records each timer the code starts, and a test then fires them by index, in an
 * order of its choosing, to end a gap or window. The failure, Qt timer and retry tests do run the
 * event loop, since they depend on coroutines or real delays.
 */
#include "common/async/debouncer.h"
#include "common/async/retry.h"

#include "support/hand_fired_timers.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

using DebounceTimers = test::HandFiredTimers<OneShotTimers>;

// Fires the timer started `index`-th, when it is still pending.
bool fireDebounceTimer(DebounceTimers &timers, qsizetype index)
{
    // The entry is copied because firing can start another timer, which adds to `started` while
    // the callback is still running. An expired handle means the debouncer has let go of that
    // timer, so there is nothing left to fire.
    const auto timer = timers.started.at(index);
    if (timer.handle.expired()) {
        return false;
    }
    timer.fire();
    return true;
}

} // namespace

TEST(Debouncer, RunsOnlyTheLastCallOfATagAfterTheQuietGap)
{
    auto timers = std::make_shared<DebounceTimers>();
    Debouncer debouncer(timers);
    QStringList ran;
    for (int i = 1; i <= 3; ++i) {
        // `i` is captured by value, as the callback runs after the loop has moved on; the text
        // `save 3` below depends on it.
        debouncer.call(FunctionTag::savePreferences, [&, i] { ran.push_back(QStringLiteral("save %1").arg(i)); });
        if (i == 2) {
            debouncer.call(
                FunctionTag::updateGroups, [&] { ran.push_back(QStringLiteral("groups")); }, 5s);
        }
    }
    // Each call restarted its tag's gap: only the last timer of a tag is left.
    ASSERT_EQ(timers->started.size(), 4);
    // Timers start in the order save 1, save 2, groups, save 3, at indexes 0 to 3. Each save
    // replaces the one before it, so only indexes 2 and 3 are still pending.
    EXPECT_EQ(timers->pending(), 2);
    EXPECT_EQ(timers->started[0].delay, Debouncer::defaultDuration);
    EXPECT_EQ(timers->started[2].delay, 5s);
    EXPECT_FALSE(fireDebounceTimer(*timers, 1));
    EXPECT_TRUE(fireDebounceTimer(*timers, 2));
    EXPECT_TRUE(fireDebounceTimer(*timers, 3));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("groups"), QStringLiteral("save 3")}));
    EXPECT_FALSE(debouncer.isPending(FunctionTag::savePreferences));
}

TEST(Debouncer, TagsWithADetailDebounceApart)
{
    auto timers = std::make_shared<DebounceTimers>();
    Debouncer debouncer(timers);
    QStringList ran;
    debouncer.call(TaskTag(FunctionTag::changeProxy, QStringLiteral("A")), [&] { ran << QStringLiteral("A"); });
    debouncer.call(TaskTag(FunctionTag::changeProxy, QStringLiteral("B")), [&] { ran << QStringLiteral("B"); });
    EXPECT_EQ(timers->pending(), 2);
    // Firing in reverse order shows that the two details have separate timers: B runs first
    // although A was called first.
    fireDebounceTimer(*timers, 1);
    fireDebounceTimer(*timers, 0);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(TaskTag(FunctionTag::changeProxy, QStringLiteral("A")).toString(),
        QStringLiteral("(FunctionTag.changeProxy, A)"));
    EXPECT_EQ(TaskTag(FunctionTag::autoLaunch).toString(), QStringLiteral("FunctionTag.autoLaunch"));
}

TEST(Debouncer, ACancelledCallNeverRuns)
{
    auto timers = std::make_shared<DebounceTimers>();
    Debouncer debouncer(timers);
    bool ran = false;
    debouncer.call(FunctionTag::suspend, [&] { ran = true; });
    debouncer.cancel(FunctionTag::suspend);
    EXPECT_EQ(timers->pending(), 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(debouncer.isPending(FunctionTag::suspend));
}

TEST(Debouncer, ACallMadeWhileItsTagFiresWaitsForItsOwnGap)
{
    auto timers = std::make_shared<DebounceTimers>();
    Debouncer debouncer(timers);
    int runs = 0;
    // The callback refers to itself, so it needs a named `std::function`. The check on `runs` lets
    // it schedule itself once only, or every firing would start another timer.
    std::function<void()> again = [&] {
        ++runs;
        if (runs == 1) {
            debouncer.call(FunctionTag::updateGroups, again);
        }
    };
    debouncer.call(FunctionTag::updateGroups, again);
    fireDebounceTimer(*timers, 0);
    EXPECT_EQ(runs, 1);
    // The call made from inside the callback has to survive the clean-up of the firing that made
    // it. It gets timer 1, and `runs` stays at 1 until that one fires.
    EXPECT_TRUE(debouncer.isPending(FunctionTag::updateGroups));
    fireDebounceTimer(*timers, 1);
    EXPECT_EQ(runs, 2);
}

TEST(Debouncer, FailuresAreLoggedNeverRaised)
{
    test::LogCapture log;
    auto timers = std::make_shared<DebounceTimers>();
    Debouncer debouncer(timers);
    debouncer.call(FunctionTag::updateConfig, []() -> void { throw std::runtime_error("at once"); });
    // This one throws after its first suspension, when the timer's callback has already returned,
    // so the error can only be caught by whatever awaits the task. The other call throws directly
    // inside the timer's callback.
    debouncer.call(FunctionTag::applyProfile, []() -> QCoro::Task<> {
        co_await QCoro::sleepFor(5ms);
        throw std::runtime_error("later");
    });
    fireDebounceTimer(*timers, 0);
    fireDebounceTimer(*timers, 1);
    // The coroutine resumes from the event loop, so the loop must run past its 5 ms sleep before
    // the log is read.
    test::spinFor(80ms);
    EXPECT_TRUE(log.contains(QStringLiteral("Scheduled task FunctionTag.updateConfig failed: at once")));
    EXPECT_TRUE(log.contains(QStringLiteral("Scheduled task FunctionTag.applyProfile failed: later")));
}

TEST(Debouncer, QtTimersRunTheCallOnTheEventLoop)
{
    Debouncer debouncer;
    bool ran = false;
    debouncer.call(
        FunctionTag::savePreferences, [&] { ran = true; }, 1ms);
    // Even a 1 ms call must not run inside `call` itself; it waits for the event loop.
    EXPECT_FALSE(ran);
    test::spinFor(50ms);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(debouncer.isPending(FunctionTag::savePreferences));
}

TEST(Throttler, RunsTheFirstCallAndDropsTheRestOfTheWindow)
{
    auto timers = std::make_shared<DebounceTimers>();
    Throttler throttler(timers);
    int runs = 0;
    // `call` returns true when the call was dropped and false when it ran.
    EXPECT_FALSE(throttler.call(FunctionTag::dialerLoopNotifier, [&] { ++runs; }));
    EXPECT_TRUE(throttler.call(FunctionTag::dialerLoopNotifier, [&] { ++runs; }));
    EXPECT_FALSE(throttler.call(FunctionTag::loadedProvider, [&] { ++runs; }));
    // A dropped call starts no timer and so does not lengthen the window: three calls, two timers,
    // one for each tag.
    ASSERT_EQ(timers->started.size(), 2);
    EXPECT_EQ(timers->started[0].delay, Throttler::defaultDuration);
    // The window ends: the next call runs again.
    fireDebounceTimer(*timers, 0);
    EXPECT_FALSE(throttler.call(FunctionTag::dialerLoopNotifier, [&] { ++runs; }));
    // One run for the first call, one for the other tag and one after the window ended; the
    // dropped call adds none.
    EXPECT_EQ(runs, 3);
}

TEST(Retry, TriesThreeTimesWhileTheTestHolds)
{
    int attempts = 0;
    QElapsedTimer clock;
    clock.start();
    // The predicate answers whether to try again, so one that is always true uses up every
    // attempt, and the last result is returned rather than an error.
    const int result
        = test::runTask(retry([&]() -> QCoro::Task<int> { co_return ++attempts; }, [](const int &) { return true; }));
    EXPECT_EQ(result, 3);
    EXPECT_EQ(attempts, 3);
    // Three attempts have two gaps between them, 400 ms in all; the bound leaves 5 ms for timers
    // that fire a little early.
    EXPECT_GE(clock.elapsed(), 395); // two waits of 200 ms
}

TEST(Retry, StopsAtTheFirstAcceptedResult)
{
    int attempts = 0;
    // Attempt 1 gives 1, which is below 2 and is retried; attempt 2 gives 2 and is accepted, so
    // the third is never made.
    const int result = test::runTask(
        retry([&]() -> QCoro::Task<int> { co_return ++attempts; }, [](const int &value) { return value < 2; }, 3, 1ms));
    EXPECT_EQ(result, 2);
}

TEST(Retry, AFailureIsNotRetried)
{
    int attempts = 0;
    auto failing = [&]() -> QCoro::Task<int> {
        ++attempts;
        throw std::runtime_error("down");
        // Never reached, but the keyword makes the lambda a coroutine. Without it the throw would
        // leave the call itself instead of the awaited task.
        co_return 0;
    };
    EXPECT_THROW(test::runTask(retry(
                     failing, [](const int &) { return true; }, 3, 1ms)),
        std::runtime_error);
    EXPECT_EQ(attempts, 1);
}
