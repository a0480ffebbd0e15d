#include "common/async/task_pool.h"

#include <QMetaObject>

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
    // The slot passes on: running stays as it is. The waiter resumes from the
    // event loop, not inside the job that just ended, so a long queue never
    // nests one job inside another.
    auto next = waiters_.front();
    waiters_.pop_front();
    QMetaObject::invokeMethod(
        &context_, [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace tovrin
