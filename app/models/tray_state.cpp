/*
 * Hashes and prints the tray menu's state. The selected proxies sit in a QHash, whose order is
 * arbitrary, so the hash needs a sum that ignores order. The printed text has no such protection.
 */
#include "models/tray_state.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

std::size_t hashMap(const QHash<QString, QString> &map)
{
    // Summed, so that equal maps hash alike whatever their inner order.
    std::size_t sum = static_cast<std::size_t>(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Key and value are hashed as a pair, so swapping the proxies of two groups changes what
        // is summed.
        sum += hashFields(it.key(), it.value());
    }
    return sum;
}

} // namespace

std::size_t TrayState::hash() const
{
    std::size_t seed = hashFields(mode, port, autoLaunch, systemProxy, tunEnable, isStart, suspended, groups);
    hashMix(seed, hashMap(selectedMap));
    hashMix(seed, hashFields(showTrayTitle, safeMode));
    return seed;
}

QString TrayState::toString() const
{
    QStringList groupTexts;
    for (const Group &group : groups) {
        groupTexts.append(group.toString());
    }
    QList<std::pair<QString, QString>> selected;
    // Pairs come in the map's inner order, so equal states may print differently; compare states,
    // not texts.
    for (auto it = selectedMap.cbegin(); it != selectedMap.cend(); ++it) {
        selected.append({it.key(), it.value()});
    }
    return RecordText("TrayState")
        .field("mode", mode)
        .field("port", port)
        .field("autoLaunch", autoLaunch)
        .field("systemProxy", systemProxy)
        .field("tunEnable", tunEnable)
        .field("isStart", isStart)
        .field("suspended", suspended)
        .field("groups", groupTexts)
        .field("selectedMap", selected)
        .field("showTrayTitle", showTrayTitle)
        .field("safeMode", safeMode)
        .str();
}

} // namespace tovrin
