#pragma once

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

namespace tovrin {

/// @brief Bounds how many asynchronous jobs run at once (the delay tests run
/// at most 32 probes). Callers beyond the limit wait in call order; a job that
/// ends hands its slot straight to the first waiter, which goes on before the
/// ending job's caller does: a newcomer never overtakes someone already
/// waiting, and a slot never stands idle for a turn of the event loop.
class TaskPool {
public:
    explicit TaskPool(int limit);
    ~TaskPool();
    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    /// Runs `task` within the limit and completes with its value; a failure
    /// of the task is passed on, and the slot is freed or handed over either way.
    template <typename F> auto run(F task) -> std::invoke_result_t<F>
    {
        co_await acquire();
        std::exception_ptr error;
        if constexpr (std::is_void_v<typename std::invoke_result_t<F>::value_type>) {
            try {
                co_await task();
            } catch (...) {
                error = std::current_exception();
            }
            release();
            if (error) {
                std::rethrow_exception(error);
            }
        } else {
            std::optional<typename std::invoke_result_t<F>::value_type> result;
            try {
                result.emplace(co_await task());
            } catch (...) {
                error = std::current_exception();
            }
            release();
            if (error) {
                std::rethrow_exception(error);
            }
            co_return std::move(*result);
        }
    }

    /// Free slots: the limit minus the running jobs while nobody waits, else 0.
    [[nodiscard]] int idleSlots() const;
    [[nodiscard]] int running() const { return running_; }
    [[nodiscard]] int waiting() const { return static_cast<int>(waiters_.size()); }
    [[nodiscard]] int limit() const { return limit_; }

private:
    struct SlotAwaiter {
        TaskPool *pool;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept { }
    };

    SlotAwaiter acquire() { return SlotAwaiter{this}; }
    void release();

    int limit_;
    int running_ = 0;
    std::deque<std::coroutine_handle<>> waiters_;
    /// Waiters given a slot, resumed by the outermost hand-over.
    std::deque<std::coroutine_handle<>> ready_;
    bool handingOver_ = false;
};

} // namespace tovrin
