#include "common/async/task_pool.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// Holds a job until the test opens it. The awaiter is a handle to the gate,
// since the compiler may copy awaiters.
class Gate {
public:
    struct Awaiter {
        Gate *gate;
        bool await_ready() const noexcept { return gate->open_; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiter_ = handle; }
        void await_resume() const noexcept { }
    };
    Awaiter operator co_await() { return Awaiter{this}; }
    void open()
    {
        open_ = true;
        if (auto waiter = std::exchange(waiter_, nullptr)) {
            waiter.resume();
        }
    }

private:
    bool open_ = false;
    std::coroutine_handle<> waiter_;
};

} // namespace

TEST(TaskPool, RunsUpToTheLimitAndHandsSlotsOverInCallOrder)
{
    TaskPool pool(32);
    std::vector<std::unique_ptr<Gate>> gates;
    std::vector<int> started;
    std::vector<QCoro::Task<int>> runs;
    for (int i = 0; i < 40; ++i) {
        gates.push_back(std::make_unique<Gate>());
        runs.push_back(pool.run([&, i]() -> QCoro::Task<int> {
            started.push_back(i);
            co_await *gates[i];
            co_return i;
        }));
    }
    EXPECT_EQ(pool.running(), 32);
    EXPECT_EQ(pool.waiting(), 8);
    EXPECT_EQ(pool.idleSlots(), 0);
    EXPECT_EQ(started.size(), 32u);

    // The freed slot goes to the first waiter before open() returns: no
    // turn of the event loop in between.
    gates[0]->open();
    ASSERT_EQ(started.size(), 33u);
    EXPECT_EQ(started.back(), 32);
    EXPECT_EQ(pool.running(), 32);
    EXPECT_EQ(pool.idleSlots(), 0);

    for (auto &gate : gates) {
        gate->open();
    }
    test::spinFor(20ms);
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(started, expected);
    EXPECT_EQ(pool.running(), 0);
    EXPECT_EQ(pool.idleSlots(), 32);
    EXPECT_EQ(test::runTask(std::move(runs[39])), 39);
}

TEST(TaskPool, AFailingJobStillLetsTheNextWaiterStart)
{
    TaskPool pool(1);
    Gate gate;
    bool secondRan = false;
    auto first = pool.run([&]() -> QCoro::Task<int> {
        co_await gate;
        throw std::runtime_error("probe failed");
    });
    auto second = pool.run([&]() -> QCoro::Task<int> {
        secondRan = true;
        co_return 2;
    });
    EXPECT_FALSE(secondRan);
    gate.open();
    EXPECT_THROW(test::runTask(std::move(first)), std::runtime_error);
    EXPECT_EQ(test::runTask(std::move(second)), 2);
    EXPECT_TRUE(secondRan);
    EXPECT_EQ(pool.idleSlots(), 1);
}

TEST(TaskPool, ALongQueueOfJobsThatEndAtOnceRunsWithoutDeepeningTheStack)
{
    // Each waiter ends as soon as it gets the slot; were every hand-over a
    // call inside the last, this queue would overflow the stack.
    constexpr int jobs = 50'000;
    TaskPool pool(1);
    Gate gate;
    int ran = 0;
    std::vector<QCoro::Task<void>> runs;
    runs.reserve(jobs + 1);
    runs.push_back(pool.run([&]() -> QCoro::Task<void> { co_await gate; }));
    for (int i = 0; i < jobs; ++i) {
        runs.push_back(pool.run([&]() -> QCoro::Task<void> {
            ++ran;
            co_return;
        }));
    }
    EXPECT_EQ(pool.waiting(), jobs);
    gate.open();
    EXPECT_EQ(ran, jobs);
    EXPECT_EQ(pool.running(), 0);
    EXPECT_EQ(pool.idleSlots(), 1);
}
