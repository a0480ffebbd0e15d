#pragma once

// Comparison and hashing of JSON values where a map's key order carries no
// meaning (the core's maps, policy maps): `Json` keeps insertion order, and its
// own == compares it, so records that compare maps regardless of order use
// these instead.

#include "base/json.h"

#include <QHash>
#include <QList>

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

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

/// Two lists of map entries (unique keys, kept in stored order) hold the same
/// entries, whatever their order.
template <typename K, typename V>
[[nodiscard]] bool entriesEqualUnordered(const QList<std::pair<K, V>> &a, const QList<std::pair<K, V>> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto &entry : a) {
        if (!b.contains(entry)) {
            return false;
        }
    }
    return true;
}

/// A hash consistent with entriesEqualUnordered.
template <typename K, typename V> [[nodiscard]] std::size_t entriesHashUnordered(const QList<std::pair<K, V>> &entries)
{
    const auto hashOf = [](const auto &item) -> std::size_t {
        // Qt's own overloads, which a qHash of ours declared earlier in the
        // namespace would otherwise hide from plain values.
        using ::qHash;
        if constexpr (std::is_enum_v<std::decay_t<decltype(item)>>) {
            return qHash(static_cast<int>(item));
        } else {
            return qHash(item);
        }
    };
    std::size_t sum = 0;
    for (const auto &[key, value] : entries) {
        sum += hashCombine(hashOf(key), hashOf(value));
    }
    return sum;
}

} // namespace tovrin
