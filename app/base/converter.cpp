/*
 * Repairs damaged JSON by trial: a value is kept if the caller's test accepts it, otherwise its
 * entries or items are tried one by one. salvage() and the two container functions call each
 * other, and each level wraps the test so that a nested candidate is judged within everything kept
 * around it. Paths of dropped values are collected for one log line, which is held back during
 * trial decodes.
 */
#include "base/converter.h"

#include "base/common_print.h"

namespace tovrin::converter_detail {

int &probeDepth()
{
    // Per thread: a reader running on a worker thread counts from 0 there.
    thread_local int depth = 0;
    return depth;
}

void logDiscarded(const QString &message)
{
    if (probeDepth() == 0) {
        commonPrint.log(message);
    }
}

QString firstErrorText(const std::exception_ptr &error)
{
    return compactError(error);
}

namespace {

QString entryPath(const QString &parent, const std::string &key)
{
    const QString name = QString::fromStdString(key);
    return parent.isEmpty() ? name : parent + QLatin1Char('.') + name;
}

} // namespace

// Entries are tried in the map's iteration order, so one that is accepted only together with a
// later one is dropped.
Json salvageEntries(const Json &map, const Acceptance &test, QStringList &discarded, const QString &path)
{
    Json kept = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string &key = it.key();
        // Only the entries kept so far take part in the probe, with the
        // candidate last, where it would land.
        const Acceptance entryTest = [&kept, &key, &test](const Json &candidate) {
            Json probe = kept;
            probe[key] = candidate;
            return test(probe);
        };
        if (auto value = salvage(it.value(), entryTest, discarded, entryPath(path, key))) {
            kept[key] = std::move(*value);
        }
    }
    return kept;
}

// If the test takes only numbers, the list [5, "x", 7] at path rules becomes [5, 7], with rules[1]
// reported as discarded.
Json salvageItems(const Json &list, const Acceptance &test, QStringList &discarded, const QString &path)
{
    Json kept = Json::array();
    std::size_t index = 0;
    for (const Json &item : list) {
        const Acceptance itemTest = [&kept, &test](const Json &candidate) {
            Json probe = kept;
            probe.push_back(candidate);
            return test(probe);
        };
        // Indexes count the list as stored, dropped items included.
        const QString itemPath = path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
        if (auto value = salvage(item, itemTest, discarded, itemPath)) {
            kept.push_back(std::move(*value));
        }
        ++index;
    }
    return kept;
}

std::optional<Json> salvage(const Json &value, const Acceptance &test, QStringList &discarded, const QString &path)
{
    if (test(value)) {
        return std::optional<Json>(std::in_place, value);
    }
    // Kept apart from the caller's list: if the whole value is dropped in the end, only its own
    // path is reported, not those inside it.
    QStringList inner;
    std::optional<Json> repaired;
    if (value.is_object()) {
        repaired.emplace(salvageEntries(value, test, inner, path));
    } else if (value.is_array()) {
        repaired.emplace(salvageItems(value, test, inner, path));
    }
    // A container left with nothing is dropped rather than kept empty, and the rest is tested
    // again as a whole.
    if (repaired && !repaired->empty() && test(*repaired)) {
        discarded.append(inner);
        return repaired;
    }
    discarded.append(path);
    return std::nullopt;
}

} // namespace tovrin::converter_detail
