#pragma once

// Converting a double to an integer type is undefined behaviour when the value
// does not fit, and numbers from profiles and answers can be anything (1e19,
// .inf, .nan). Every such conversion goes through here.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace tovrin {

/// The value truncated toward zero and held inside T's range: values past
/// either end give T's largest or smallest value, infinities included; NaN
/// gives 0 (callers that must reject it check std::isnan first).
template <std::integral T> [[nodiscard]] inline T truncateSaturating(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // T's largest value plus one is a power of two and so exact as a double;
    // anything at or above it does not fit. The smallest value is -2^n or 0.
    constexpr double upper = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    constexpr double lower = static_cast<double>(std::numeric_limits<T>::min());
    if (value >= upper) {
        return std::numeric_limits<T>::max();
    }
    if (value <= lower) {
        return std::numeric_limits<T>::min();
    }
    return static_cast<T>(std::trunc(value));
}

/// An unsigned JSON integer as a signed 64-bit one, held at its largest value.
[[nodiscard]] inline std::int64_t saturatingInt64(std::uint64_t value)
{
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value > largest ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value);
}

} // namespace tovrin
