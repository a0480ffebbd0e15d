#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief The service's configuration document: its API base addresses in
/// order of preference, further addresses of the document itself, and three
/// values the client keeps and writes back without reading them.
struct TovrinRemoteConfig {
    std::int64_t version = 1;
    QStringList api;
    QStringList backupOss;
    std::optional<QString> notice;
    std::optional<QString> minVersion;
    std::optional<Json> update;

    bool operator==(const TovrinRemoteConfig &) const = default;

    /// Throws JsonTypeError for a non-object, a "notice" or "min_version"
    /// that is not a text, or an "update" that is not an object.
    [[nodiscard]] static TovrinRemoteConfig fromJson(const Json &json);
    /// "version", "api", "backup_oss", then the three kept values when set.
    [[nodiscard]] Json toJson() const;
};

} // namespace tovrin
