/*
 * Moves one proxy group member between JSON and a record, and gives it a hash and a masked text.
 */
#include "models/proxy.h"

#include "base/json_read.h"
#include "base/secret_text.h"
#include "models/record_hash.h"

namespace tovrin {

size_t Proxy::hash() const
{
    return hashFields(name, type, now);
}

QString Proxy::toString() const
{
    // The three-argument arg() fills all places in one pass, so a name containing "%2" is not
    // expanded again.
    return maskedSecretText(
        QStringLiteral("Proxy(name: %1, type: %2, now: %3)").arg(name, type, now.value_or(QStringLiteral("null"))));
}

Proxy Proxy::fromJson(const Json &json)
{
    jr::object(json, "Proxy");
    Proxy proxy;
    proxy.name = jr::toString(jr::required(json, "name"), "name");
    proxy.type = jr::toString(jr::required(json, "type"), "type");
    proxy.now = jr::optString(json, "now");
    return proxy;
}

Json Proxy::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["type"] = type;
    json["now"] = now;
    return json;
}

} // namespace tovrin
