/*
 * Checks how the view width selects a layout class and how a loading indicator stays on for a
 * minimum time. The layout tests set the view size and read the values derived from it. The
 * loading tests run the notifier on a clock and one-shot timers moved only by hand: a test sets
 * the time, calls start or stop, then looks at the flag and the pending timers. The time has to be
 * set before the call, because stop works out the remaining wait from it.
 */
#include "providers/app.h"

#include "enum/enum_table.h"
#include "support/hand_fired_timers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tovrin;
using namespace std::chrono_literals;

TEST(ViewProviders, TheLayoutClassFollowsTheWidth)
{
    // Both upper bounds are inclusive: 600 is still mobile and 600.5 is laptop, 840 is still
    // laptop and 840.5 is desktop.
    const struct {
        double width;
        ViewMode mode;
        bool mobile;
    } cases[] = {
        {0, ViewMode::mobile, true},
        {600, ViewMode::mobile, true},
        {600.5, ViewMode::laptop, false},
        {840, ViewMode::laptop, false},
        {840.5, ViewMode::desktop, false},
    };
    ProviderContainer container;
    for (const auto &entry : cases) {
        container.notifier(viewSizeProvider).set(QSizeF(entry.width, 400));
        EXPECT_EQ(container.read(viewWidthProvider), entry.width);
        EXPECT_EQ(container.read(viewModeProvider), entry.mode) << entry.width;
        EXPECT_EQ(container.read(isMobileViewProvider), entry.mobile) << entry.width;
    }
}

TEST(ViewProviders, StartsMobileAtZeroSizeAndTakesASeed)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(0, 0));
    EXPECT_TRUE(container.read(isMobileViewProvider));
    // The seed replaces the zero start size, and 1200 lies above 840, so the view is desktop
    // without any set call.
    ProviderContainer seeded({viewSizeProvider.overrideWithBuild(QSizeF(1200, 800))});
    EXPECT_EQ(seeded.read(viewModeProvider), ViewMode::desktop);
}

TEST(ViewProviders, AHeightChangeDoesNotReachTheLayoutClassListeners)
{
    ProviderContainer container;
    int changes = 0;
    auto subscription = container.listen(isMobileViewProvider, [&](const bool &) { ++changes; });
    // The width goes from 0 to 300 to 500, all within 600, so the derived flag stays true and its
    // listener hears nothing. Only 900 flips it.
    container.notifier(viewSizeProvider).set(QSizeF(300, 900));
    container.notifier(viewSizeProvider).set(QSizeF(500, 100));
    EXPECT_EQ(changes, 0);
    container.notifier(viewSizeProvider).set(QSizeF(900, 100));
    EXPECT_EQ(changes, 1);
}

namespace {

// A loading family on a clock and timers the test moves by hand.
struct FakeClock {
    // Milliseconds; the family multiplies by 1000 because Loading reads its clock in microseconds.
    std::int64_t ms = 0;
};

using HandTimers = test::HandFiredTimers<OneShotTimers>;

class LoadingTest : public ::testing::Test {
protected:
    // The clock and the timers are shared so that the test and each notifier the family builds
    // work on the same objects.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<HandTimers> timers = std::make_shared<HandTimers>();
    // The builder copies both pointers when this member is initialised, so clock and timers must
    // be declared above it.
    NotifierProviderFamily<LoadingTag, Loading> family{QStringLiteral("loadingProvider"), ProviderLifetime::keepAlive,
        FamilyPrint::parenthesised, [](const LoadingTag &tag) { return enumToString(tag); },
        [clock = clock, timers = timers](
            const LoadingTag &) { return std::make_shared<Loading>([clock] { return clock->ms * 1000; }, timers); }};
    ProviderContainer container;

    Loading &loading() { return container.notifier(family(LoadingTag::profiles)); }
    bool on() { return container.read(family(LoadingTag::profiles)); }
    // Runs the stop task to its end, which does not mean the indicator is off: with time left, the
    // task ends with a timer pending.
    void stop() { test::runTask(loading().stop()); }
};

} // namespace

TEST_F(LoadingTest, AStopBeforeTheMinimumWaitsForIt)
{
    loading().start();
    clock->ms = 400;
    stop();
    EXPECT_TRUE(on());
    ASSERT_EQ(timers->pending(), 1);
    // The minimum is 1000 ms and 400 have passed, which leaves 600.
    EXPECT_EQ(timers->started.back().delay, 600ms);
    // The clock still stands at 400, so it is the timer firing that turns the indicator off, not a
    // second look at the time.
    timers->started.back().fire();
    EXPECT_FALSE(on());
}

TEST_F(LoadingTest, AStopAfterTheMinimumIsImmediate)
{
    loading().start();
    clock->ms = 1500;
    stop();
    EXPECT_FALSE(on());
    EXPECT_EQ(timers->pending(), 0);
}

TEST_F(LoadingTest, AStartDuringAPendingStopCancelsIt)
{
    loading().start();
    clock->ms = 400;
    stop();
    clock->ms = 500;
    // This start drops the timer of the stop at 400, which would otherwise switch off the new run.
    loading().start();
    EXPECT_EQ(timers->pending(), 0);
    EXPECT_TRUE(on());
}

TEST_F(LoadingTest, OverlappingRunsShareTheIndicator)
{
    loading().start();
    clock->ms = 200;
    loading().start();
    // By now 1300 ms have passed since the first start and 1100 since the second, so the minimum
    // is over by either measure.
    clock->ms = 1300;
    stop(); // the first run to end turns it off, though the other goes on
    EXPECT_FALSE(on());
}

TEST_F(LoadingTest, AStopWithoutAStartIsImmediate)
{
    // Seeding the value to true turns the indicator on without start, so there is no start time to
    // wait from.
    ProviderContainer seeded({family(LoadingTag::proxies).overrideWithBuild(true)});
    ASSERT_TRUE(seeded.read(family(LoadingTag::proxies)));
    test::runTask(seeded.notifier(family(LoadingTag::proxies)).stop());
    EXPECT_FALSE(seeded.read(family(LoadingTag::proxies)));
}

TEST_F(LoadingTest, AContainerGoingAwayCancelsThePendingStop)
{
    {
        // The clock stays at 0, so the stop leaves a timer pending. The timers are shared with the
        // fixture and outlive this container, which lets the test count them afterwards.
        ProviderContainer shortLived;
        shortLived.notifier(family(LoadingTag::proxies)).start();
        test::runTask(shortLived.notifier(family(LoadingTag::proxies)).stop());
        EXPECT_EQ(timers->pending(), 1);
    }
    EXPECT_EQ(timers->pending(), 0);
}

TEST(LoadingProvider, MembersPrintWithTheirTag)
{
    EXPECT_EQ(loadingProvider(LoadingTag::profiles).toString(), QStringLiteral("loadingProvider(LoadingTag.profiles)"));
    EXPECT_EQ(loadingProvider.toString(), QStringLiteral("loadingProvider"));
    // Two calls with the same tag give equal providers, so separate callers reach the same state.
    EXPECT_TRUE(loadingProvider(LoadingTag::proxies) == loadingProvider(LoadingTag::proxies));
    ProviderContainer container;
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::proxies)));
}
