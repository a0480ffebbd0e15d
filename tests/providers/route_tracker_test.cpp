/*
 * Checks when RouteTracker asks the core for route events, when it lets go of them, and how
 * answers change its state. Most tests attach, let the event loop turn, answer the held
 * watchRoute(true) call and then read the state, the recorded calls or the pending timers. Where a
 * check stands before settle(), the effect has to happen within the call itself; where it follows
 * settle(), it may take a turn of the event loop.
 */
#include "core/records/core_method_exception.h"
#include "route_fixture.h"
#include "support/log_capture.h"

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

class RouteTrackerTest : public RouteFixture { };

} // namespace

TEST_F(RouteTrackerTest, AttachingTwiceAndDetachingOnceKeepsTheSubscription)
{
    tracker().attach();
    tracker().attach();
    settle();
    EXPECT_EQ(subscriptions().size(), 1);
    answerSubscription(1, 1);
    EXPECT_TRUE(route().live);

    tracker().detach();
    settle();
    EXPECT_TRUE(releases().isEmpty());
    EXPECT_TRUE(route().live);

    tracker().detach();
    EXPECT_EQ(releases().size(), 1) << "released at once, without waiting";
    settle();
    EXPECT_FALSE(route().live);
    EXPECT_TRUE(route().synced) << "the picture is kept, only no longer updated";

    tracker().detach();
    settle();
    EXPECT_EQ(releases().size(), 1) << "the count never goes below none";
}

TEST_F(RouteTrackerTest, NothingIsSentUntilReady)
{
    // Both conditions are taken away before attaching, so that restoring visibility alone shows
    // that one of them is not enough.
    setFlag(routeTestAppVisible, false);
    setFlag(routeTestInit, false);
    tracker().attach();
    settle();
    EXPECT_TRUE(subscriptions().isEmpty());

    setFlag(routeTestAppVisible, true);
    settle();
    EXPECT_TRUE(subscriptions().isEmpty()) << "start-up has not finished";

    setFlag(routeTestInit, true);
    settle();
    EXPECT_EQ(subscriptions().size(), 1);
    answerSubscription(1, 1);

    setFlag(routeTestAppVisible, false);
    // Checked before settle(): hiding the application releases the subscription within the call.
    EXPECT_EQ(releases().size(), 1);
    settle();
    EXPECT_FALSE(route().live);
}

TEST_F(RouteTrackerTest, ARequestInFlightCollapsesLaterOnesIntoOneFollowUp)
{
    tracker().attach();
    // attach() has started a request already. These two calls arrive before its answer and are
    // owed a single follow-up between them.
    tracker().subscribe();
    tracker().subscribe();
    settle();
    ASSERT_EQ(subscriptions().size(), 1);
    answerSubscription(1, 1);
    // The first answer sends the one follow-up, which makes two calls. Answering that one sends
    // nothing more, so the count stays at two.
    EXPECT_EQ(subscriptions().size(), 2);
    answerSubscription(1, 2);
    EXPECT_EQ(subscriptions().size(), 2);
    EXPECT_EQ(route().picksVersion, 2);
}

TEST_F(RouteTrackerTest, RetriesWaitOneTwoFiveTenThenThirtySecondsAndASnapshotResetsTheSchedule)
{
    tracker().attach();
    settle();
    QList<std::chrono::milliseconds> waits;
    for (int attempt = 0; attempt < 6; ++attempt) {
        // Each round answers the newest request with nothing, notes the delay of the retry timer
        // and fires it, which sends the next request. The sixth wait shows that the delay stays at
        // 30 seconds.
        answerSubscriptionWithNothing();
        ASSERT_EQ(timers->pending(), 1) << "one retry timer at a time";
        waits.append(timers->started.last().delay);
        timers->fireLast();
        settle();
    }
    EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{1s, 2s, 5s, 10s, 30s, 30s}));
    // One request from attaching and one from each of the six retries.
    EXPECT_EQ(subscriptions().size(), 7);

    answerSubscription(1, 1);
    EXPECT_EQ(timers->pending(), 0);
    // The snapshot has put the schedule back to its start, so the next empty answer waits 1 second
    // and not 30.
    tracker().subscribe();
    settle();
    answerSubscriptionWithNothing();
    EXPECT_EQ(timers->started.last().delay, 1s);
}

TEST_F(RouteTrackerTest, LeavingReadinessStopsRetrying)
{
    tracker().attach();
    settle();
    answerSubscriptionWithNothing();
    ASSERT_EQ(timers->pending(), 1);
    setStatus(CoreStatus::disconnected);
    // No settle() comes before this check, so the timer has to be cancelled as part of the status
    // change.
    EXPECT_EQ(timers->pending(), 0);
}

TEST_F(RouteTrackerTest, AnAnswerInFlightAcrossADisconnectChangesNothing)
{
    for (const bool withSnapshot : {true, false}) {
        SCOPED_TRACE(withSnapshot);
        // A new container gives each round an unsynced tracker and a connected core. The newest
        // subscription is then the one this round sent.
        container = std::make_unique<ProviderContainer>();
        tracker().attach();
        settle();
        setStatus(CoreStatus::disconnected);
        // Taken after the disconnect, so that the comparison shows only what the late answer does.
        const RouteState before = route();
        if (withSnapshot) {
            answerSubscription(5, 5);
        } else {
            answerSubscriptionWithNothing();
        }
        EXPECT_EQ(route(), before);
        EXPECT_FALSE(route().synced);
        EXPECT_EQ(timers->pending(), 0) << "no retry";
    }
}

TEST_F(RouteTrackerTest, TheHostEpochGrowsOnlyWhenASnapshotFindsTheStateUnsynced)
{
    tracker().applySnapshot(RouteSnapshot{1, 1, {{"G", "a"}}});
    // The first snapshot finds the state unsynced and raises the epoch from 0 to 1. The second
    // finds it synced and leaves it at 1, though it replaces the picks.
    EXPECT_EQ(route().hostEpoch, 1);
    EXPECT_TRUE(route().synced);
    EXPECT_TRUE(route().live);
    EXPECT_EQ(route().picks.value("G"), "a");
    tracker().applySnapshot(RouteSnapshot{1, 2, {{"G", "b"}}});
    EXPECT_EQ(route().hostEpoch, 1);
    EXPECT_EQ(route().picks.value("G"), "b");

    setStatus(CoreStatus::disconnected);
    EXPECT_FALSE(route().synced);
    EXPECT_FALSE(route().live);
    // The disconnect cleared `synced`, so this snapshot raises the epoch to 2. Its empty picks
    // replace the old ones and are not merged with them.
    tracker().applySnapshot(RouteSnapshot{2, 1, {}});
    EXPECT_EQ(route().hostEpoch, 2);
    EXPECT_TRUE(route().picks.isEmpty());

    tracker().bumpHostEpoch();
    tracker().markResumed();
    // 2 plus the one bump: markResumed() raises `resumes` and leaves the epoch alone.
    EXPECT_EQ(route().hostEpoch, 3);
    EXPECT_EQ(route().resumes, 1);
}

TEST_F(RouteTrackerTest, ProxiedFollowsRunningAndSuspendedOnTheNextTurn)
{
    EXPECT_FALSE(route().proxied);
    setFlag(routeTestIsStart, true);
    // The input has changed, but the tracker takes it over only when the event loop turns.
    EXPECT_FALSE(route().proxied);
    settle();
    EXPECT_TRUE(route().proxied);
    setFlag(routeTestSuspend, true);
    settle();
    EXPECT_FALSE(route().proxied);
}

TEST_F(RouteTrackerTest, FailuresAreLoggedAndRetried)
{
    test::LogCapture log;
    tracker().attach();
    settle();
    subscriptions().last()->answer.completeError(CoreMethodException("boom", "the core is busy"));
    settle();
    EXPECT_TRUE(log.contains("watchRoute failed: ")) << log.lines().join('\n').toStdString();
    // An error leads to a retry just as an empty answer does.
    EXPECT_EQ(timers->pending(), 1);
}
