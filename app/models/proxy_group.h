#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace tovrin {

/// Provider name to position, in insertion order; compared in order.
using UsePositions = QList<std::pair<QString, std::int64_t>>;

/// @brief One proxy group of a custom profile as the user edits it.
///
/// The JSON form keeps the core's hyphenated keys; definition() is the entry
/// the configuration builder writes into the core's "proxy-groups" list.
struct ProxyGroup {
    std::optional<std::int64_t> profileId;
    std::int64_t id = 0;
    QString name;
    GroupType type = GroupType::Selector;
    std::optional<QStringList> proxies;
    std::optional<QStringList> use;
    /// For a provider of `use`: where among `proxies` its proxies go.
    std::optional<UsePositions> usePosition;
    std::optional<std::int64_t> interval;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
    std::optional<QString> url;
    std::optional<std::int64_t> timeout;
    std::optional<std::int64_t> maxFailedTimes;
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    std::optional<QString> excludeType;
    std::optional<QString> expectedStatus;
    std::optional<std::int64_t> tolerance;
    std::optional<LoadBalanceStrategy> strategy;
    std::optional<QString> hashKey;
    std::optional<QString> defaultSelected;
    std::optional<QString> emptyFallback;
    std::optional<bool> includeAllProxies;
    std::optional<bool> includeAllProviders;
    std::optional<bool> hidden;
    std::optional<QString> icon;
    std::optional<QString> order;
    /// Kept and stored with the group; never reaches the core.
    std::optional<QStringList> memberLayout;

    bool operator==(const ProxyGroup &) const = default;
    [[nodiscard]] size_t hash() const;
    /// "ProxyGroup(profileId: ..., ...)", every field in declaration order.
    [[nodiscard]] QString toString() const;

    /// Throws JsonTypeError when "name" is not a string, "type" is missing or
    /// not a group type word, or a value has the wrong kind. Without an "id"
    /// the group gets a fresh one.
    static ProxyGroup fromJson(const Json &json);
    /// All 28 keys, nulls included.
    [[nodiscard]] Json toJson() const;

    /// The core's proxy-group entry: only the keys that apply to the type and
    /// carry a value.
    [[nodiscard]] Json definition() const;

    /// The positions of `use` that fall within `proxies` (negative ones made
    /// 0), in the order of `use`; none when no provider keeps one.
    [[nodiscard]] std::optional<UsePositions> effectiveUsePosition() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::ProxyGroup> {
    size_t operator()(const tovrin::ProxyGroup &group) const noexcept { return group.hash(); }
};
