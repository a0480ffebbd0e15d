// The container's retry of failed builds, under timers the test fires.

#include "state/provider_container.h"
#include "state/provider_future.h"

#include "support/hand_fired_timers.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrin;
using namespace std::chrono_literals;

namespace retry_test {

/// Timers that fire only when the test says so; the clock is virtual.
class VirtualTimers : public tovrin::test::HandFiredTimers<RetryTimers> {
public:
    /// Fires the newest timer that is still pending; false when none is.
    bool fireNext()
    {
        // Walks backwards because new timers go at the end; entries that have fired or been
        // cancelled stay in the list with an expired handle and are skipped.
        for (auto it = started.rbegin(); it != started.rend(); ++it) {
            if (!it->handle.expired()) {
                // Copied out because firing can rerun a build that fails again and starts another
                // timer, which grows the list and may invalidate the iterator.
                auto fire = it->fire;
                // Marks the timer as spent before it fires, so a later fireNext() cannot pick it
                // again.
                it->handle.reset();
                fire();
                return true;
            }
        }
        return false;
    }

    // The whole history in starting order, with fired and cancelled timers included, so back() is
    // the delay asked for last.
    [[nodiscard]] std::vector<std::chrono::milliseconds> delays() const
    {
        std::vector<std::chrono::milliseconds> out;
        for (const auto &timer : started) {
            out.push_back(timer.delay);
        }
        return out;
    }
};

/// Fails with what the test sets, counting its builds.
struct Failure {
    enum Kind { none, runtime, logic, other };
    Kind kind = runtime;
    int builds = 0;
    int succeedFrom = -1; ///< the build (1-based) from which it succeeds
};

// Counts the call before deciding, so failed builds count too. With succeedFrom = 3, calls 1 and 2
// act by kind and calls from 3 on return; zero or a negative value leaves the outcome to kind
// alone.
void failAs(Failure &failure)
{
    ++failure.builds;
    if (failure.succeedFrom > 0 && failure.builds >= failure.succeedFrom) {
        return;
    }
    switch (failure.kind) {
    case Failure::none:
        return;
    case Failure::runtime:
        throw std::runtime_error("network down");
    case Failure::logic:
        throw std::logic_error("programming error");
    case Failure::other:
        throw 42;
    }
}

class RetryTest : public ::testing::Test {
public:
    // Declared before container, whose initialiser uses it; the fixture's own share keeps the
    // timers readable after the container is gone.
    std::shared_ptr<VirtualTimers> timers = std::make_shared<VirtualTimers>();
    Failure failure;
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(
        std::vector<BuildOverride>{}, ContainerOptions{defaultRetryPolicy, timers});

    Provider<int> failing{QStringLiteral("failingProvider"), [this](Ref &) {
                              failAs(failure);
                              return 7;
                          }};
};

} // namespace retry_test

using namespace retry_test;

TEST(DefaultRetryPolicy, DoublesFrom200MsUpTo6400MsForTenRetries)
{
    const auto error = std::make_exception_ptr(std::runtime_error("down"));
    // The delay is 200 ms times 2 to the power of the count, so count 5 gives 6400 ms, where it
    // stays. Count 9 is the last to earn a retry, the tenth.
    const std::vector<std::pair<int, std::optional<std::chrono::milliseconds>>> table{{0, 200ms}, {1, 400ms},
        {2, 800ms}, {3, 1600ms}, {4, 3200ms}, {5, 6400ms}, {6, 6400ms}, {9, 6400ms}, {10, std::nullopt},
        {11, std::nullopt}, {1000, std::nullopt}};
    for (const auto &[count, delay] : table) {
        EXPECT_EQ(defaultRetryPolicy(count, error), delay) << "retry count " << count;
    }
}

TEST(DefaultRetryPolicy, RetriesOnlyExceptionsOfTheRunningKind)
{
    EXPECT_TRUE(defaultRetryPolicy(0, std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_FALSE(defaultRetryPolicy(0, std::make_exception_ptr(std::logic_error("x"))));
    // std::invalid_argument derives from std::logic_error, so this covers a subclass and not just
    // the exact type.
    EXPECT_FALSE(defaultRetryPolicy(0, std::make_exception_ptr(std::invalid_argument("x"))));
    EXPECT_FALSE(defaultRetryPolicy(0, std::make_exception_ptr(42)));
    EXPECT_FALSE(defaultRetryPolicy(0, nullptr));
}

TEST_F(RetryTest, AFailingBuildIsRetriedTenTimesWithGrowingDelays)
{
    auto subscription = container->listen(failing, [](int) {});
    EXPECT_EQ(failure.builds, 1);
    // Ends because the tenth retry fails without starting another timer, which leaves one first
    // build plus ten retries.
    while (timers->fireNext()) { }
    EXPECT_EQ(failure.builds, 11);
    EXPECT_EQ(timers->delays(),
        (std::vector<std::chrono::milliseconds>{
            200ms, 400ms, 800ms, 1600ms, 3200ms, 6400ms, 6400ms, 6400ms, 6400ms, 6400ms}));
    EXPECT_THROW((void)container->read(failing), std::runtime_error);
}

TEST_F(RetryTest, ARetryThatSucceedsStopsAndAnotherFailureStartsAgainFrom200Ms)
{
    // Builds 1 and 2 fail and start a timer each; the second firing runs build 3, which returns 7.
    failure.succeedFrom = 3;
    auto subscription = container->listen(failing, [](int) {});
    ASSERT_TRUE(timers->fireNext());
    ASSERT_TRUE(timers->fireNext());
    EXPECT_EQ(container->read(failing), 7);
    EXPECT_EQ(timers->pending(), 0);

    failure.succeedFrom = -1;
    failure.builds = 0;
    container->invalidate(failing);
    // A retry count carried over from before the success would give 800 ms here.
    EXPECT_EQ(timers->delays().back(), 200ms);
}

TEST_F(RetryTest, ALogicErrorOrAFailedDependencyIsNotRetried)
{
    failure.kind = Failure::logic;
    auto subscription = container->listen(failing, [](int) {});
    EXPECT_EQ(timers->pending(), 0);

    // A provider that only passes its dependency's failure on waits for the
    // dependency instead of retrying on its own.
    failure.kind = Failure::runtime;
    Provider<int> dependent(QStringLiteral("dependentProvider"), [this](Ref &ref) { return ref.watch(failing) + 1; });
    container->invalidate(failing);
    auto second = container->listen(dependent, [](int) {});
    const int timersBefore = static_cast<int>(timers->started.size());
    EXPECT_EQ(timers->pending(), 1); // the failing provider's own
    failure.kind = Failure::none;
    ASSERT_TRUE(timers->fireNext());
    // The one retry makes failing return 7, and dependent recomputes to 7 + 1 without a timer of
    // its own.
    EXPECT_EQ(container->read(dependent), 8);
    EXPECT_EQ(static_cast<int>(timers->started.size()), timersBefore);
}

TEST_F(RetryTest, AnAsyncBuildFailureIsRetriedAndTheRetryLoadsAgain)
{
    struct Loader : AsyncNotifier<int> {
        Failure *failure = nullptr;
        QCoro::Task<int> build() override
        {
            // A real event-loop timer, separate from the virtual retry timers. It suspends the
            // build, so failAs throws only after build() has handed back its task.
            QTimer timer;
            timer.start(1ms);
            co_await timer;
            failAs(*failure);
            co_return 5;
        }
    };
    NotifierProvider<Loader> loader(QStringLiteral("loaderProvider"), ProviderLifetime::keepAlive, [this] {
        auto made = std::make_shared<Loader>();
        // Points at the fixture's record, so the build count lives outside the notifier and the
        // test can set the outcome.
        made->failure = &failure;
        return made;
    });
    failure.succeedFrom = 2;
    // The future reports the first failure instead of waiting for the retry.
    EXPECT_THROW((void)test::runTask(futureOf(*container, loader)), std::runtime_error);
    EXPECT_EQ(timers->pending(), 1);
    EXPECT_EQ(timers->delays().front(), 200ms);
    ASSERT_TRUE(timers->fireNext());
    // Asked for after the timer fired, so this future delivers the result of build 2.
    EXPECT_EQ(test::runTask(futureOf(*container, loader)), 5);
    EXPECT_EQ(timers->pending(), 0);
}

TEST_F(RetryTest, ARebuildForAnotherReasonCancelsThePendingRetryAndTheContainerDropsIt)
{
    auto subscription = container->listen(failing, [](int) {});
    ASSERT_EQ(timers->pending(), 1);
    container->invalidate(failing);
    // The rebuild failed again and started a fresh first delay.
    EXPECT_EQ(timers->pending(), 1);
    // A continued retry count would have given 400 ms.
    EXPECT_EQ(timers->delays().back(), 200ms);
    // Destroying the container has to release its timer handle too, or the timer could fire for a
    // container that no longer exists.
    container.reset();
    EXPECT_EQ(timers->pending(), 0);
}

TEST(ContainerRetry, WithoutAPolicyNothingIsRetried)
{
    auto timers = std::make_shared<VirtualTimers>();
    ProviderContainer container({}, ContainerOptions{RetryPolicy(), timers});
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void.
    Provider<int> failing(QStringLiteral("failingProvider"), [](Ref &) -> int { throw std::runtime_error("down"); });
    EXPECT_THROW((void)container.read(failing), std::runtime_error);
    EXPECT_EQ(timers->pending(), 0);
}

TEST(ContainerRetry, TheDefaultTimersRetryOnTheEventLoop)
{
    ProviderContainer container;
    int builds = 0;
    Provider<int> failing(QStringLiteral("failingProvider"), [&builds](Ref &) -> int {
        if (++builds < 2) {
            throw std::runtime_error("down");
        }
        return 1;
    });
    auto subscription = container.listen(failing, [](int) {});
    // Real time passes here; ten seconds is just the upper limit, and the wait can end once the
    // second build has run.
    ASSERT_TRUE(test::spinUntil([&] { return builds == 2; }, 10s));
    EXPECT_EQ(container.read(failing), 1);
}
