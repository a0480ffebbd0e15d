#pragma once

#include "base/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief A subscription's usage as the server last reported it.
struct SubscriptionInfo {
    std::int64_t upload = 0; ///< bytes uploaded in the current period
    std::int64_t download = 0; ///< bytes downloaded
    std::int64_t total = 0; ///< bytes allowed
    std::int64_t expire = 0; ///< expiry, as the server sends it

    bool operator==(const SubscriptionInfo &) const = default;
    [[nodiscard]] size_t hash() const;
    /// "SubscriptionInfo(upload: <n>, download: <n>, total: <n>, expire: <n>)".
    [[nodiscard]] QString toString() const;

    /// Each key as a number truncated to an integer, 0 when missing or null;
    /// any other value throws JsonTypeError.
    static SubscriptionInfo fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    /// Reads a "subscription-userinfo" header ("upload=1; download=2; ..."):
    /// keys trimmed and lower-cased, integers (decimal or 0x hexadecimal) or
    /// finite numbers truncated; unreadable values are skipped and a later key
    /// wins. All zeros for no header.
    static SubscriptionInfo formHString(const std::optional<QString> &text);
};

} // namespace tovrin
