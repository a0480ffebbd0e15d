/*
 * Reads, writes and compares the core's route state, treating picks as a map although it is stored
 * as a list. With equal epoch and version, the picks [A: x, B: y] and [B: y, A: x] make equal
 * snapshots with equal hashes.
 */
#include "core/records/route_snapshot.h"

#include "base/json_read.h"
#include "base/secret_text.h"
#include "core/records/wire_text.h"

namespace tovrin {

bool RouteSnapshot::operator==(const RouteSnapshot &other) const
{
    // The two numbers come first, so a different version settles the answer without a walk over
    // the picks.
    return coreEpoch == other.coreEpoch && picksVersion == other.picksVersion
        && entriesEqualUnordered(picks, other.picks);
}

std::size_t RouteSnapshot::hash() const
{
    return hashCombine(qHashMulti(0, coreEpoch, picksVersion), entriesHashUnordered(picks));
}

QString RouteSnapshot::toString() const
{
    return maskedSecretText(
        QStringLiteral("RouteSnapshot(coreEpoch: %1, picksVersion: %2, picks: %3)")
            .arg(QString::number(coreEpoch), QString::number(picksVersion), wire::pairsText(picks)));
}

Json RouteSnapshot::toJson() const
{
    // pairsJson starts from an empty object, so no picks are written as {} and not as null; a
    // group listed twice keeps its later value.
    return Json{{"core-epoch", coreEpoch}, {"picks-version", picksVersion}, {"picks", wire::pairsJson(picks)}};
}

RouteSnapshot RouteSnapshot::fromJson(const Json &json)
{
    jr::object(json);
    RouteSnapshot snapshot;
    snapshot.coreEpoch = jr::intOr(json, "core-epoch", 0);
    snapshot.picksVersion = jr::intOr(json, "picks-version", 0);
    if (const Json *picks = jr::find(json, "picks")) {
        snapshot.picks = jr::toStringPairs(*picks, "picks");
    }
    return snapshot;
}

} // namespace tovrin
