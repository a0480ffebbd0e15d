/*
 * Turns a script record into a hash, a readable text and JSON by listing its fields by hand, so a
 * field added to the struct must be added in all three, while the defaulted operator== takes it in
 * by itself.
 */
#include "models/script.h"

#include "base/json_read.h"
#include "base/string_ext.h"
#include "base/versions.h"
#include "models/record_hash.h"
#include "models/record_text.h"

#include <QSet>
#include <QUrl>

namespace tovrin {

// Script

size_t Script::hash() const
{
    size_t seed = hashFields(id, label);
    hashMix(seed, hashValue(lastUpdateTime));
    hashMix(seed, tovrin::hashValue(url));
    hashMix(seed, tovrin::hashValue(order));
    return seed;
}

QString Script::toString() const
{
    return RecordText("Script")
        .field("id", QString::number(id))
        .field("label", label)
        .field("lastUpdateTime", lastUpdateTime.toIso8601())
        .field("url", url)
        .field("order", order)
        .str();
}

Json Script::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["label"] = label;
    json["lastUpdateTime"] = lastUpdateTime;
    json["url"] = url;
    json["order"] = order;
    return json;
}

// Id 7 gives "script_7"; the label plays no part, so renaming a script keeps its key.
QString Script::updatingKey() const
{
    return QStringLiteral("script_") + QString::number(id);
}

} // namespace tovrin
