#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <optional>
#include <stdexcept>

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
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QEventLoop loop;
    bool done = false;
    bool timedOut = false;
    std::exception_ptr error;
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done) {
        QTimer::singleShot(limit, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        loop.exec();
    }
    if (!done && timedOut) {
        throw TaskTimeout();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QEventLoop loop;
    bool done = false;
    bool timedOut = false;
    std::exception_ptr error;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done) {
        QTimer::singleShot(limit, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        loop.exec();
    }
    if (!done && timedOut) {
        throw TaskTimeout();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

/// Spins the event loop for a while (for timers in tests).
inline void spinFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tovrin::test
