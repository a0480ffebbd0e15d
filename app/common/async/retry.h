#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <type_traits>

namespace tovrin {

/// Runs `task` and runs it again while `retryIf` holds for its result, at most
/// `attempts` times in all with `delay` between attempts (3 and 200 ms unless
/// given); completes with the last result. A failure of the task is not
/// retried: it fails retry at once.
template <typename F, typename Test>
auto retry(F task, Test retryIf, int attempts = 3, std::chrono::milliseconds delay = std::chrono::milliseconds(200))
    -> std::invoke_result_t<F>
{
    for (int attempt = 1;; ++attempt) {
        auto result = co_await task();
        if (!std::invoke(retryIf, std::as_const(result)) || attempt >= attempts) {
            co_return result;
        }
        // A precise timer: a coarse one may end a little early.
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
    }
}

} // namespace tovrin
