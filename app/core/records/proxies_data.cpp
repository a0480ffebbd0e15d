/*
 * Keeps the core's proxy entries as raw JSON beside a separate list of names that carries their
 * order. Order therefore counts in the list but not in the map, for equality and hash alike.
 */
#include "core/records/proxies_data.h"

#include "base/json_compare.h"
#include "base/json_read.h"
#include "base/secret_text.h"

#include <QHash>

namespace tovrin {

const Json *ProxiesData::proxy(const QString &name) const
{
    // The result points into proxies, so it lasts no longer than this object and must not be kept
    // across a change to the map.
    const auto it = proxies.find(name.toStdString());
    return it == proxies.end() ? nullptr : &*it;
}

bool ProxiesData::operator==(const ProxiesData &other) const
{
    return all == other.all && jsonEqualUnordered(proxies, other.proxies);
}

std::size_t ProxiesData::hash() const
{
    return hashCombine(jsonHashUnordered(proxies), qHash(all));
}

QString ProxiesData::toString() const
{
    return maskedSecretText(QStringLiteral("ProxiesData(proxies: %1, all: [%2])")
                                .arg(maskedJsonText(proxies), all.join(QStringLiteral(", "))));
}

Json ProxiesData::toJson() const
{
    return Json{{"proxies", proxies}, {"all", all}};
}

ProxiesData ProxiesData::fromJson(const Json &json)
{
    jr::object(json);
    ProxiesData data;
    data.proxies = jr::object(jr::required(json, "proxies"), "proxies");
    data.all = jr::toStringList(jr::required(json, "all"), "all");
    return data;
}

} // namespace tovrin
