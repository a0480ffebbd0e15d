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
    using namespace record_text;
    QStringList groupTexts;
    for (const Group &group : groups) {
        groupTexts.append(group.toString());
    }
    QList<std::pair<QString, QString>> selected;
    for (auto it = selectedMap.cbegin(); it != selectedMap.cend(); ++it) {
        selected.append({it.key(), it.value()});
    }
    return record(QStringLiteral("TrayState"),
        {{"mode", of(mode)}, {"port", of(port)}, {"autoLaunch", of(autoLaunch)}, {"systemProxy", of(systemProxy)},
            {"tunEnable", of(tunEnable)}, {"isStart", of(isStart)}, {"suspended", of(suspended)},
            {"groups", of(groupTexts)}, {"selectedMap", of(selected)}, {"showTrayTitle", of(showTrayTitle)},
            {"safeMode", of(safeMode)}});
}

} // namespace tovrin
