/*
 * Links coroutine jobs through shared completion markers: each enqueue() puts its own marker at
 * the tail, awaits the one before it, runs its job and then completes its own marker, whether the
 * job failed or not.
 */
#include "common/async/serial_chain.h"

#include <QCoroTimer>

#include <chrono>
#include <exception>

namespace tovrin {

void SerialChain::Completion::complete()
{
    // Set before the waiters resume, so a wait() begun by resumed code is ready at once.
    done_ = true;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto handle : waiters) {
        handle.resume();
    }
}

SerialChain::SerialChain()
    : tail_(std::make_shared<Completion>())
{
    tail_->complete();
}

SerialChain::~SerialChain() = default;

QCoro::Task<> SerialChain::enqueue(std::function<QCoro::Task<>()> job)
{
    // Everything before the first co_await runs at the call, so the tail
    // moves in call order.
    auto previous = tail_;
    auto mine = std::make_shared<Completion>();
    tail_ = mine;
    co_await previous->wait();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    std::exception_ptr error;
    try {
        co_await job();
    } catch (...) {
        error = std::current_exception();
    }
    mine->complete();
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<> SerialChain::tail()
{
    auto last = tail_;
    co_await last->wait();
}

} // namespace tovrin
