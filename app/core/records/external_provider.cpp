/*
 * Converts the core's provider records between JSON and a typed form. On the way in, fromJson
 * hands the usage block to subscriptionInfoFormCore, which changes its key names, and parses the
 * time text into a DateTime. A date that cannot be parsed stops the whole read, so no half-filled
 * provider is returned.
 */
#include "core/records/external_provider.h"

#include "base/json_compare.h"
#include "base/json_read.h"
#include "base/secret_text.h"

#include <QHash>

namespace tovrin {

std::optional<Json> subscriptionInfoFormCore(const Json *coreMap)
{
    if (coreMap == nullptr || coreMap->is_null()) {
        return std::nullopt;
    }
    const Json &map = jr::object(*coreMap);
    // Renames the keys and fills the gaps: {"Upload": 5} becomes upload 5 with download, total and
    // expire 0, so a block that is present has all four keys.
    return Json{{"upload", jr::intOr(map, "Upload", 0)}, {"download", jr::intOr(map, "Download", 0)},
        {"total", jr::intOr(map, "Total", 0)}, {"expire", jr::intOr(map, "Expire", 0)}};
}

std::size_t ExternalProvider::hash() const
{
    std::size_t h = qHash(name);
    h = hashCombine(h, qHash(type));
    // An absent path adds 0 to the chain, as does an absent usage block below. A clash with
    // another value's hash is harmless, since equality still tells them apart.
    h = hashCombine(h, path ? qHash(*path) : 0);
    h = hashCombine(h, std::hash<std::int64_t>{}(count));
    // This hash ignores key order inside the block, so it can be coarser than the defaulted
    // equality but does not split equal providers.
    h = hashCombine(h, subscriptionInfo ? jsonHashUnordered(*subscriptionInfo) : 0);
    h = hashCombine(h, qHash(vehicleType));
    h = hashCombine(h, std::hash<std::int64_t>{}(updateAt.microsecondsSinceEpoch()));
    return h;
}

QString ExternalProvider::toString() const
{
    return maskedSecretText(
        QStringLiteral("ExternalProvider(name: %1, type: %2, path: %3, count: %4, subscriptionInfo: %5, "
                       "vehicleType: %6, updateAt: %7)")
            .arg(name, type, path.value_or(QStringLiteral("null")), QString::number(count),
                subscriptionInfo ? maskedJsonText(*subscriptionInfo) : QStringLiteral("null"), vehicleType,
                updateAt.toIso8601()));
}

Json ExternalProvider::toJson() const
{
    return Json{{"name", name}, {"type", type}, {"path", path}, {"count", count},
        {"subscription-info", subscriptionInfo ? *subscriptionInfo : Json(nullptr)}, {"vehicle-type", vehicleType},
        {"update-at", updateAt}};
}

ExternalProvider ExternalProvider::fromJson(const Json &json)
{
    jr::object(json);
    ExternalProvider provider;
    provider.name = jr::toString(jr::required(json, "name"), "name");
    provider.type = jr::toString(jr::required(json, "type"), "type");
    provider.path = jr::optString(json, "path");
    provider.count = jr::toInt(jr::required(json, "count"), "count");
    provider.subscriptionInfo = jr::within(
        "subscription-info", [&] { return subscriptionInfoFormCore(jr::find(json, "subscription-info")); });
    provider.vehicleType = jr::toString(jr::required(json, "vehicle-type"), "vehicle-type");
    const QString updateAt = jr::toString(jr::required(json, "update-at"), "update-at");
    const auto parsed = DateTime::tryParse(updateAt);
    // The empty result must be caught before the dereference below, and the error carries the text
    // that failed to parse.
    if (!parsed) {
        throw JsonTypeError("update-at", "expected a date-time text, found \"" + updateAt.toStdString() + "\"");
    }
    provider.updateAt = *parsed;
    return provider;
}

} // namespace tovrin
