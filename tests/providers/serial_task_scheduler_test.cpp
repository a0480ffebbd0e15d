/*
 * Queues coroutine tasks of differing length and failure on one scheduler and checks that they run
 * one after another in the order of the run() calls. The tasks are awaited separately from being
 * queued, so the tests can tell the running order from the order in which results are collected.
 */
#include "providers/actions/serial_task_scheduler.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrin;
using namespace std::chrono_literals;

TEST(SerialTaskScheduler, TasksRunOneAtATimeInCallOrder)
{
    SerialTaskScheduler scheduler;
    QStringList steps;
    int running = 0;
    int most = 0;
    // Builds a task that counts itself in and out around its pause. Were two tasks to overlap
    // during a pause, running would reach 2 and most would keep that peak.
    auto step = [&](QString name, std::chrono::milliseconds pause) {
        return [&, name, pause]() -> QCoro::Task<QString> {
            ++running;
            most = std::max(most, running);
            steps << name + QStringLiteral(" start");
            co_await QCoro::sleepFor(pause);
            steps << name + QStringLiteral(" end");
            --running;
            co_return name;
        };
    };
    // The first pauses longest: a later, quicker task still waits for it.
    auto first = scheduler.run<QString>(step(QStringLiteral("a"), 30ms));
    auto second = scheduler.run<QString>(step(QStringLiteral("b"), 1ms));
    auto third = scheduler.run<QString>(step(QStringLiteral("c"), 10ms));
    EXPECT_TRUE(scheduler.isBusy());
    // The last task is awaited first on purpose: "c" can answer only after "a" and "b" are done,
    // and their results can still be collected later.
    EXPECT_EQ(test::runTask(std::move(third)), QStringLiteral("c"));
    EXPECT_EQ(test::runTask(std::move(first)), QStringLiteral("a"));
    EXPECT_EQ(test::runTask(std::move(second)), QStringLiteral("b"));
    EXPECT_EQ(most, 1);
    EXPECT_EQ(steps,
        (QStringList{QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("b start"),
            QStringLiteral("b end"), QStringLiteral("c start"), QStringLiteral("c end")}));
    EXPECT_FALSE(scheduler.isBusy());
}

// The first task throws after 5 ms, when the other two are already queued. Its exception comes out
// where that task is awaited, and the two behind it still run and answer.
TEST(SerialTaskScheduler, AFailureReachesOnlyItsCallerAndNeverBlocksTheNext)
{
    SerialTaskScheduler scheduler;
    auto failing = scheduler.run<int>([]() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(5ms);
        throw std::runtime_error("broken");
    });
    bool ranVoid = false;
    auto after = scheduler.run<void>([&]() -> QCoro::Task<void> {
        ranVoid = true;
        co_return;
    });
    auto last = scheduler.run<int>([]() -> QCoro::Task<int> { co_return 5; });
    EXPECT_THROW(test::runTask(std::move(failing)), std::runtime_error);
    test::runTask(std::move(after));
    EXPECT_TRUE(ranVoid);
    EXPECT_EQ(test::runTask(std::move(last)), 5);
}
