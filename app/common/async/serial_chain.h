#pragma once

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace tovrin {

/// @brief One chain of jobs for a component that talks to the operating
/// system: jobs run one after another in call order, so a later wish never
/// overtakes an earlier one, and two jobs never overlap.
///
/// A job never runs inside the call that queued it (it starts on a later turn
/// of the event loop at the earliest), so a caller may queue several jobs and
/// change its state between them. A job that fails fails its own enqueue()
/// only; the chain goes on with the next job.
class SerialChain {
public:
    SerialChain();
    ~SerialChain();
    SerialChain(const SerialChain &) = delete;
    SerialChain &operator=(const SerialChain &) = delete;

    /// Queues the job after every job queued so far; completes when it has run.
    QCoro::Task<> enqueue(std::function<QCoro::Task<>()> job);

    /// Completes when every job queued so far has run; queues nothing.
    QCoro::Task<> tail();

private:
    /// One job's end, awaited by the job after it.
    class Completion {
    public:
        /// Awaiters are small handles: the compiler may copy an awaiter.
        struct Awaiter {
            Completion *completion;
            [[nodiscard]] bool await_ready() const noexcept { return completion->done_; }
            void await_suspend(std::coroutine_handle<> handle) { completion->waiters_.push_back(handle); }
            void await_resume() const noexcept { }
        };
        [[nodiscard]] Awaiter wait() { return Awaiter{this}; }
        void complete();

    private:
        bool done_ = false;
        std::vector<std::coroutine_handle<>> waiters_;
    };

    std::shared_ptr<Completion> tail_;
};

} // namespace tovrin
