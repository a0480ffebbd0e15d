#pragma once

#include "plugins/proxy/proxy_command.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

namespace tovrin {

/// @brief The networksetup command lines that set and clear the web,
/// secure-web and SOCKS proxies of one macOS network service.
struct MacosProxyCommands {
    static constexpr const char *networksetup = "/usr/sbin/networksetup";

    /// The enabled services of "-listallnetworkservices", in its order: the
    /// explanatory first line and disabled services ("*" in front) left out.
    [[nodiscard]] static QStringList parseNetworkServices(const QString &output);
    /// The three proxies on 127.0.0.1 and the port, the bypass list, then
    /// the three switched on.
    [[nodiscard]] static std::vector<ProxyCommand> buildStart(
        const QString &service, int port, const QStringList &bypassDomain);
    /// Everything switched off (the automatic proxy too) and the bypass list emptied.
    [[nodiscard]] static std::vector<ProxyCommand> buildStop(const QString &service);
    /// One argument per host pattern of the list, or "Empty" when none is left.
    [[nodiscard]] static ProxyCommand buildProxyBypass(const QString &service, const QStringList &domains);
};

/// @brief The system proxy on macOS: every enabled network service, each
/// run enumerating the services again.
class MacosProxy {
public:
    explicit MacosProxy(const ProxyCommandRunner &runner);

    [[nodiscard]] QCoro::Task<bool> start(int port, QStringList bypassDomain) const;
    [[nodiscard]] QCoro::Task<bool> stop() const;

private:
    /// The enabled services; none when the tool fails or cannot be run.
    [[nodiscard]] QCoro::Task<QStringList> networkServices() const;

    const ProxyCommandRunner &runner_;
};

} // namespace tovrin
