#pragma once

// The app-wide patch laid over every profile's core configuration. Its JSON
// keys are the core's own configuration keys.

#include "base/json.h"
#include "core/records/update_params.h"
#include "enum/enum.h"
#include "models/dns.h"
#include "models/tun.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace tovrin {

/// Geo-data download addresses by resource, in stored order.
using GeoXUrl = QList<std::pair<GeoResource, QString>>;

/// The latest-release downloads of the core project's public geo-data, in the
/// order MMDB, ASN, GEOIP, GEOSITE.
[[nodiscard]] const GeoXUrl &defaultGeoXUrl();

/// The core's form of the geo-data map: "mmdb", "asn", "geoip", "geosite" keys,
/// values and order kept.
[[nodiscard]] QList<std::pair<QString, QString>> geoXUrlRaw(const GeoXUrl &urls);

/// @brief The app-wide configuration patch. Default-constructed, it is what
/// every absent field reads as.
struct PatchClashConfig {
    std::int64_t mixedPort = 7890;
    std::int64_t socksPort = 0;
    std::int64_t port = 0;
    std::int64_t redirPort = 0;
    std::int64_t tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    FindProcessMode findProcessMode = FindProcessMode::off;
    InterfaceNameMode interfaceNameMode = InterfaceNameMode::clear;
    QString interfaceName;
    std::int64_t keepAliveInterval = 30;
    std::int64_t keepAliveIdle = 15;
    bool disableKeepAlive = false;
    std::int64_t routingMark = 0;
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    Tun tun;
    Dns dns;
    DnsOverrideKeys dnsOverrideKeys;
    ProfileTun tunOverride;
    TunOverrideKeys tunOverrideKeys;
    GeoXUrl geoXUrl = defaultGeoXUrl();
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    /// The only field that may be null: no global user agent.
    std::optional<QString> globalUa;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    /// The external controller's secret. Kept out of every text form.
    QString secret;
    /// Domain to address text; one value may hold several addresses.
    QList<std::pair<QString, QString>> hosts;
    bool geoAutoUpdate = false;
    std::int64_t geoUpdateInterval = 24;

    /// Key sets, "geox-url" and "hosts" compare by content, regardless of order.
    [[nodiscard]] bool operator==(const PatchClashConfig &other) const;
    [[nodiscard]] std::size_t hash() const;
    /// Every field in order, the secret's value left out.
    [[nodiscard]] QString toString() const;

    /// All 31 keys in declaration order, nulls and empties included.
    [[nodiscard]] Json toJson() const;
    /// Strict field reader, after converting the older stored forms (DNS key
    /// list, TUN override). Damage inside "tun", "dns" and "tun-override" is
    /// salvaged by those sections; anything else of the wrong form throws.
    [[nodiscard]] static PatchClashConfig fromJson(const Json &json);

    /// A secret exists exactly while the controller is open: one is made when it
    /// is open without one, and dropped when it is closed.
    [[nodiscard]] PatchClashConfig ensureControllerSecret() const;
    /// The fields only a full apply of the profile can change; the fields the
    /// running core takes live are reset to their defaults.
    [[nodiscard]] PatchClashConfig setupOnly() const;
    /// The live update for the running core.
    [[nodiscard]] UpdateParams toUpdateParams(const QStringList &authentication, bool skipCertVerify) const;
};

} // namespace tovrin
