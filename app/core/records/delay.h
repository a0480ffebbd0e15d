#pragma once

#include "base/json.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief One delay test result: the answer of asyncTestDelay and the data
/// of a delay event.
struct Delay {
    QString name;
    QString url;
    /// Milliseconds, negative for a failed test; none while untested (a
    /// missing value is not 0, which would read as an instant answer).
    std::optional<std::int64_t> value;

    bool operator==(const Delay &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] Json toJson() const;
    /// "name" and "url" are required.
    [[nodiscard]] static Delay fromJson(const Json &json);
};

} // namespace tovrin
