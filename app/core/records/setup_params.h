#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

namespace tovrin {

/// @brief A profile file the core reads itself, with a YAML document laid
/// over it.
struct SetupBase {
    QString path;
    QString overlay;

    bool operator==(const SetupBase &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "path", "overlay".
    [[nodiscard]] Json toJson() const;
};

/// @brief The argument of setupConfig. Without a base the core loads the
/// complete "config.yaml" that was just written to its home.
struct SetupParams {
    /// Group name to the proxy selected in it, in stored order.
    QList<std::pair<QString, QString>> selectedMap;
    QString testUrl;
    bool skipCertVerify = false;
    std::optional<SetupBase> base;

    /// The selected map compares regardless of order.
    [[nodiscard]] bool operator==(const SetupParams &other) const;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "selected-map", "test-url", "skip-cert-verify", and "base" only when
    /// there is one: the core tells the two set-ups apart by its presence.
    [[nodiscard]] Json toJson() const;
};

} // namespace tovrin
