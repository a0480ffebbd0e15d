/*
 * Switches the system proxy through one serial chain that apply() and close() both add jobs to. An
 * apply job reads closed_ when it runs, not when it is queued, which is how close() drops the
 * applies still waiting. Exceptions from a job are logged in enqueue(), while an answer of false
 * is handled in the apply job itself. The jobs capture this and use the facade by reference, so
 * both must outlive the queued work.
 */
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
        // Nothing thrown by the job passes this point, so the task from apply() or close()
        // completes normally even when the switch failed.
        try {
            co_await job();
        } catch (...) {
            commonPrint.log(QStringLiteral("update system proxy failed: %1").arg(errorText(std::current_exception())));
        }
    });
}

QCoro::Task<> SystemProxyQueue::applyValues(ProxyState state)
{
    return enqueue([this, state = std::move(state)]() -> QCoro::Task<> {
        if (closed_) {
            co_return;
        }
        // Both flags are needed: a running state with systemProxy off leads to a stop, just like a
        // state that is not running.
        const bool start = state.isStart && state.systemProxy;
        const bool ok = start ? co_await proxy_.startProxy(static_cast<int>(state.port), state.bassDomain)
                              : co_await proxy_.stopProxy();
        if (ok) {
            co_return;
        }
        // Read inside the same job, before a later start or stop on the chain can replace the
        // reason.
        const std::optional<SystemProxyFailure> failure = proxy_.lastFailure();
        commonPrint.log(QStringLiteral("update system proxy failed")
            + (failure ? QStringLiteral(": ") + systemProxyFailureLogText(*failure) : QString()));
        // Only a start leaves the user believing something is set; a failed
        // stop at launch (nothing to clear on this desktop) is no news.
        if (start && startFailureListener_) {
            // When the facade gives no reason, the listener gets the default failure: toolFailed
            // with an empty tool name and no exit code.
            startFailureListener_(state, failure.value_or(SystemProxyFailure{}));
        }
    });
}

QCoro::Task<> SystemProxyQueue::apply(const ProxyState &state)
{
    // The by-value parameter gives the job its own copy, so the caller's state may change or go
    // away while the job waits.
    return applyValues(state);
}

QCoro::Task<> SystemProxyQueue::close()
{
    // Set before the stop is queued. An apply already past its check still finishes, and the stop
    // then runs after it; the stop job itself does not look at the flag.
    closed_ = true;
    return enqueue([this]() -> QCoro::Task<> { co_await proxy_.stopProxy(); });
}

QString systemProxyFailureLogText(const SystemProxyFailure &failure)
{
    switch (failure.reason) {
    case SystemProxyFailure::Reason::noDesktopSettings:
        return QStringLiteral("no GNOME or KDE proxy settings");
    case SystemProxyFailure::Reason::noNetworkService:
        return QStringLiteral("no enabled network service");
    case SystemProxyFailure::Reason::notKept:
        return QStringLiteral("the settings were not kept");
    case SystemProxyFailure::Reason::invalidPort:
        return QStringLiteral("invalid port");
    case SystemProxyFailure::Reason::toolFailed:
        break;
    }
    // Tool "abc" with exit code 2 and detail "denied" gives "abc exited with 2: denied"; without
    // an exit code and detail it gives "abc could not be started".
    QString text = failure.tool
        + (failure.exitCode ? QStringLiteral(" exited with %1").arg(*failure.exitCode)
                            : QStringLiteral(" could not be started"));
    if (!failure.detail.isEmpty()) {
        text += QStringLiteral(": ") + failure.detail;
    }
    return text;
}

QString proxyEnvCommand(int port)
{
    return QStringLiteral("export all_proxy=http://127.0.0.1:%1").arg(port);
}

} // namespace tovrin
