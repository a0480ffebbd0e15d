#pragma once

#include "base/json.h"
#include "enum/enum.h"
#include "models/clash_provider.h"
#include "models/custom_proxy.h"
#include "models/patch_clash_config.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/rule.h"
#include "models/script.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace tovrin {

/// @brief The inputs of one core setup for one profile. The setup compares it
/// with the inputs it last applied and skips an apply when they are equal, so
/// lists compare in order and a new last-update time is a change.
struct SetupState {
    std::optional<std::int64_t> profileId;
    /// Whole milliseconds since the epoch; none when never updated.
    std::optional<std::int64_t> profileLastUpdateDate;
    ProfileType profileType = ProfileType::file;
    ExtendType extendType = ExtendType::standard;
    /// A custom profile's own rules.
    QList<Rule> rules;
    /// A custom profile's proxy groups.
    QList<ProxyGroup> proxyGroups;
    /// The user's added rules (standard profiles that are not custom).
    QList<Rule> addedRules;
    std::optional<Script> script;
    ProfileOverrides overrides;
    QList<ClashProvider> clashProviders;
    /// Label to id of every profile that is not custom, in list order.
    QList<std::pair<QString, std::int64_t>> profileProviders;
    QList<CustomProxy> appProxies;
    /// Custom proxy id to the name of the proxy it dials through.
    QList<std::pair<std::int64_t, QString>> proxyDialers;
    std::optional<QString> matchTarget;

    bool operator==(const SetupState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

/// The overrides of every setup but a custom profile's: the patch's DNS
/// section with those of its selected keys that a profile may take, default
/// NTP and sniffer sections with nothing selected, and the patch's TUN
/// override with its keys.
[[nodiscard]] ProfileOverrides overridesFromPatch(const PatchClashConfig &patch);

/// @brief Everything the configuration build needs, copied into its worker.
struct MakeRealProfileState {
    QString profilesPath;
    std::int64_t profileId = 0;
    /// The starting configuration (a map).
    Json rawConfig = Json::object();
    PatchClashConfig realPatchConfig;
    ProfileOverrides overrides;
    bool bypassPrivateRoute = false;
    /// False for a custom profile, true for every other.
    bool keepEmptyDnsOverrides = true;
    bool appendSystemDns = false;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> rules;
    QList<Rule> addedRules;
    QString defaultUA;
    /// "<user>:<password>" texts.
    QStringList authentication;
    Json injectedProxyProviders = Json::object();
    Json injectedRuleProviders = Json::object();
    std::optional<QString> matchTarget;
    bool safeMode = false;

    bool operator==(const MakeRealProfileState &) const = default;
    [[nodiscard]] std::size_t hash() const;
    /// The patch's secret is left out, as in the patch's own text form; the
    /// credentials read "user:***", and passwords and secrets inside the
    /// configuration maps read "***".
    [[nodiscard]] QString toString() const;
};

} // namespace tovrin

template <> struct std::hash<tovrin::SetupState> {
    size_t operator()(const tovrin::SetupState &state) const noexcept { return state.hash(); }
};
template <> struct std::hash<tovrin::MakeRealProfileState> {
    size_t operator()(const tovrin::MakeRealProfileState &state) const noexcept { return state.hash(); }
};
