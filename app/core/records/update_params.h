#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace tovrin {

/// @brief What the running core takes live, without a new configuration file.
/// Built from the app-wide patch (PatchClashConfig::toUpdateParams).
struct UpdateParams {
    /// The core's TUN map (enable, device, stack, auto-route), as the TUN
    /// section gives it; the section's record lives a layer above this one.
    Json tun = Json::object();
    std::int64_t mixedPort = 7890;
    bool allowLan = false;
    FindProcessMode findProcessMode = FindProcessMode::off;
    Mode mode = Mode::rule;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    bool tcpConcurrent = true;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    std::optional<QString> secret;
    bool unifiedDelay = true;
    /// Inbound credentials, each "<user>:<password>".
    QStringList authentication;
    bool geoAutoUpdate = false;
    std::int64_t geoUpdateInterval = 24;
    /// "mmdb", "asn", "geoip", "geosite" to download addresses, in stored order.
    QList<std::pair<QString, QString>> geoXUrl;
    bool skipCertVerify = false;

    /// The geo-data map compares regardless of order.
    [[nodiscard]] bool operator==(const UpdateParams &other) const;
    [[nodiscard]] std::size_t hash() const;
    /// Every field in order; the secret and the passwords are never shown.
    [[nodiscard]] QString toString() const;

    /// The 16 keys in the order the core expects.
    [[nodiscard]] Json toJson() const;
};

} // namespace tovrin
