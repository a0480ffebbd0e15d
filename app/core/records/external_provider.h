#pragma once

#include "base/date_time.h"
#include "base/json.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief The core's record of one proxy or rule provider.
struct ExternalProvider {
    QString name;
    QString type;
    std::optional<QString> path;
    std::int64_t count = 0;
    /// The usage the provider's server reported, in the subscription
    /// information's JSON form {"upload", "download", "total", "expire"}. Kept
    /// as JSON because the subscription record lives with the profiles, a layer
    /// above this one.
    std::optional<Json> subscriptionInfo;
    QString vehicleType;
    DateTime updateAt;

    bool operator==(const ExternalProvider &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    [[nodiscard]] Json toJson() const;
    /// "name", "type", "count", "vehicle-type" and "update-at" are required;
    /// an "update-at" that is not ISO-8601 text fails the read. Throws
    /// JsonTypeError.
    [[nodiscard]] static ExternalProvider fromJson(const Json &json);
};

/// The core writes usage with capitalised keys ("Upload", "Download", "Total",
/// "Expire"); each missing one reads as 0. Null or absent gives none.
[[nodiscard]] std::optional<Json> subscriptionInfoFormCore(const Json *coreMap);

} // namespace tovrin
