#pragma once

#include "plugins/dns/system_dns_tool.h"

namespace tovrin {

/// @brief The DNS servers of macOS network services, through networksetup
/// and route (found on PATH).
class MacOS final : public SystemDnsTool {
public:
    explicit MacOS(ProcessRun process);

    [[nodiscard]] QCoro::Task<std::optional<QStringList>> readDnsServers(QString service) override;
    [[nodiscard]] QCoro::Task<bool> writeDnsServers(QString service, QStringList servers) override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> resolveDefaultService() override;

    /// One server a line; none for the tool's "There aren't any DNS Servers
    /// set on" answer.
    [[nodiscard]] static QStringList parseDnsServers(const QString &output);
    /// The interface of "route -n get default" ("interface: en0").
    [[nodiscard]] static std::optional<QString> parseDefaultInterface(const QString &output);
    /// The service of "-listnetworkserviceorder" whose block names the device.
    [[nodiscard]] static std::optional<QString> parseServiceName(const QString &output, const QString &interfaceName);

private:
    ProcessRun process_;
};

/// The process-wide `macOS`, over the system's tools.
[[nodiscard]] MacOS &macOS();

} // namespace tovrin
