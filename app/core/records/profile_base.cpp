/*
 * Reads the core's view of a profile and compares two of them by content. Key order is ignored in
 * the configuration, while the match rules stay an ordered list. Equality and hash follow the same
 * split and have to change together, or equal profiles could land on different hashes.
 */
#include "core/records/profile_base.h"

#include "base/json_read.h"
#include "base/secret_text.h"
#include "core/records/wire_text.h"

namespace tovrin {

// This comparison is written out by hand, so a new field must be added here and in hash; left out
// here, profiles that differ only in it would count as equal.
bool ProfileBase::operator==(const ProfileBase &other) const
{
    return jsonEqualUnordered(config, other.config) && digest == other.digest && matchRules == other.matchRules
        && proxies == other.proxies && proxyGroups == other.proxyGroups && rules == other.rules;
}

std::size_t ProfileBase::hash() const
{
    return hashCombine(jsonHashUnordered(config), qHashMulti(0, digest, matchRules, proxies, proxyGroups, rules));
}

QString ProfileBase::toString() const
{
    return maskedSecretText(
        QStringLiteral("ProfileBase(config: %1, digest: %2, matchRules: %3, proxies: %4, proxyGroups: %5, "
                       "rules: %6)")
            .arg(maskedJsonText(config), digest, wire::listText(matchRules), QString::number(proxies),
                QString::number(proxyGroups), QString::number(rules)));
}

Json ProfileBase::toJson() const
{
    return Json{{"config", config}, {"digest", digest}, {"match-rules", matchRules}, {"proxies", proxies},
        {"proxy-groups", proxyGroups}, {"rules", rules}};
}

ProfileBase ProfileBase::fromJson(const Json &json)
{
    jr::object(json);
    ProfileBase base;
    base.config = jr::object(jr::required(json, "config"), "config");
    base.digest = jr::toString(jr::required(json, "digest"), "digest");
    // From here on a missing key is accepted: an object with only "config" and "digest" reads as
    // no match rules and three zero counts.
    base.matchRules = jr::stringListOr(json, "match-rules");
    base.proxies = jr::intOr(json, "proxies", 0);
    base.proxyGroups = jr::intOr(json, "proxy-groups", 0);
    base.rules = jr::intOr(json, "rules", 0);
    return base;
}

} // namespace tovrin
