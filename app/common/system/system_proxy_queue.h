#pragma once

#include "common/async/serial_chain.h"
#include "models/proxy_state.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace tovrin {

/// @brief What the system-proxy queue needs of the platform's system-proxy
/// facade: point the machine's web, secure-web and SOCKS proxies at a local
/// port with a bypass list, and clear them. Each answers true on success.
class SystemProxyFacade {
public:
    virtual ~SystemProxyFacade() = default;
    /// Answers false unless 1 <= port <= 65535.
    virtual QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) = 0;
    virtual QCoro::Task<bool> stopProxy() = 0;
};

/// @brief The one chain on which the system proxy is switched: jobs run one
/// after another in call order, so a stop never overtakes the start before
/// it, and a failing job never stops the chain.
///
/// Goes from open to closed once, at exit; applies that are still queued then
/// are dropped, and the final stop always runs.
class SystemProxyQueue {
public:
    explicit SystemProxyQueue(SystemProxyFacade &proxy);
    ~SystemProxyQueue();
    SystemProxyQueue(const SystemProxyQueue &) = delete;
    SystemProxyQueue &operator=(const SystemProxyQueue &) = delete;

    /// Starts the system proxy when the state runs with the system-proxy
    /// setting on, else stops it; completes when the job has run.
    QCoro::Task<> apply(const ProxyState &state);

    /// Closes the queue and queues a stop; completes when the stop has run.
    QCoro::Task<> close();

    [[nodiscard]] bool closed() const { return closed_; }

private:
    QCoro::Task<> applyValues(bool isStart, bool systemProxy, int port, QStringList bypassDomain);
    QCoro::Task<> enqueue(std::function<QCoro::Task<>()> job);

    SystemProxyFacade &proxy_;
    SerialChain chain_;
    bool closed_ = false;
};

/// The shell line that sends a terminal's traffic through the local port:
/// "export all_proxy=http://127.0.0.1:<port>".
[[nodiscard]] QString proxyEnvCommand(int port);

} // namespace tovrin
