#pragma once

#include "common/system/process_run.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

/// @brief Reads and writes the DNS servers of one network service, and
/// finds the default one. Every failure is logged and answered with
/// nothing (or false); none is thrown.
class SystemDnsTool {
public:
    virtual ~SystemDnsTool() = default;

    /// The manually set servers, in order (empty: none are set); none when
    /// they could not be read.
    [[nodiscard]] virtual QCoro::Task<std::optional<QStringList>> readDnsServers(QString service) = 0;
    /// Sets the servers (an empty list: back to what the network gives).
    [[nodiscard]] virtual QCoro::Task<bool> writeDnsServers(QString service, QStringList servers) = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> resolveDefaultService() = 0;
};

/// Runs a program and answers its result when it exited with 0. Otherwise
/// logs "<program> <first argument>" with " exited with <code>: <standard
/// error>" or " failed: <error>", and answers none.
[[nodiscard]] QCoro::Task<std::optional<ProcessOutput>> runDnsTool(
    const ProcessRun &process, QString executable, QStringList arguments);

} // namespace tovrin
