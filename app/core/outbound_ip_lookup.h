#pragma once

#include "core/records/outbound_ip.h"
#include "models/ip_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace tovrin {

class CoreController;

/// Reads one service's response body; throws FormatError or a JSON type
/// error when the body is not what that service writes.
using IpInfoReader = std::function<IpInfo(const QString &body)>;

/// @brief The IP-information services the core tries, in the order it tries
/// them, each with the reader of its answer format.
[[nodiscard]] const QList<std::pair<QString, IpInfoReader>> &ipInfoSources();

/// How long the core may spend on one service, in milliseconds.
inline constexpr std::int64_t kOutboundIpTimeoutMs = 6000;

/// Asks the core which address the internet sees through `proxyName` ("" for
/// the current route, "DIRECT" for none), trying every source in order.
QCoro::Task<std::optional<OutboundIpResult>> lookupOutboundIp(CoreController &facade, QString proxyName);

/// The address and country of a lookup, or none when there is no result,
/// the core reported an error, the body is empty, the answering address is
/// not one of ours, or its body is unreadable. Errors other than format and
/// type errors propagate.
[[nodiscard]] std::optional<IpInfo> parseOutboundIp(const std::optional<OutboundIpResult> &result);

} // namespace tovrin
