#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QString>
#include <QStringList>

namespace tovrin {

/// @brief Per-application access control of the VPN.
struct AccessControlProps {
    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    QStringList acceptList;
    QStringList rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;

    bool operator==(const AccessControlProps &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    [[nodiscard]] Json toJson() const;
    /// Null gives the default; throws on a value it rejects.
    [[nodiscard]] static AccessControlProps fromJson(const Json &json);
};

/// @brief The VPN section of the settings document.
struct VpnProps {
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;

    bool operator==(const VpnProps &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    [[nodiscard]] Json toJson() const;
    /// Null gives the default; throws on a value it rejects.
    [[nodiscard]] static VpnProps fromJson(const Json &json);
};

} // namespace tovrin
