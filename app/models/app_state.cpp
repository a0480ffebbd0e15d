/*
 * Gives the runtime state and the package record their hash and text forms. Equality is defaulted
 * in the header, and the hashes have to follow it: states that compare equal must give the same
 * number. Hash maps without a fixed order and doubles with two zeros need special care for that,
 * so helpers treat them first and AppState::hash mixes in their results.
 */
#include "models/app_state.h"

#include "base/number_text.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

std::size_t hashDelays(const QHash<QString, std::optional<std::int64_t>> &delays)
{
    // Summed, so that equal maps hash alike whatever their inner order.
    std::size_t sum = static_cast<std::size_t>(delays.size());
    for (auto it = delays.cbegin(); it != delays.cend(); ++it) {
        // Key and delay are hashed together, so that {a: 10, b: 20} and {a: 20, b: 10} do not add
        // up from the same parts. The unsigned sum may wrap, which is harmless for a hash.
        sum += hashFields(it.key(), it.value());
    }
    return sum;
}

std::size_t hashDelayMap(const DelayMap &map)
{
    std::size_t sum = static_cast<std::size_t>(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        std::size_t entry = hashValue(it.key());
        // Mixing binds a test URL to its own delays within one entry. The entries are then added,
        // since the order in which the map yields them must not count.
        hashMix(entry, hashDelays(it.value()));
        sum += entry;
    }
    return sum;
}

std::size_t hashDouble(double value)
{
    // 0.0 and -0.0 compare equal, so they must hash alike.
    return value == 0 ? 0 : std::hash<double>{}(value);
}

// Entries are collected in the map's own order, so the text is for reading and not for comparing
// two states. An unknown delay appears as "null".
QString delayMapText(const DelayMap &map)
{
    QList<std::pair<QString, QString>> entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QList<std::pair<QString, QString>> inner;
        for (auto d = it.value().cbegin(); d != it.value().cend(); ++d) {
            inner.append({d.key(), d.value() ? QString::number(*d.value()) : QStringLiteral("null")});
        }
        entries.append({it.key(), fieldText(inner)});
    }
    return fieldText(entries);
}

} // namespace

std::size_t Package::hash() const
{
    return hashFields(packageName, label);
}

QString Package::toString() const
{
    return RecordText("Package").field("packageName", packageName).field("label", label).str();
}

std::size_t AppState::hash() const
{
    std::size_t seed = hashFields(init, currentPageLabel, packages, sortNum);
    // The doubles go through hashDouble and not hashFields, to keep the two zeros alike.
    hashMix(seed, hashDouble(viewSize.width));
    hashMix(seed, hashDouble(viewSize.height));
    hashMix(seed, hashDouble(sideWidth));
    hashMix(seed, hashDelayMap(delayMap));
    hashMix(seed, hashFields(groups, systemBrightness, runTime, providers, localIp, version));
    hashMix(seed, traffics.hash());
    hashMix(seed, hashFields(totalTraffic, authorizedTunEnable, coreStatus));
    return seed;
}

QString AppState::toString() const
{
    const QString size = QStringLiteral("Size(%1, %2)")
                             .arg(QString::fromStdString(doubleToText(viewSize.width)),
                                 QString::fromStdString(doubleToText(viewSize.height)));
    return RecordText("AppState")
        .field("init", init)
        .field("currentPageLabel", currentPageLabel)
        .field("packages", packages)
        .field("sortNum", sortNum)
        .field("viewSize", size)
        .field("sideWidth", QString::fromStdString(doubleToText(sideWidth)))
        .field("delayMap", delayMapText(delayMap))
        .field("groups", groups)
        .field("systemBrightness", systemBrightness)
        .field("runTime", runTime)
        .field("providers", providers)
        .field("localIp", localIp.value_or(QStringLiteral("null")))
        .field("version", version)
        .field("traffics", traffics.list())
        .field("totalTraffic", totalTraffic.toString())
        .field("authorizedTunEnable", authorizedTunEnable)
        .field("coreStatus", coreStatus)
        .str();
}

} // namespace tovrin
