/*
 * Turns one group-building input into a hash and into text. Both outputs cover the same five
 * fields. The proxies data and the sort type go through hashFields, while the two maps need
 * hashMap, which gives a result independent of iteration order and so agrees with the content
 * comparison of operator==.
 */
#include "models/compute_groups_state.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

template <class Value> std::size_t hashMap(const QHash<QString, Value> &map)
{
    // Summed, so that equal maps hash alike whatever their inner order.
    std::size_t sum = static_cast<std::size_t>(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        std::size_t entry = hashValue(it.key());
        // The delay map's values are themselves maps, so the function calls itself one level down;
        // the inner values take the other branch.
        if constexpr (std::is_same_v<Value, QHash<QString, std::optional<std::int64_t>>>) {
            hashMix(entry, hashMap(it.value()));
        } else {
            hashMix(entry, hashValue(it.value()));
        }
        // Key and value are mixed before the sum, so {a: 1, b: 2} and {a: 2, b: 1} add different
        // entries.
        sum += entry;
    }
    return sum;
}

QString delayText(const std::optional<std::int64_t> &delay)
{
    return delay ? QString::number(*delay) : QStringLiteral("null");
}

} // namespace

std::size_t ComputeGroupsState::hash() const
{
    std::size_t seed = hashFields(proxiesData, sortType);
    hashMix(seed, hashMap(delayMap));
    hashMix(seed, hashMap(selectedMap));
    hashMix(seed, hashValue(defaultTestUrl));
    return seed;
}

QString ComputeGroupsState::toString() const
{
    QList<std::pair<QString, QString>> delays;
    // Entries come out in the hash map's own order, so equal states can give different texts;
    // compare states, not their texts.
    for (auto it = delayMap.cbegin(); it != delayMap.cend(); ++it) {
        QList<std::pair<QString, QString>> inner;
        for (auto d = it.value().cbegin(); d != it.value().cend(); ++d) {
            inner.append({d.key(), delayText(d.value())});
        }
        delays.append({it.key(), fieldText(inner)});
    }
    QList<std::pair<QString, QString>> selected;
    for (auto it = selectedMap.cbegin(); it != selectedMap.cend(); ++it) {
        selected.append({it.key(), it.value()});
    }
    return RecordText("ComputeGroupsState")
        .field("proxiesData", proxiesData.toString())
        .field("sortType", sortType)
        .field("delayMap", delays)
        .field("selectedMap", selected)
        .field("defaultTestUrl", defaultTestUrl)
        .str();
}

} // namespace tovrin
