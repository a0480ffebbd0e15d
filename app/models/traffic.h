#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace tovrin {

/// @brief Bytes sent and received: per second for a rate sample, in total for
/// a totals sample. The core sends whole numbers; a fractional value stays.
struct Traffic {
    double up = 0;
    double down = 0;

    bool operator==(const Traffic &) const = default;
    [[nodiscard]] size_t hash() const;
    /// "Traffic(up: <n>, down: <n>)".
    [[nodiscard]] QString toString() const;

    /// Missing or null keys are 0; a non-number throws JsonTypeError.
    static Traffic fromJson(const Json &json);
    /// Whole values are written as integers.
    [[nodiscard]] Json toJson() const;

    /// The tray title: "<up>/s\n<down>/s" in the short form ("2 KB/s").
    [[nodiscard]] QString trayTitle() const;
};

/// @brief A formatted byte count: value text and unit text.
struct TrafficShow {
    QString value;
    QString unit;

    bool operator==(const TrafficShow &) const = default;
    /// "TrafficShow(value: <v>, unit: <u>)".
    [[nodiscard]] QString toString() const;
    /// value followed directly by unit.
    [[nodiscard]] QString show() const { return value + unit; }
};

namespace NumExt {

/// Scales by 1024 up to TB; the value with one decimal at most ("1.5", "1024").
[[nodiscard]] TrafficShow traffic(std::int64_t bytes);
/// As traffic(), rounded to a whole number, the unit with a leading space.
[[nodiscard]] TrafficShow shortTraffic(double bytes);
/// One decimal, then trailing zeros and a trailing "." removed:
/// 1.0 gives "1", 1.50 gives "1.5", 1023.96 gives "1024". Halves round up.
[[nodiscard]] QString fixed(double value);

} // namespace NumExt

namespace ListExt {

/// The last sample, or zero traffic for an empty list.
[[nodiscard]] Traffic safeLast(const QList<Traffic> &list);

} // namespace ListExt

} // namespace tovrin
