#include "common/async/debouncer.h"
#include "common/async/retry.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace tovrin;
using namespace std::chrono_literals;

// Timings run at a quarter of the real ones: 150 ms stands for 600 ms.

TEST(Debouncer, RunsOnlyTheLastCallOfATagAfterTheQuietGap)
{
    Debouncer debouncer;
    QStringList ran;
    QElapsedTimer clock;
    qint64 lastCallAt = 0;
    qint64 ranAt = 0;
    clock.start();
    for (int i = 1; i <= 3; ++i) {
        lastCallAt = clock.elapsed();
        debouncer.call(
            FunctionTag::savePreferences,
            [&, i] {
                ran.push_back(QStringLiteral("save %1").arg(i));
                ranAt = clock.elapsed();
            },
            150ms);
        if (i == 2) {
            debouncer.call(
                FunctionTag::updateGroups, [&] { ran.push_back(QStringLiteral("groups")); }, 150ms);
        }
        test::spinFor(25ms);
    }
    test::spinFor(250ms);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("groups"), QStringLiteral("save 3")}));
    EXPECT_GE(ranAt - lastCallAt, 145);
}

TEST(Debouncer, TagsWithADetailDebounceApart)
{
    Debouncer debouncer;
    QStringList ran;
    debouncer.call(
        TaskTag(FunctionTag::changeProxy, QStringLiteral("A")), [&] { ran << QStringLiteral("A"); }, 20ms);
    debouncer.call(
        TaskTag(FunctionTag::changeProxy, QStringLiteral("B")), [&] { ran << QStringLiteral("B"); }, 20ms);
    test::spinFor(80ms);
    ran.sort();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(TaskTag(FunctionTag::changeProxy, QStringLiteral("A")).toString(),
        QStringLiteral("(FunctionTag.changeProxy, A)"));
    EXPECT_EQ(TaskTag(FunctionTag::autoLaunch).toString(), QStringLiteral("FunctionTag.autoLaunch"));
}

TEST(Debouncer, ACancelledCallNeverRuns)
{
    Debouncer debouncer;
    bool ran = false;
    debouncer.call(
        FunctionTag::suspend, [&] { ran = true; }, 20ms);
    debouncer.cancel(FunctionTag::suspend);
    test::spinFor(60ms);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(debouncer.isPending(FunctionTag::suspend));
}

TEST(Debouncer, FailuresAreLoggedNeverRaised)
{
    test::LogCapture log;
    Debouncer debouncer;
    debouncer.call(
        FunctionTag::updateConfig, []() -> void { throw std::runtime_error("at once"); }, 10ms);
    debouncer.call(
        FunctionTag::applyProfile,
        []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(5ms);
            throw std::runtime_error("later");
        },
        10ms);
    test::spinFor(80ms);
    EXPECT_TRUE(log.contains(QStringLiteral("Scheduled task FunctionTag.updateConfig failed: at once")));
    EXPECT_TRUE(log.contains(QStringLiteral("Scheduled task FunctionTag.applyProfile failed: later")));
}

TEST(Throttler, RunsTheFirstCallAndDropsTheRestOfTheWindow)
{
    Throttler throttler;
    int runs = 0;
    // 150 ms stands for the 3 s window: calls at 0, 50 ms and 175 ms.
    EXPECT_FALSE(throttler.call(
        FunctionTag::dialerLoopNotifier, [&] { ++runs; }, 150ms));
    test::spinFor(50ms);
    EXPECT_TRUE(throttler.call(
        FunctionTag::dialerLoopNotifier, [&] { ++runs; }, 150ms));
    EXPECT_FALSE(throttler.call(
        FunctionTag::loadedProvider, [&] { ++runs; }, 150ms));
    test::spinFor(125ms);
    EXPECT_FALSE(throttler.call(
        FunctionTag::dialerLoopNotifier, [&] { ++runs; }, 150ms));
    EXPECT_EQ(runs, 3);
}

TEST(Retry, TriesThreeTimesWhileTheTestHolds)
{
    int attempts = 0;
    QElapsedTimer clock;
    clock.start();
    const int result
        = test::runTask(retry([&]() -> QCoro::Task<int> { co_return ++attempts; }, [](const int &) { return true; }));
    EXPECT_EQ(result, 3);
    EXPECT_EQ(attempts, 3);
    EXPECT_GE(clock.elapsed(), 395); // two waits of 200 ms
}

TEST(Retry, StopsAtTheFirstAcceptedResult)
{
    int attempts = 0;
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
        co_return 0;
    };
    EXPECT_THROW(test::runTask(retry(
                     failing, [](const int &) { return true; }, 3, 1ms)),
        std::runtime_error);
    EXPECT_EQ(attempts, 1);
}
