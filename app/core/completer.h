#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
/// Awaiters resume in a later turn of the event loop (one that awaits a
/// completed completer goes on at once), except after completeNow, which
/// resumes them in the completing turn. Main thread only.
template <typename T> class Completer {
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::function<void()>> onDone;

        State() = default;
        State(const State &) = delete;
        State &operator=(const State &) = delete;
        /// Dropped unfinished: what waits for it is told anyway, so a
        /// whenComplete callback always runs.
        ~State()
        {
            if (!done) {
                post(std::move(onDone));
            }
        }
    };

    // Holds no ownership: the awaiting coroutine keeps the state alive, and
    // g++ 12 may destroy a co_await temporary twice.
    struct Awaiter {
        State *state;
        [[nodiscard]] bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            state->onDone.push_back([handle] { handle.resume(); });
        }
        void await_resume() const noexcept { }
    };

public:
    Completer()
        : state_(std::make_shared<State>())
    {
    }

    bool complete(T value)
    {
        if (state_->done) {
            return false;
        }
        state_->done = true;
        state_->value.emplace(std::move(value));
        post(std::exchange(state_->onDone, {}));
        return true;
    }

    bool completeError(std::exception_ptr error)
    {
        if (state_->done) {
            return false;
        }
        state_->done = true;
        state_->error = std::move(error);
        post(std::exchange(state_->onDone, {}));
        return true;
    }

    template <typename E> bool completeError(const E &error) { return completeError(std::make_exception_ptr(error)); }

    /// Completes and runs whatever waits for this (awaiters and whenComplete
    /// callbacks) at once, in the caller's turn. Only for a caller that
    /// already runs in a turn of its own (a whenComplete callback of another
    /// completer, the read that brought an answer) and touches nothing of its
    /// own after this: posting would only cost every waiter another turn.
    bool completeNow(T value)
    {
        if (state_->done) {
            return false;
        }
        state_->done = true;
        state_->value.emplace(std::move(value));
        // The state outlives the callbacks even if they drop every other
        // holder of it.
        const std::shared_ptr<State> keep = state_;
        for (const auto &callback : std::exchange(keep->onDone, {})) {
            callback();
        }
        return true;
    }

    [[nodiscard]] bool isCompleted() const { return state_->done; }

    /// Awaits the result (a copy), or rethrows the error.
    [[nodiscard]] QCoro::Task<T> wait() const
    {
        // The state lives while someone waits.
        const std::shared_ptr<State> state = state_;
        co_await Awaiter{state.get()};
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        // g++ 12 moves out of an lvalue handed to co_return, which left the
        // next waiter a moved-from value: hand over a temporary copy.
        co_return T(*state->value);
    }

    /// Awaits the result and moves it out, for the one caller that consumes
    /// it (a large answer is not copied); or rethrows the error. Any later
    /// wait() or take() sees a moved-from value.
    [[nodiscard]] QCoro::Task<T> take() const
    {
        const std::shared_ptr<State> state = state_;
        co_await Awaiter{state.get()};
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        co_return std::move(*state->value);
    }

    /// Runs `callback` in a later turn once this completes, however it does
    /// (a completer dropped unfinished counts as done).
    template <typename Callback> void whenComplete(Callback callback) const
    {
        if (state_->done) {
            post({std::function<void()>(std::move(callback))});
        } else {
            state_->onDone.push_back(std::function<void()>(std::move(callback)));
        }
    }

private:
    static void post(std::vector<std::function<void()>> callbacks)
    {
        if (callbacks.empty()) {
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [callbacks = std::move(callbacks)] {
                for (const auto &callback : callbacks) {
                    callback();
                }
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> state_;
};

} // namespace tovrin
