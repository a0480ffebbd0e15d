/*
 * Derives word lists from the enum tables and turns outside text into members. The lists follow
 * table order, so reordering a table changes what callers receive. The two parsers compare words
 * one by one and end in a throw, so a new member needs its own branch here.
 */
#include "enum/enum.h"

namespace tovrin {

QList<RuleAction> addedRuleActions()
{
    QList<RuleAction> out;
    for (const auto &entry : EnumInfo<RuleAction>::table) {
        if (enum_detail::ruleActionTraits.at(static_cast<std::size_t>(entry.value)).added) {
            out.append(entry.value);
        }
    }
    return out;
}

const QStringList &baseTargetNames()
{
    // The lambda runs on the first call; later calls return the same list by reference.
    static const QStringList names = [] {
        QStringList out;
        for (const auto &entry : EnumInfo<RuleTarget>::table) {
            out.append(enum_detail::text(entry.core()));
        }
        return out;
    }();
    return names;
}

const QStringList &ruleTargetNames()
{
    static const QStringList names = baseTargetNames() + QStringList{QStringLiteral("GLOBAL")};
    return names;
}

QStringList GroupTypeExtension::valueList()
{
    QStringList out;
    for (const auto &entry : EnumInfo<GroupType>::table) {
        // Takes the member name, not the configuration word: URLTest, not url-test.
        out.append(enum_detail::text(entry.name));
    }
    return out;
}

GroupType parseGroupType(QStringView word)
{
    // Lower-casing lets one test serve both spellings: URLTest becomes urltest, while url-test
    // stays as it is.
    const QString lower = word.toString().toLower();
    if (lower == u"url-test" || lower == u"urltest") {
        return GroupType::URLTest;
    }
    if (lower == u"select" || lower == u"selector") {
        return GroupType::Selector;
    }
    if (lower == u"fallback") {
        return GroupType::Fallback;
    }
    if (lower == u"load-balance" || lower == u"loadbalance") {
        return GroupType::LoadBalance;
    }
    if (lower == u"relay") {
        return GroupType::Relay;
    }
    throw UnimplementedError();
}

QString GeoResourceExt::updatingKey(GeoResource resource)
{
    // The letter case stays: GEOIP gives geo_resource_GEOIP, whereas geoResourceKey gives geoip.
    return QStringLiteral("geo_resource_") + enumName(resource);
}

GeoResource geoResourceFromJson(QStringView text)
{
    if (text == u"mmdb") {
        return GeoResource::MMDB;
    }
    if (text == u"asn") {
        return GeoResource::ASN;
    }
    if (text == u"geo-ip" || text == u"geoip") {
        return GeoResource::GEOIP;
    }
    if (text == u"geo-site" || text == u"geosite") {
        return GeoResource::GEOSITE;
    }
    throw ArgumentError(QStringLiteral("Invalid geo resource"), QStringLiteral("value"));
}

QString geoResourceKey(GeoResource resource)
{
    return enumName(resource).toLower();
}

} // namespace tovrin
