/*
 * Routes proxy changes to the macOS or Linux layer chosen at construction and keeps the reason of
 * the last failure. Both layers exist on either platform and share one runner. Each call clears
 * the old reason, awaits its layer and asks layerFailure() for a new one when the answer is false.
 */
#include "plugins/proxy/proxy.h"

#include <utility>

namespace tovrin {

ProxyPlatform currentProxyPlatform()
{
#ifdef Q_OS_MACOS
    return ProxyPlatform::macos;
#else
    return ProxyPlatform::desktopLinux;
#endif
}

// Members are built in declaration order: both layers keep a reference to runner_, so it must stay
// declared before them.
SystemProxy::SystemProxy(ProcessRun process, ProxyPlatform platform)
    : platform_(platform)
    , runner_(std::move(process))
    , macos_(runner_)
    , linux_(runner_)
{
}

QCoro::Task<bool> SystemProxy::startProxy(int port, QStringList bypassDomain)
{
    failure_.reset();
    if (port < 1 || port > 65535) {
        failure_ = SystemProxyFailure{SystemProxyFailure::Reason::invalidPort, {}, {}, std::nullopt};
        co_return false;
    }
    bool ok = false;
    if (platform_ == ProxyPlatform::macos) {
        auto starting = macos_.start(port, std::move(bypassDomain));
        ok = co_await std::move(starting);
    } else {
        auto starting = linux_.start(port, std::move(bypassDomain));
        ok = co_await std::move(starting);
    }
    if (!ok) {
        failure_ = layerFailure();
    }
    co_return ok;
}

QCoro::Task<bool> SystemProxy::stopProxy()
{
    failure_.reset();
    bool ok = false;
    if (platform_ == ProxyPlatform::macos) {
        auto stopping = macos_.stop();
        ok = co_await std::move(stopping);
    } else {
        auto stopping = linux_.stop();
        ok = co_await std::move(stopping);
    }
    if (!ok) {
        failure_ = layerFailure();
    }
    co_return ok;
}

SystemProxyFailure SystemProxy::layerFailure() const
{
    if (platform_ == ProxyPlatform::desktopLinux) {
        // The Linux layer has reasons without a failed command, such as noDesktopSettings, so its
        // own record is asked, not the runner's.
        return linux_.lastFailure().value_or(SystemProxyFailure{});
    }
    // An empty run means the enumeration found no service to set.
    return runner_.lastFailure().value_or(
        SystemProxyFailure{SystemProxyFailure::Reason::noNetworkService, {}, {}, std::nullopt});
}

SystemProxy &proxy()
{
    static SystemProxy instance(processRun());
    return instance;
}

SystemProxyQueue &systemProxyQueue()
{
    // Calling proxy() here completes that object first, so it is destroyed after the queue.
    static SystemProxyQueue instance(proxy());
    return instance;
}

} // namespace tovrin
