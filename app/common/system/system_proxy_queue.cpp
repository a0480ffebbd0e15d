#include "common/system/system_proxy_queue.h"

#include "base/common_print.h"

#include <QCoroTimer>

#include <chrono>

namespace tovrin {

void SystemProxyQueue::Completion::complete()
{
    done_ = true;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto handle : waiters) {
        handle.resume();
    }
}

SystemProxyQueue::SystemProxyQueue(SystemProxyFacade &proxy)
    : proxy_(proxy)
    , tail_(std::make_shared<Completion>())
{
    tail_->complete();
}

SystemProxyQueue::~SystemProxyQueue() = default;

QCoro::Task<> SystemProxyQueue::enqueue(std::function<QCoro::Task<>()> job)
{
    // Everything before the first co_await runs at the call, so the tail
    // moves in call order.
    auto previous = tail_;
    auto mine = std::make_shared<Completion>();
    tail_ = mine;
    co_await previous->wait();
    // A job never runs inside the call that queued it, so a close right after
    // an apply still finds the apply waiting and drops it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    try {
        co_await job();
    } catch (...) {
        commonPrint.log(QStringLiteral("update system proxy failed: %1").arg(errorText(std::current_exception())));
    }
    mine->complete();
}

QCoro::Task<> SystemProxyQueue::applyValues(bool isStart, bool systemProxy, int port, QStringList bypassDomain)
{
    return enqueue([this, isStart, systemProxy, port, bypassDomain = std::move(bypassDomain)]() -> QCoro::Task<> {
        if (closed_) {
            co_return;
        }
        const bool ok
            = !isStart || !systemProxy ? co_await proxy_.stopProxy() : co_await proxy_.startProxy(port, bypassDomain);
        if (!ok) {
            commonPrint.log(QStringLiteral("update system proxy failed"));
        }
    });
}

QCoro::Task<> SystemProxyQueue::apply(const ProxyState &state)
{
    return applyValues(state.isStart, state.systemProxy, static_cast<int>(state.port), state.bassDomain);
}

QCoro::Task<> SystemProxyQueue::close()
{
    closed_ = true;
    return enqueue([this]() -> QCoro::Task<> { co_await proxy_.stopProxy(); });
}

QString proxyEnvCommand(int port)
{
    return QStringLiteral("export all_proxy=http://127.0.0.1:%1").arg(port);
}

} // namespace tovrin
