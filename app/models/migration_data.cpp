/*
 * Gives the migrated data its hash and its text form, with a missing settings map as a case of its
 * own.
 */
#include "models/migration_data.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t MigrationData::hash() const
{
    // Zero stands for no map. The XOR keeps a present map whose hash is 0 apart from that, since
    // it seeds 0x51ed27 instead.
    std::size_t seed = configMap ? std::hash<Json>{}(*configMap) ^ 0x51ed27ULL : 0;
    hashMix(seed,
        hashFields(rules, scripts, profiles, disabledRules, proxyGroups, clashProviders, customProxies, proxyDialers));
    return seed;
}

QString MigrationData::toString() const
{
    // A map that holds JSON null prints the same as no map.
    const QString config = configMap ? QString::fromStdString(configMap->dump()) : QStringLiteral("null");
    return RecordText("MigrationData")
        .field("configMap", config)
        .field("rules", rules)
        .field("scripts", scripts)
        .field("profiles", profiles)
        .field("disabledRules", disabledRules)
        .field("proxyGroups", proxyGroups)
        .field("clashProviders", clashProviders)
        .field("customProxies", customProxies)
        .field("proxyDialers", proxyDialers)
        .str();
}

} // namespace tovrin
