#pragma once

#include "base/date_time.h"
#include "base/json.h"
#include "enum/enum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief Where a connection comes from and goes to. Ports are text, as the
/// core sends them.
struct Metadata {
    std::int64_t uid = 0;
    QString network;
    QString sourceIP;
    QString sourcePort;
    QString destinationIP;
    QString destinationPort;
    QString host;
    std::optional<DnsMode> dnsMode;
    QString process;
    QString processPath;
    QString remoteDestination;
    QStringList sourceGeoIP;
    QStringList destinationGeoIP;
    QString destinationIPASN;
    QString sourceIPASN;
    QString specialRules;
    QString specialProxy;

    bool operator==(const Metadata &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// Missing or null keys take their defaults; a "dnsMode" that is not one
    /// of the four words, or a value of the wrong type, throws.
    static Metadata fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

/// @brief One connection the core tracks.
struct TrackerInfo {
    QString id;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    DateTime start;
    Metadata metadata;
    QStringList chains;
    QString rule;
    QString rulePayload;
    std::optional<std::int64_t> downloadSpeed;
    std::optional<std::int64_t> uploadSpeed;

    bool operator==(const TrackerInfo &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "id", "start", "metadata", "chains", "rule" and "rulePayload" are
    /// required ("start" an ISO-8601 text); throws JsonTypeError otherwise.
    static TrackerInfo fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

/// The connections of the core's connections answer: the map entries of its
/// "connections" list (other entries skipped); an empty list for any other
/// shape. A map entry that does not read throws.
[[nodiscard]] QList<TrackerInfo> trackerInfosOf(const Json &value);

} // namespace tovrin
