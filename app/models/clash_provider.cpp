/*
 * Derives the file name, the core's JSON entry and the update key of a rule provider from its
 * stored fields.
 */
#include "models/clash_provider.h"

#include "base/json_read.h"
#include "base/string_ext.h"
#include "base/versions.h"
#include "models/record_hash.h"
#include "models/record_text.h"

#include <QSet>
#include <QUrl>

namespace tovrin {

size_t ClashProvider::hash() const
{
    return hashFields(id, label, url, behavior, format, order);
}

QString ClashProvider::toString() const
{
    return RecordText("ClashProvider")
        .field("id", QString::number(id))
        .field("label", label)
        .field("url", url)
        .field("behavior", behavior)
        .field("format", format)
        .field("order", order)
        .str();
}

QString ClashProvider::fileName() const
{
    // The id keeps two providers with the same URL apart, and a changed URL leads to a new file
    // name.
    return StringExtension::toMd5(QString::number(id) + u'@' + url);
}

bool ClashProvider::isCompiled() const
{
    return format != RuleProviderFormat::mrs && behavior != RuleProviderBehavior::classical;
}

Json ClashProvider::definition(const QString &path) const
{
    Json json = Json::object();
    json["type"] = "file";
    json["path"] = path;
    json["behavior"] = toWord(behavior);
    // For a compiled set the path must name the compiled file: a YAML domain set is announced as
    // "mrs", a classical YAML set keeps its own format.
    json["format"] = isCompiled() ? QStringLiteral("mrs") : toWord(format);
    return json;
}

QString ClashProvider::updatingKey() const
{
    return QStringLiteral("rule_provider_") + QString::number(id);
}

} // namespace tovrin
