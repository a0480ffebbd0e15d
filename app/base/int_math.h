#pragma once

#include <cstdint>
#include <limits>

namespace tovrin {

/// The quotient rounded toward negative infinity, where `/` truncates toward
/// zero: floorDiv(-1, 1000) is -1, so a time before the epoch lands in the
/// millisecond it belongs to. `by` must not be 0.
[[nodiscard]] constexpr std::int64_t floorDiv(std::int64_t value, std::int64_t by)
{
    const std::int64_t q = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? q - 1 : q;
}

/// value + by, held at the nearest end of the range where the true sum lies
/// beyond it: a stored time at the far end plus an interval stays the far end.
[[nodiscard]] constexpr std::int64_t saturatingAdd(std::int64_t value, std::int64_t by)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(value, by, &sum)) {
        return by > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

/// -value, held at the largest value where the true negation lies beyond
/// it: the lowest 64-bit value has no positive twin.
[[nodiscard]] constexpr std::int64_t saturatingNegate(std::int64_t value)
{
    return value == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -value;
}

/// value * by, held at the nearest end of the range where the true product
/// lies beyond it.
[[nodiscard]] constexpr std::int64_t saturatingMultiply(std::int64_t value, std::int64_t by)
{
    std::int64_t product = 0;
    if (__builtin_mul_overflow(value, by, &product)) {
        return (value < 0) != (by < 0) ? std::numeric_limits<std::int64_t>::min()
                                       : std::numeric_limits<std::int64_t>::max();
    }
    return product;
}

} // namespace tovrin
