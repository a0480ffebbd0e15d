#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <exception>
#include <memory>
#include <utility>

namespace tovrin {

/// The value of a completer that only says "done". (Not std::monostate: the
/// task library keeps its own results in a variant that starts with it.)
struct Done {
    bool operator==(const Done &) const = default;
};

/// @brief A one-shot result that any number of callers can await.
///
/// A copy shares the state. Only the first completion counts; later ones
/// return false and change nothing, so racing completions are harmless.
/// Awaiters resume in a later turn of the event loop. Main thread only.
template <typename T> class Completer {
public:
    Completer()
        : state_(std::make_shared<State>())
    {
        state_->promise.start();
        state_->future = state_->promise.future();
    }

    bool complete(T value)
    {
        if (state_->done) {
            return false;
        }
        state_->done = true;
        state_->promise.addResult(std::move(value));
        state_->promise.finish();
        return true;
    }

    bool completeError(std::exception_ptr error)
    {
        if (state_->done) {
            return false;
        }
        state_->done = true;
        state_->promise.setException(std::move(error));
        state_->promise.finish();
        return true;
    }

    template <typename E> bool completeError(const E &error) { return completeError(std::make_exception_ptr(error)); }

    [[nodiscard]] bool isCompleted() const { return state_->done; }
    [[nodiscard]] QFuture<T> future() const { return state_->future; }
    /// Awaits the result (or rethrows the error).
    [[nodiscard]] QCoro::Task<T> wait() const
    {
        // The state lives while someone waits, so the promise is never
        // dropped (and cancelled) under a waiter.
        const std::shared_ptr<State> state = state_;
        QFuture<T> future = state->future;
        co_return co_await future;
    }

    /// Runs `callback` in a later turn once this completes, however it does.
    /// Every completer completes at last (a dropped one is cancelled), so the
    /// watcher always goes.
    template <typename Callback> void whenComplete(Callback callback) const
    {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(
            watcher, &QFutureWatcherBase::finished, watcher, [watcher, callback = std::move(callback)]() mutable {
                watcher->deleteLater();
                callback();
            });
        watcher->setFuture(state_->future);
    }

private:
    struct State {
        QPromise<T> promise;
        QFuture<T> future;
        bool done = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace tovrin
