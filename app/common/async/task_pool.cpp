#include "common/async/task_pool.h"

#include <stdexcept>

namespace tovrin {

TaskPool::TaskPool(int limit)
    : limit_(limit)
{
    if (limit < 1) {
        throw std::invalid_argument("a task pool needs at least one slot");
    }
}

TaskPool::~TaskPool() = default;

int TaskPool::idleSlots() const
{
    return waiters_.empty() ? limit_ - running_ : 0;
}

bool TaskPool::SlotAwaiter::await_ready() const noexcept
{
    if (pool->running_ < pool->limit_ && pool->waiters_.empty()) {
        ++pool->running_;
        return true;
    }
    return false;
}

void TaskPool::SlotAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    pool->waiters_.push_back(handle);
}

void TaskPool::release()
{
    if (waiters_.empty()) {
        --running_;
        return;
    }
    // The slot passes on (running stays as it is) and the first waiter goes
    // on now: a slot never stands idle for a turn of the event loop. A waiter
    // that ends at once hands its slot on from the loop below, not from a
    // call nested in this one, so a long queue of such jobs never deepens
    // the stack.
    ready_.push_back(waiters_.front());
    waiters_.pop_front();
    if (handingOver_) {
        return;
    }
    handingOver_ = true;
    while (!ready_.empty()) {
        const auto next = ready_.front();
        ready_.pop_front();
        next.resume();
    }
    handingOver_ = false;
}

} // namespace tovrin
