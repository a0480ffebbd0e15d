#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <cstddef>

namespace tovrin {

/// @brief The core's answer to the proxies query: every proxy and group by
/// name, and all names in the core's order.
struct ProxiesData {
    /// Name to the core's map of that proxy or group ("name", "type", "now",
    /// "all", "hidden", "testUrl", "icon", ...).
    Json proxies = Json::object();
    QStringList all;

    /// The entry of one name, or nullptr when the core did not report it.
    [[nodiscard]] const Json *proxy(const QString &name) const;

    /// Maps compare by keys and values, regardless of order.
    [[nodiscard]] bool operator==(const ProxiesData &other) const;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    [[nodiscard]] Json toJson() const;
    /// Both keys are required: "proxies" a map, "all" a list of texts.
    [[nodiscard]] static ProxiesData fromJson(const Json &json);
};

} // namespace tovrin
