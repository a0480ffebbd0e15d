#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tovrin {

/// @brief A route's result, completed once: later completions change
/// nothing. Callbacks run at once, in the completing call, so the
/// navigator's bookkeeping sees a pop before anything else happens; a
/// coroutine awaiting it goes on in a later turn. A copy shares the state.
class RouteResult {
    struct State {
        bool done = false;
        QVariant value;
        std::vector<std::function<void(const QVariant &)>> callbacks;
    };

    struct Awaiter {
        State *state;
        [[nodiscard]] bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            state->callbacks.push_back([handle](const QVariant &) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
            });
        }
        void await_resume() const noexcept { }
    };

public:
    RouteResult()
        : state_(std::make_shared<State>())
    {
    }

    bool complete(const QVariant &value)
    {
        if (state_->done) {
            return false;
        }
        state_->done = true;
        state_->value = value;
        const std::shared_ptr<State> keep = state_;
        for (const auto &callback : std::exchange(keep->callbacks, {})) {
            callback(keep->value);
        }
        return true;
    }

    [[nodiscard]] bool isCompleted() const { return state_->done; }
    [[nodiscard]] const QVariant &value() const { return state_->value; }

    /// Runs `callback` with the result once there is one (at once if done).
    void whenComplete(std::function<void(const QVariant &)> callback) const
    {
        if (state_->done) {
            callback(state_->value);
        } else {
            state_->callbacks.push_back(std::move(callback));
        }
    }

    [[nodiscard]] QCoro::Task<QVariant> wait() const
    {
        const std::shared_ptr<State> state = state_;
        co_await Awaiter{state.get()};
        // A copy: the task library moves from a non-const lvalue handed to
        // co_return, and every copy of this result, its other waiters and
        // later callbacks read the same value.
        co_return std::as_const(state->value);
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace tovrin
