#pragma once

#include "base/json.h"

#include <QString>

namespace tovrin {

/// @brief The public address and country code an IP-information service
/// reports. One reader per answer format; each throws FormatError ("invalid
/// json", or "invalid trace" for the trace text).
struct IpInfo {
    QString ip;
    /// Exactly as the service wrote it.
    QString countryCode;

    bool operator==(const IpInfo &) const = default;
    [[nodiscard]] size_t hash() const;
    /// "IpInfo(ip: <ip>, countryCode: <cc>)".
    [[nodiscard]] QString toString() const;

    /// "key=value" lines: "ip" and "loc".
    static IpInfo fromTraceText(const QString &text);
    /// "ip" and "country_code".
    static IpInfo fromCountryCodeJson(const Json &json);
    /// "ip" and "country".
    static IpInfo fromCountryJson(const Json &json);
    /// "query" and "countryCode".
    static IpInfo fromQueryJson(const Json &json);
    /// "ip" and "country_code" inside the "location" map.
    static IpInfo fromLocationJson(const Json &json);
    /// "ip" and "cc".
    static IpInfo fromCcJson(const Json &json);
};

} // namespace tovrin
