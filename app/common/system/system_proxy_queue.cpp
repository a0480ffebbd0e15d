#include "common/system/system_proxy_queue.h"

#include "base/common_print.h"

namespace tovrin {

SystemProxyQueue::SystemProxyQueue(SystemProxyFacade &proxy)
    : proxy_(proxy)
{
}

SystemProxyQueue::~SystemProxyQueue() = default;

QCoro::Task<> SystemProxyQueue::enqueue(std::function<QCoro::Task<>()> job)
{
    // A job never runs inside the call that queued it, so a close right after
    // an apply still finds the apply waiting and drops it.
    return chain_.enqueue([job = std::move(job)]() -> QCoro::Task<> {
        try {
            co_await job();
        } catch (...) {
            commonPrint.log(QStringLiteral("update system proxy failed: %1").arg(errorText(std::current_exception())));
        }
    });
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
