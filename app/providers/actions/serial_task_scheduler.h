#pragma once

#include "core/completer.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace tovrin {

/// @brief Runs tasks one after another, in call order. A task starts when
/// the one before it has ended, however it ended, so a failure reaches only
/// its own caller and never blocks the next task. UI thread only.
class SerialTaskScheduler {
public:
    SerialTaskScheduler() { tail_.complete(Done{}); }
    SerialTaskScheduler(const SerialTaskScheduler &) = delete;
    SerialTaskScheduler &operator=(const SerialTaskScheduler &) = delete;

    /// Queues the task behind every task queued before; completes with its
    /// result or its error.
    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> task);

    /// Whether a queued task has not ended yet.
    [[nodiscard]] bool isBusy() const { return !tail_.isCompleted(); }

private:
    // The link of the task queued last; replaced at once by each call, so
    // call order is start order even before the previous task has begun.
    Completer<Done> tail_;
};

template <typename T> QCoro::Task<T> SerialTaskScheduler::run(std::function<QCoro::Task<T>()> task)
{
    const Completer<Done> previous = tail_;
    Completer<Done> link;
    tail_ = link;
    co_await previous.wait();
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task();
            link.complete(Done{});
            co_return;
        } else {
            T result = co_await task();
            link.complete(Done{});
            co_return result;
        }
    } catch (...) {
        error = std::current_exception();
    }
    link.complete(Done{});
    std::rethrow_exception(error);
}

} // namespace tovrin
