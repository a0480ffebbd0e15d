#include "models/setup_state.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

size_t hashJson(const Json &json)
{
    return std::hash<Json>{}(json);
}

template <class T> QString listText(const QList<T> &items)
{
    QStringList texts;
    for (const T &item : items) {
        texts.append(item.toString());
    }
    return record_text::of(texts);
}

QString optionalText(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("null"));
}

QString optionalText(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

} // namespace

std::size_t SetupState::hash() const
{
    return hashFields(profileId, profileLastUpdateDate, profileType, extendType, rules, proxyGroups, addedRules, script,
        overrides, clashProviders, profileProviders, appProxies, proxyDialers, matchTarget);
}

QString SetupState::toString() const
{
    using namespace record_text;
    QList<std::pair<QString, QString>> providers;
    for (const auto &[label, id] : profileProviders) {
        providers.append({label, QString::number(id)});
    }
    QList<std::pair<QString, QString>> dialers;
    for (const auto &[id, name] : proxyDialers) {
        dialers.append({QString::number(id), name});
    }
    return record(QStringLiteral("SetupState"),
        {{"profileId", optionalText(profileId)}, {"profileLastUpdateDate", optionalText(profileLastUpdateDate)},
            {"profileType", of(profileType)}, {"extendType", of(extendType)}, {"rules", listText(rules)},
            {"proxyGroups", listText(proxyGroups)}, {"addedRules", listText(addedRules)},
            {"script", script ? script->toString() : QStringLiteral("null")}, {"overrides", overrides.toString()},
            {"clashProviders", listText(clashProviders)}, {"profileProviders", of(providers)},
            {"appProxies", listText(appProxies)}, {"proxyDialers", of(dialers)},
            {"matchTarget", optionalText(matchTarget)}});
}

ProfileOverrides overridesFromPatch(const PatchClashConfig &patch)
{
    static const DnsOverrideKeys profileDnsKeys{
        DnsOverrideKey::listen,
        DnsOverrideKey::ipv6,
        DnsOverrideKey::enhancedMode,
        DnsOverrideKey::fakeIpFilter,
        DnsOverrideKey::fakeIpFilterMode,
        DnsOverrideKey::defaultNameserver,
        DnsOverrideKey::nameserver,
        DnsOverrideKey::fallback,
        DnsOverrideKey::proxyServerNameserver,
        DnsOverrideKey::directNameserver,
    };
    ProfileOverrides overrides;
    overrides.dns = patch.dns;
    for (const DnsOverrideKey key : patch.dnsOverrideKeys) {
        if (profileDnsKeys.contains(key)) {
            overrides.dnsOverrideKeys.insert(key);
        }
    }
    overrides.tun = patch.tunOverride;
    overrides.tunOverrideKeys = patch.tunOverrideKeys;
    return overrides;
}

std::size_t MakeRealProfileState::hash() const
{
    std::size_t seed = hashFields(profilesPath, profileId);
    hashMix(seed, hashJson(rawConfig));
    hashMix(seed,
        hashFields(realPatchConfig, overrides, bypassPrivateRoute, keepEmptyDnsOverrides, appendSystemDns, proxyGroups,
            rules, addedRules, defaultUA, authentication));
    hashMix(seed, hashJson(injectedProxyProviders));
    hashMix(seed, hashJson(injectedRuleProviders));
    hashMix(seed, hashFields(matchTarget, safeMode));
    return seed;
}

QString MakeRealProfileState::toString() const
{
    using namespace record_text;
    return record(QStringLiteral("MakeRealProfileState"),
        {{"profilesPath", profilesPath}, {"profileId", of(profileId)}, {"rawConfig", toJsonText(rawConfig)},
            {"realPatchConfig", realPatchConfig.toString()}, {"overrides", overrides.toString()},
            {"bypassPrivateRoute", of(bypassPrivateRoute)}, {"keepEmptyDnsOverrides", of(keepEmptyDnsOverrides)},
            {"appendSystemDns", of(appendSystemDns)}, {"proxyGroups", listText(proxyGroups)},
            {"rules", listText(rules)}, {"addedRules", listText(addedRules)}, {"defaultUA", defaultUA},
            {"authentication", of(authentication)}, {"injectedProxyProviders", toJsonText(injectedProxyProviders)},
            {"injectedRuleProviders", toJsonText(injectedRuleProviders)}, {"matchTarget", optionalText(matchTarget)},
            {"safeMode", of(safeMode)}});
}

} // namespace tovrin
