/*
 * Builds the argument for setting up the core. SetupParams calls the hash, toString and toJson of
 * its optional SetupBase, so a change to the base's fields reaches the outer forms through those
 * methods.
 */
#include "core/records/setup_params.h"

#include "base/secret_text.h"
#include "core/records/wire_text.h"

namespace tovrin {

std::size_t SetupBase::hash() const
{
    return qHashMulti(0, path, overlay);
}

QString SetupBase::toString() const
{
    return maskedSecretText(QStringLiteral("SetupBase(path: %1, overlay: %2)").arg(path, overlay));
}

Json SetupBase::toJson() const
{
    return Json{{"path", path}, {"overlay", overlay}};
}

bool SetupParams::operator==(const SetupParams &other) const
{
    return entriesEqualUnordered(selectedMap, other.selectedMap) && testUrl == other.testUrl
        && skipCertVerify == other.skipCertVerify && base == other.base;
}

std::size_t SetupParams::hash() const
{
    std::size_t h = entriesHashUnordered(selectedMap);
    // The flag marks whether there is a base, as the line below adds a plain 0 for none.
    h = hashCombine(h, qHashMulti(0, testUrl, skipCertVerify, base.has_value()));
    return hashCombine(h, base ? base->hash() : 0);
}

QString SetupParams::toString() const
{
    // The base text has already been masked by its own toString and is masked again as part of the
    // whole.
    return maskedSecretText(QStringLiteral("SetupParams(selectedMap: %1, testUrl: %2, skipCertVerify: %3, base: %4)")
                                .arg(wire::pairsText(selectedMap), testUrl, wire::boolText(skipCertVerify),
                                    base ? base->toString() : QStringLiteral("null")));
}

Json SetupParams::toJson() const
{
    Json out{
        {"selected-map", wire::pairsJson(selectedMap)}, {"test-url", testUrl}, {"skip-cert-verify", skipCertVerify}};
    // The key is added afterwards because an entry in the list above would be written even without
    // a base.
    if (base) {
        out["base"] = base->toJson();
    }
    return out;
}

} // namespace tovrin
