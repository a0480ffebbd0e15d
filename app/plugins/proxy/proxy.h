#pragma once

#include "common/system/process_run.h"
#include "common/system/system_proxy_queue.h"
#include "plugins/proxy/linux_proxy.h"
#include "plugins/proxy/macos_proxy.h"
#include "plugins/proxy/proxy_command.h"

#include <QCoroTask>
#include <QStringList>

namespace tovrin {

/// Which desktop's proxy settings a SystemProxy changes.
enum class ProxyPlatform { macos, desktopLinux };

/// The platform this build runs on.
[[nodiscard]] ProxyPlatform currentProxyPlatform();

/// @brief The system-proxy facade: one command runner with the macOS and
/// Linux layers over it, the platform's layer doing the work.
class SystemProxy : public SystemProxyFacade {
public:
    explicit SystemProxy(ProcessRun process, ProxyPlatform platform = currentProxyPlatform());

    /// False at once, running nothing, for a port outside 1-65535.
    QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) override;
    QCoro::Task<bool> stopProxy() override;
    [[nodiscard]] std::optional<SystemProxyFailure> lastFailure() const override { return failure_; }

private:
    /// The failure of the platform's layer after it answered false.
    [[nodiscard]] SystemProxyFailure layerFailure() const;

    ProxyPlatform platform_;
    ProxyCommandRunner runner_;
    MacosProxy macos_;
    LinuxProxy linux_;
    std::optional<SystemProxyFailure> failure_;
};

/// The process-wide `proxy`, made on first use over the system's tools.
[[nodiscard]] SystemProxy &proxy();

/// The process-wide `systemProxyQueue` over `proxy`.
[[nodiscard]] SystemProxyQueue &systemProxyQueue();

} // namespace tovrin
