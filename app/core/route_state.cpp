/*
 * Hashes and prints the two route value types and decides whether an answer taken under a stamp
 * still holds. Both hashes cover the same fields as the defaulted equality, so a new field belongs
 * in its type's hash and text too. isFresh compares the epochs and the proxy flag first, then
 * checks the picks only as widely as the stamp's chain requires.
 */
#include "core/route_state.h"

#include <QHash>

namespace tovrin {

std::size_t RouteStamp::hash() const
{
    return qHashMulti(0, coreEpoch, picksVersion, hostEpoch, proxied, chains);
}

QString RouteStamp::toString() const
{
    return QStringLiteral("RouteStamp(coreEpoch: %1, picksVersion: %2, hostEpoch: %3, proxied: %4, chains: [%5])")
        .arg(QString::number(coreEpoch), QString::number(picksVersion), QString::number(hostEpoch),
            proxied ? QStringLiteral("true") : QStringLiteral("false"), chains.join(QStringLiteral(", ")));
}

std::size_t RouteState::hash() const
{
    // QMap iterates in key order, so equal maps hash alike.
    std::size_t picksHash = 0;
    for (auto it = picks.cbegin(); it != picks.cend(); ++it) {
        // The hash so far seeds the next pair; an empty map leaves 0.
        picksHash = qHashMulti(picksHash, it.key(), it.value());
    }
    return qHashMulti(0, coreEpoch, picksVersion, picksHash, hostEpoch, proxied, synced, live, resumes);
}

QString RouteState::toString() const
{
    QStringList pickTexts;
    for (auto it = picks.cbegin(); it != picks.cend(); ++it) {
        pickTexts.append(it.key() + QStringLiteral(": ") + it.value());
    }
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("RouteState(coreEpoch: %1, picksVersion: %2, picks: {%3}, hostEpoch: %4, proxied: %5, "
                          "synced: %6, live: %7, resumes: %8)")
        .arg(QString::number(coreEpoch), QString::number(picksVersion), pickTexts.join(QStringLiteral(", ")),
            QString::number(hostEpoch), flag(proxied), flag(synced), flag(live), QString::number(resumes));
}

bool RouteState::isFresh(const RouteStamp &stamp) const
{
    // Until the core is synced the picks prove nothing, so no stamp is fresh.
    if (!synced || stamp.coreEpoch != coreEpoch || stamp.hostEpoch != hostEpoch || stamp.proxied != proxied) {
        return false;
    }
    // Without a chain there are no groups to check, so any change of picksVersion ends the answer.
    if (stamp.chains.isEmpty()) {
        return stamp.picksVersion == picksVersion;
    }
    // Each group on the chain must still pick the name just before it; a
    // group the core reports no pick for cannot contradict the answer.
    for (qsizetype i = stamp.chains.size() - 1; i >= 1; --i) {
        // For the chain [node, Auto, Main] this checks that Main picks Auto, then that Auto picks
        // node. Index 0 is not looked up, so a chain of one passes.
        const auto pick = picks.constFind(stamp.chains.at(i));
        if (pick != picks.cend() && *pick != stamp.chains.at(i - 1)) {
            return false;
        }
    }
    return true;
}

} // namespace tovrin
