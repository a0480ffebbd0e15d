#pragma once

#include "plugins/dns/system_dns_tool.h"

namespace tovrin {

/// @brief The DNS servers of Linux network links, through systemd-resolved's
/// resolvectl (found on PATH); a link's interface name is its service name.
///
/// The default link is the interface of the lowest-metric default route of
/// the kernel's routing table. Without resolvectl there is no default
/// service, so nothing is ever changed (logged once).
class LinuxDns final : public SystemDnsTool {
public:
    static constexpr const char *defaultRouteTable = "/proc/net/route";

    /// `findProgram` answers whether resolvectl is there (empty: it is not).
    LinuxDns(ProcessRun process, ProcessRunner::ToolLookup findProgram,
        QString routeTable = QString::fromLatin1(defaultRouteTable));

    [[nodiscard]] QCoro::Task<std::optional<QStringList>> readDnsServers(QString service) override;
    [[nodiscard]] QCoro::Task<bool> writeDnsServers(QString service, QStringList servers) override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> resolveDefaultService() override;

    /// The servers of "resolvectl dns <interface>" ("Link 2 (eth0): a b").
    [[nodiscard]] static std::optional<QStringList> parseLinkServers(
        const QString &output, const QString &interfaceName);
    /// The interface of the lowest-metric default route of a /proc/net/route
    /// table, when its name is a plausible interface name.
    [[nodiscard]] static std::optional<QString> parseDefaultRoute(const QString &table);

private:
    ProcessRun process_;
    ProcessRunner::ToolLookup findProgram_;
    QString routeTable_;
    bool reportedMissing_ = false;
};

} // namespace tovrin
