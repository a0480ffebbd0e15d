#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief The argument of outboundIp: which route to look the address up
/// through, and the information services to try in order.
struct OutboundIpParams {
    /// The proxy or group to go through; "" for the current route, "DIRECT"
    /// for none.
    QString proxyName;
    QStringList urls;
    /// Milliseconds.
    std::int64_t timeout = 0;

    bool operator==(const OutboundIpParams &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "proxy-name", "urls", "timeout".
    [[nodiscard]] Json toJson() const;
};

/// @brief The core's answer to outboundIp.
struct OutboundIpResult {
    QString url;
    QString body;
    std::int64_t delay = 0;
    /// The proxy actually used first, the outermost group last.
    QStringList chains;
    /// Why no service answered.
    std::optional<QString> error;
    std::int64_t coreEpoch = 0;
    std::int64_t picksVersion = 0;

    bool operator==(const OutboundIpResult &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] Json toJson() const;
    /// Every key is optional.
    [[nodiscard]] static OutboundIpResult fromJson(const Json &json);
};

} // namespace tovrin
