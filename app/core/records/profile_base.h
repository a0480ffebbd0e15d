#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace tovrin {

/// @brief The core's reading of a profile file (getProfileBase): the parsed
/// configuration, its digest, and a few counts.
struct ProfileBase {
    /// The configuration as the core parsed it.
    Json config = Json::object();
    QString digest;
    /// The profile's MATCH rule lines.
    QStringList matchRules;
    std::int64_t proxies = 0;
    std::int64_t proxyGroups = 0;
    std::int64_t rules = 0;

    /// The configuration compares regardless of key order.
    [[nodiscard]] bool operator==(const ProfileBase &other) const;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] Json toJson() const;
    /// "config" (a map) and "digest" are required; the rest default.
    [[nodiscard]] static ProfileBase fromJson(const Json &json);
};

} // namespace tovrin
