#pragma once

// Texts of durations and times shown to the user.

#include "base/date_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovrin {

/// "HH:MM:SS" of a duration in milliseconds: "00:00:00" for none, hours
/// grow past two digits, and anything above 999 hours shows "999:59:59".
[[nodiscard]] QString getTimeText(std::optional<std::int64_t> milliseconds);

/// The last two characters of "0" followed by n: 5 gives "05", 42 gives "42".
[[nodiscard]] QString getDateStringLast2(std::int64_t n);

namespace DateTimeExtension {

/// Local time as "yyyy-MM-dd HH:mm:ss".
[[nodiscard]] QString showFull(const DateTime &time);

/// The time lies before now.
[[nodiscard]] bool isBeforeNow(const DateTime &time);

} // namespace DateTimeExtension

} // namespace tovrin
