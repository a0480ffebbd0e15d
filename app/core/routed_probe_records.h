#pragma once

#include "core/route_state.h"

#include <QHash>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// Where one key of a routed probe stands.
enum class ProbePhase { empty, probing, fresh, failed };

/// @brief One key's answer. Only a fresh entry carries a value.
template <typename V> struct ProbeEntry {
    ProbePhase phase = ProbePhase::empty;
    std::optional<V> value;
    std::optional<RouteStamp> stamp;

    bool operator==(const ProbeEntry &) const = default;
};

/// @brief What one probe run learnt for one key, with the route it ran under
/// as far as the core reported it.
template <typename V> struct ProbeAnswer {
    std::optional<V> value;
    std::optional<std::int64_t> coreEpoch;
    std::optional<std::int64_t> picksVersion;
    /// The proxy actually used first, the outermost group last.
    QStringList chains;

    bool operator==(const ProbeAnswer &) const = default;
};

/// @brief Every key's entry; equal when the maps hold the same entries.
template <typename K, typename V> struct RoutedProbeState {
    QHash<K, ProbeEntry<V>> entries;

    bool operator==(const RoutedProbeState &) const = default;

    /// The key's entry, or an empty one.
    [[nodiscard]] ProbeEntry<V> entryOf(const K &key) const { return entries.value(key, ProbeEntry<V>{}); }
};

} // namespace tovrin
