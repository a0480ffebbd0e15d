#pragma once

#include <QString>

#include <compare>
#include <cstdint>

namespace tovrin {

/// @brief The sort key of one proxy by its delay.
///
/// A positive delay is in milliseconds, 0 means no delay is known, -1 a
/// time-out and any other negative value a failure. Sorted ascending, measured
/// delays come first (fastest first), then unknown, then time-outs, then
/// failures; among equal delays a group comes before a plain proxy.
struct DelayState {
    std::int64_t delay = 0;
    bool group = false;

    bool operator==(const DelayState &) const = default;

    /// -1, 0 or 1, in the order described above.
    [[nodiscard]] int compareTo(const DelayState &other) const;

    std::strong_ordering operator<=>(const DelayState &other) const { return compareTo(other) <=> 0; }

    [[nodiscard]] QString toString() const;
};

} // namespace tovrin
