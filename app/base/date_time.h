#pragma once

#include "base/int_math.h"

#include <QString>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>

namespace tovrin {

/// @brief A point in time with microsecond precision, either UTC or local.
///
/// The instant is held as microseconds since the Unix epoch; the flag only
/// says how it prints. The range is the same on both sides of the epoch
/// (2^63 - 1 microseconds, about 292,000 years): the lowest 64-bit value lies
/// outside it and is held at the earliest instant, so every instant has a
/// negation. Whatever leaves the range on the way in (a product, a sum, a
/// field) is held at its nearest end.
///
/// Text is ISO-8601: three fraction digits, six when the microseconds are not
/// zero, and "Z" only for UTC values. Local values print in the machine's
/// time zone without an offset.
class DateTime {
public:
    static constexpr std::int64_t kLatestMicroseconds = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t kEarliestMicroseconds = -kLatestMicroseconds;

    constexpr DateTime() = default;
    constexpr DateTime(std::int64_t microsecondsSinceEpoch, bool isUtc)
        : micros_(std::max(microsecondsSinceEpoch, kEarliestMicroseconds))
        , utc_(isUtc)
    {
    }

    [[nodiscard]] static DateTime now();
    [[nodiscard]] static DateTime nowUtc();
    [[nodiscard]] static DateTime fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc = false)
    {
        return DateTime(saturatingMultiply(ms, 1000), isUtc);
    }
    /// Builds a UTC value from calendar fields; a year past the range gives
    /// its nearest end.
    [[nodiscard]] static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
        int second = 0, int millisecond = 0, int microsecond = 0);
    /// Builds a local value from calendar fields in the machine's time zone.
    [[nodiscard]] static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
        int second = 0, int millisecond = 0, int microsecond = 0);

    /// Parses ISO-8601 text: a date, optionally "T" or a space and a time with
    /// up to six fraction digits (more are cut off), then optionally "Z" or an
    /// offset. A value with a zone is UTC, one without is local. Gives no value
    /// for anything else, nor for an instant outside the range.
    [[nodiscard]] static std::optional<DateTime> tryParse(const QString &text);
    /// As tryParse, but throws std::invalid_argument naming the text.
    [[nodiscard]] static DateTime parse(const QString &text);

    [[nodiscard]] constexpr std::int64_t microsecondsSinceEpoch() const { return micros_; }
    /// Whole milliseconds, rounded toward the past.
    [[nodiscard]] constexpr std::int64_t millisecondsSinceEpoch() const { return floorDiv(micros_, 1000); }
    [[nodiscard]] constexpr bool isUtc() const { return utc_; }
    [[nodiscard]] DateTime toUtc() const { return DateTime(micros_, true); }
    [[nodiscard]] DateTime toLocal() const { return DateTime(micros_, false); }
    /// Held at the nearest end of the range where the sum would pass it.
    [[nodiscard]] DateTime addMicroseconds(std::int64_t us) const { return DateTime(saturatingAdd(micros_, us), utc_); }

    [[nodiscard]] QString toIso8601() const;

    /// Same instant and same zone flag.
    constexpr bool operator==(const DateTime &) const = default;
    /// Orders by instant only.
    constexpr std::strong_ordering operator<=>(const DateTime &other) const { return micros_ <=> other.micros_; }

private:
    std::int64_t micros_ = 0;
    bool utc_ = false;
};

} // namespace tovrin
