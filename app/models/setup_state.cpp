/*
 * Hashes and prints the two input records of a setup, and derives the overrides that come from the
 * application's patch. The hashes and texts name their fields by hand, whereas equality is
 * defaulted in the header, so a new field takes part in comparison at once but has to be added to
 * hash() and toString() separately. The build's text form masks credentials and configuration maps
 * before they are written out.
 */
#include "models/setup_state.h"

#include "base/secret_text.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

size_t hashJson(const Json &json)
{
    return std::hash<Json>{}(json);
}

} // namespace

// A field left out here would not break equality, but states differing only in that field would
// then share one hash.
std::size_t SetupState::hash() const
{
    return hashFields(profileId, profileLastUpdateDate, profileType, extendType, rules, proxyGroups, addedRules, script,
        overrides, clashProviders, profileProviders, appProxies, proxyDialers, matchTarget);
}

QString SetupState::toString() const
{
    // Ids become text so that both pair lists have the one element type, pairs of QString; list
    // order is kept, as it counts in comparison too.
    QList<std::pair<QString, QString>> providers;
    for (const auto &[label, id] : profileProviders) {
        providers.append({label, QString::number(id)});
    }
    QList<std::pair<QString, QString>> dialers;
    for (const auto &[id, name] : proxyDialers) {
        dialers.append({QString::number(id), name});
    }
    return RecordText("SetupState")
        .field("profileId", profileId)
        .field("profileLastUpdateDate", profileLastUpdateDate)
        .field("profileType", profileType)
        .field("extendType", extendType)
        .field("rules", rules)
        .field("proxyGroups", proxyGroups)
        .field("addedRules", addedRules)
        .field("script", script ? script->toString() : QStringLiteral("null"))
        .field("overrides", overrides.toString())
        .field("clashProviders", clashProviders)
        .field("profileProviders", providers)
        .field("appProxies", appProxies)
        .field("proxyDialers", dialers)
        .field("matchTarget", matchTarget)
        .str();
}

// Sections not assigned here keep the defaults of ProfileOverrides. The DNS keys pass through a
// filter because a profile may not take all of them; the TUN keys are copied as they are.
ProfileOverrides overridesFromPatch(const PatchClashConfig &patch)
{
    ProfileOverrides overrides;
    overrides.dns = patch.dns;
    overrides.dnsOverrideKeys = profileDnsOverrideKeys(patch.dnsOverrideKeys);
    overrides.tun = patch.tunOverride;
    overrides.tunOverrideKeys = patch.tunOverrideKeys;
    return overrides;
}

std::size_t MakeRealProfileState::hash() const
{
    std::size_t seed = hashFields(profilesPath, profileId);
    // The JSON members go through hashJson() one at a time, and the plain fields between them are
    // hashed in groups and mixed into the same seed.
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
    return RecordText("MakeRealProfileState")
        .field("profilesPath", profilesPath)
        .field("profileId", profileId)
        .field("rawConfig", maskedJsonText(rawConfig))
        .field("realPatchConfig", realPatchConfig.toString())
        .field("overrides", overrides.toString())
        .field("bypassPrivateRoute", bypassPrivateRoute)
        .field("keepEmptyDnsOverrides", keepEmptyDnsOverrides)
        .field("appendSystemDns", appendSystemDns)
        .field("proxyGroups", proxyGroups)
        .field("rules", rules)
        .field("addedRules", addedRules)
        .field("defaultUA", defaultUA)
        .field("authentication", maskedCredentials(authentication))
        .field("injectedProxyProviders", maskedJsonText(injectedProxyProviders))
        .field("injectedRuleProviders", maskedJsonText(injectedRuleProviders))
        .field("matchTarget", matchTarget)
        .field("safeMode", safeMode)
        .str();
}

} // namespace tovrin
