#pragma once

#include <cstdint>

namespace tovrin {

/// The quotient rounded toward negative infinity, where `/` truncates toward
/// zero: floorDiv(-1, 1000) is -1, so a time before the epoch lands in the
/// millisecond it belongs to. `by` must not be 0.
[[nodiscard]] constexpr std::int64_t floorDiv(std::int64_t value, std::int64_t by)
{
    const std::int64_t q = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? q - 1 : q;
}

} // namespace tovrin
