/*
 * Holds icon sets and parses downloaded ones. parseIconSet takes raw text through JSON decoding, a
 * check of the outer shape and a filter over the entries, and returns just a name and icons; id,
 * update time and order belong to IconSet and are not set here. Single icons also have a strict
 * JSON form of their own, where a bad entry throws instead of being skipped.
 */
#include "models/icon_set.h"

#include "base/json_read.h"
#include "base/string_ext.h"
#include "base/versions.h"
#include "models/record_hash.h"
#include "models/record_text.h"

#include <QSet>
#include <QUrl>

namespace tovrin {

size_t IconSetIcon::hash() const
{
    return hashFields(name, url);
}

QString IconSetIcon::toString() const
{
    return RecordText("IconSetIcon").field("name", name).field("url", url).str();
}

IconSetIcon IconSetIcon::fromJson(const Json &json)
{
    jr::object(json, "IconSetIcon");
    IconSetIcon icon;
    icon.name = jr::toString(jr::required(json, "name"), "name");
    icon.url = jr::toString(jr::required(json, "url"), "url");
    return icon;
}

Json IconSetIcon::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["url"] = url;
    return json;
}

size_t IconSet::hash() const
{
    size_t seed = hashFields(id, name, url, icons);
    hashMix(seed, hashValue(lastUpdateTime));
    hashMix(seed, tovrin::hashValue(order));
    return seed;
}

QString IconSet::toString() const
{
    QStringList iconTexts;
    for (const IconSetIcon &icon : icons) {
        iconTexts.append(icon.toString());
    }
    return RecordText("IconSet")
        .field("id", QString::number(id))
        .field("name", name)
        .field("url", url)
        .field("icons", iconTexts)
        .field("lastUpdateTime", lastUpdateTime)
        .field("order", order)
        .str();
}

QString IconSet::cover() const
{
    return icons.isEmpty() ? QString() : icons.first().url;
}

QString IconSet::updatingKey() const
{
    return QStringLiteral("icon_set_") + QString::number(id);
}

ParsedIconSet parseIconSet(const QString &text)
{
    Json root;
    try {
        root = parseJson(text.toUtf8());
    } catch (const Json::parse_error &error) {
        // The decoder's exception is rethrown as FormatError, the same type the shape checks below
        // use.
        throw FormatError(error.what());
    }
    if (!root.is_object() || !root.contains("icons") || !root["icons"].is_array()) {
        throw FormatError("Not an icon set");
    }
    ParsedIconSet result;
    QSet<QString> seen;
    for (const Json &item : root["icons"]) {
        // The entry is const, and operator[] on a const object requires the key to exist, so
        // contains() has to come first. An unusable entry is skipped and does not fail the set.
        if (!item.is_object() || !item.contains("url") || !item["url"].is_string()) {
            continue;
        }
        const QString urlText = item["url"].get<QString>();
        const QUrl url(urlText, QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
            continue;
        }
        // Duplicates are judged by the text as written: the first entry wins along with its name,
        // and two spellings of one URL are both kept.
        if (seen.contains(urlText)) {
            continue;
        }
        seen.insert(urlText);
        QString name;
        if (item.contains("name") && item["name"].is_string()) {
            name = item["name"].get<QString>().trimmed();
        }
        // The name was trimmed, so one made of blanks lands here too. The path "/icons/hk.png"
        // gives "hk.png"; the path "/" has no segments, and the icon is kept with an empty name.
        if (name.isEmpty()) {
            const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
            name = segments.isEmpty() ? QString() : segments.last();
        }
        result.icons.append({name, urlText});
    }
    if (result.icons.isEmpty()) {
        throw FormatError("An icon set without icons");
    }
    // The set's own name is optional and stays empty when it is missing or not a string.
    if (root.contains("name") && root["name"].is_string()) {
        result.name = root["name"].get<QString>().trimmed();
    }
    return result;
}

} // namespace tovrin
