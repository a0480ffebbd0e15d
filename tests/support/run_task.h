#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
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

/// Runs the event loop until the task completes and returns its result (or
/// rethrows its exception). Throws TaskTimeout after the limit.
template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    // void results have nothing to hold; a bool stands in.
    using Held = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Held> result;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(true);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) {
        throw TaskTimeout();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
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
