#include "models/migration_data.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

template <class T> QString listText(const QList<T> &items)
{
    QStringList texts;
    for (const T &item : items) {
        texts.append(item.toString());
    }
    return record_text::of(texts);
}

} // namespace

std::size_t MigrationData::hash() const
{
    std::size_t seed = configMap ? std::hash<Json>{}(*configMap) ^ 0x51ed27ULL : 0;
    hashMix(seed,
        hashFields(rules, scripts, profiles, disabledRules, proxyGroups, clashProviders, customProxies, proxyDialers));
    return seed;
}

QString MigrationData::toString() const
{
    const QString config = configMap ? QString::fromStdString(configMap->dump()) : QStringLiteral("null");
    return record_text::record(QStringLiteral("MigrationData"),
        {{"configMap", config}, {"rules", listText(rules)}, {"scripts", listText(scripts)},
            {"profiles", listText(profiles)}, {"disabledRules", listText(disabledRules)},
            {"proxyGroups", listText(proxyGroups)}, {"clashProviders", listText(clashProviders)},
            {"customProxies", listText(customProxies)}, {"proxyDialers", listText(proxyDialers)}});
}

} // namespace tovrin
