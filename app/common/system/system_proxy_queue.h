#pragma once

#include "common/async/serial_chain.h"
#include "models/proxy_state.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovrin {

/// @brief Why the system proxy could not be set, for the notice the user
/// gets (the texts are made where the language is known).
struct SystemProxyFailure {
    enum class Reason {
        /// Neither GNOME's settings nor KDE's configuration tools exist.
        noDesktopSettings,
        /// No enabled network service to set (macOS).
        noNetworkService,
        /// A tool answered with an error or could not be started.
        toolFailed,
        /// Every write answered success but the settings read back
        /// otherwise: a backend that keeps nothing (no session bus).
        notKept,
        /// A port outside 1-65535.
        invalidPort,
    };

    Reason reason = Reason::toolFailed;
    /// The program that failed (toolFailed).
    QString tool;
    /// Its first line of error output; empty when it said nothing.
    QString detail;
    /// Its exit code, or none when it could not be started.
    std::optional<int> exitCode;

    bool operator==(const SystemProxyFailure &) const = default;
};

/// @brief What the system-proxy queue needs of the platform's system-proxy
/// facade: point the machine's web, secure-web and SOCKS proxies at a local
/// port with a bypass list, and clear them. Each answers true on success.
class SystemProxyFacade {
public:
    virtual ~SystemProxyFacade() = default;
    /// Answers false unless 1 <= port <= 65535.
    virtual QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) = 0;
    virtual QCoro::Task<bool> stopProxy() = 0;
    /// Why the last start or stop answered false; none after a success.
    [[nodiscard]] virtual std::optional<SystemProxyFailure> lastFailure() const { return std::nullopt; }
};

/// @brief The one chain on which the system proxy is switched: jobs run one
/// after another in call order, so a stop never overtakes the start before
/// it, and a failing job never stops the chain.
///
/// Goes from open to closed once, at exit; applies that are still queued then
/// are dropped, and the final stop always runs.
class SystemProxyQueue {
public:
    /// Told when a start answered false, with the state it was to apply.
    using StartFailureListener = std::function<void(const ProxyState &state, const SystemProxyFailure &failure)>;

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

    /// One listener at a time; an empty one removes it.
    void setStartFailureListener(StartFailureListener listener) { startFailureListener_ = std::move(listener); }

private:
    QCoro::Task<> applyValues(ProxyState state);
    QCoro::Task<> enqueue(std::function<QCoro::Task<>()> job);

    SystemProxyFacade &proxy_;
    SerialChain chain_;
    bool closed_ = false;
    StartFailureListener startFailureListener_;
};

/// The failure in a log line (English, not shown to the user).
[[nodiscard]] QString systemProxyFailureLogText(const SystemProxyFailure &failure);

/// The shell line that sends a terminal's traffic through the local port:
/// "export all_proxy=http://127.0.0.1:<port>".
[[nodiscard]] QString proxyEnvCommand(int port);

} // namespace tovrin
