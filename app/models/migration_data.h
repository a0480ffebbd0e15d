#pragma once

#include "base/json.h"
#include "models/clash_provider.h"
#include "models/custom_proxy.h"
#include "models/disabled_rule.h"
#include "models/profile.h"
#include "models/proxy_group.h"
#include "models/rule.h"
#include "models/script.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace tovrin {

/// @brief What reading legacy stored data produced, ready to be stored.
/// Lists compare in order.
struct MigrationData {
    /// The map the settings document is read from; none when there was none.
    std::optional<Json> configMap;
    QList<Rule> rules;
    QList<Script> scripts;
    QList<Profile> profiles;
    QList<DisabledRule> disabledRules;
    QList<ProxyGroup> proxyGroups;
    QList<ClashProvider> clashProviders;
    QList<CustomProxy> customProxies;
    QList<ProxyDialer> proxyDialers;

    bool operator==(const MigrationData &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::MigrationData> {
    size_t operator()(const tovrin::MigrationData &data) const noexcept { return data.hash(); }
};
