#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tovrin::test {

/// Thrown when a task does not finish within its time limit.
struct TaskTimeout : std::runtime_error {
    TaskTimeout()
        : std::runtime_error("task did not finish within its time limit")
    {
    }
};

namespace detail {

/// What a task run by runTask leaves behind. The task may outlive the run
/// (runTask gives up after its limit while the task still waits), so its
/// outcome goes here, held by both, and never into the run's stack frame.
template <typename T> struct RunTaskOutcome {
    // void results have nothing to hold; a bool stands in.
    using Held = std::conditional_t<std::is_void_v<T>, bool, T>;
    bool done = false;
    std::exception_ptr error;
    std::optional<Held> result;
    QEventLoop *loop = nullptr;
};

// A free coroutine, not a lambda: its parameters live in its own frame, while
// a lambda's captures would die with the closure when runTask returns.
template <typename T> QCoro::Task<> runTaskToOutcome(QCoro::Task<T> task, std::shared_ptr<RunTaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->result.emplace(true);
        } else {
            outcome->result.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop != nullptr) {
        outcome->loop->quit();
    }
}

} // namespace detail

/// Runs the event loop until the task completes and returns its result (or
/// rethrows its exception). Throws TaskTimeout after the limit; a task that
/// ends later still ends harmlessly.
template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QEventLoop loop;
    auto outcome = std::make_shared<detail::RunTaskOutcome<T>>();
    outcome->loop = &loop;
    auto running = detail::runTaskToOutcome(std::move(task), outcome);
    if (!outcome->done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    outcome->loop = nullptr;
    if (!outcome->done) {
        throw TaskTimeout();
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->result);
    }
}

/// Spins the event loop for a while (for timers in tests).
inline void spinFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Spins the event loop in steps of `step`, each as spinFor, until `done`
/// holds; false once the limit has passed.
inline bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit,
    std::chrono::milliseconds step = std::chrono::milliseconds(5))
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        spinFor(step);
    }
    return true;
}

/// Turns the event loop until `done` holds; false once the limit has passed.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace tovrin::test
