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

SystemProxy::SystemProxy(ProcessRun process, ProxyPlatform platform)
    : platform_(platform)
    , runner_(std::move(process))
    , macos_(runner_)
    , linux_(runner_)
{
}

QCoro::Task<bool> SystemProxy::startProxy(int port, QStringList bypassDomain)
{
    if (port < 1 || port > 65535) {
        co_return false;
    }
    if (platform_ == ProxyPlatform::macos) {
        auto starting = macos_.start(port, std::move(bypassDomain));
        co_return co_await std::move(starting);
    }
    auto starting = linux_.start(port, std::move(bypassDomain));
    co_return co_await std::move(starting);
}

QCoro::Task<bool> SystemProxy::stopProxy()
{
    if (platform_ == ProxyPlatform::macos) {
        auto stopping = macos_.stop();
        co_return co_await std::move(stopping);
    }
    auto stopping = linux_.stop();
    co_return co_await std::move(stopping);
}

SystemProxy &proxy()
{
    static SystemProxy instance(processRun());
    return instance;
}

SystemProxyQueue &systemProxyQueue()
{
    static SystemProxyQueue instance(proxy());
    return instance;
}

} // namespace tovrin
