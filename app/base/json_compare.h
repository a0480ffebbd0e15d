#pragma once

// Comparison and hashing of JSON values where a map's key order carries no
// meaning (the core's maps, policy maps): `Json` keeps insertion order, and its
// own == compares it, so records that compare maps regardless of order use
// these instead.

#include "base/json.h"

#include <cstddef>
#include <functional>

namespace tovrin {

/// Deep equality in which objects compare by their keys and values only.
[[nodiscard]] inline bool jsonEqualUnordered(const Json &a, const Json &b)
{
    return nlohmann::json(a) == nlohmann::json(b);
}

/// A hash consistent with jsonEqualUnordered.
[[nodiscard]] inline std::size_t jsonHashUnordered(const Json &value)
{
    return std::hash<nlohmann::json>{}(nlohmann::json(value));
}

/// Folds one more hash into a running record hash.
[[nodiscard]] constexpr std::size_t hashCombine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace tovrin
