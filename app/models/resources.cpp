/*
 * Gives scripts, rule providers, file details and icon sets their hashes, printable texts, JSON
 * forms and update keys, and reads icon sets from JSON text. The hash and toString methods pass
 * optional values and times through the small overloads at the top, so an unset value prints as
 * null throughout. Each updatingKey puts a word for its kind before the id, which keeps a script
 * and an icon set with the same id apart. The parser at the end throws FormatError for unusable
 * text but merely skips single unusable icons.
 */
#include "base/json_read.h"
#include "base/string_ext.h"
#include "base/versions.h"
#include "models/clash_provider.h"
#include "models/file_info.h"
#include "models/icon_set.h"
#include "models/record_hash.h"
#include "models/record_text.h"
#include "models/script.h"

#include <QSet>
#include <QUrl>

namespace tovrin {

namespace {

// An unset value and the text "null" print alike, so the result is for display and cannot be read
// back.
QString textOf(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("null"));
}

QString textOf(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

QString textOf(const std::optional<DateTime> &value)
{
    return value ? value->toIso8601() : QStringLiteral("null");
}

size_t hashValue(const DateTime &time)
{
    return hashFields(time.microsecondsSinceEpoch(), time.isUtc());
}

// An unset time hashes to 0. The constant makes a set time hash differently from the same time in
// a field that is not optional.
size_t hashValue(const std::optional<DateTime> &time)
{
    return time ? hashValue(*time) ^ 0x51ed27ULL : 0;
}

} // namespace

// Script

size_t Script::hash() const
{
    size_t seed = hashFields(id, label);
    hashMix(seed, hashValue(lastUpdateTime));
    // The qualified name finds the overloads declared directly in tovrin and leaves out those of
    // the unnamed namespace above, which handle times.
    hashMix(seed, tovrin::hashValue(url));
    hashMix(seed, tovrin::hashValue(order));
    return seed;
}

QString Script::toString() const
{
    return record_text::record(QStringLiteral("Script"),
        {{"id", QString::number(id)}, {"label", label}, {"lastUpdateTime", lastUpdateTime.toIso8601()},
            {"url", textOf(url)}, {"order", textOf(order)}});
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

QString Script::updatingKey() const
{
    return QStringLiteral("script_") + QString::number(id);
}

// ClashProvider

size_t ClashProvider::hash() const
{
    return hashFields(id, label, url, behavior, format, order);
}

QString ClashProvider::toString() const
{
    return record_text::record(QStringLiteral("ClashProvider"),
        {{"id", QString::number(id)}, {"label", label}, {"url", url}, {"behavior", record_text::of(behavior)},
            {"format", record_text::of(format)}, {"order", textOf(order)}});
}

// Built from the id and the url joined by "@", so id 7 hashes the text "7@" followed by its url. A
// changed url leads to another file name, a changed label does not, and two providers sharing a
// url still get separate files.
QString ClashProvider::fileName() const
{
    return StringExtension::toMd5(QString::number(id) + u'@' + url);
}

// True when definition announces "mrs" although the provider's own format is another. A provider
// already in mrs does not count, nor does one with classical behavior.
bool ClashProvider::isCompiled() const
{
    return format != RuleProviderFormat::mrs && behavior != RuleProviderBehavior::classical;
}

// Describes the provider as a local file; the url is not part of it. For a compiled provider the
// format is given as "mrs", so the caller has to pass the path of the compiled file and not of the
// source.
Json ClashProvider::definition(const QString &path) const
{
    Json json = Json::object();
    json["type"] = "file";
    json["path"] = path;
    json["behavior"] = toWord(behavior);
    json["format"] = isCompiled() ? QStringLiteral("mrs") : toWord(format);
    return json;
}

QString ClashProvider::updatingKey() const
{
    return QStringLiteral("rule_provider_") + QString::number(id);
}

// FileInfo

size_t FileInfo::hash() const
{
    size_t seed = tovrin::hashValue(size);
    hashMix(seed, hashValue(lastModified));
    return seed;
}

QString FileInfo::toString() const
{
    return record_text::record(
        QStringLiteral("FileInfo"), {{"size", QString::number(size)}, {"lastModified", textOf(lastModified)}});
}

// Icon sets

size_t IconSetIcon::hash() const
{
    return hashFields(name, url);
}

QString IconSetIcon::toString() const
{
    return record_text::record(QStringLiteral("IconSetIcon"), {{"name", name}, {"url", url}});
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
    return record_text::record(QStringLiteral("IconSet"),
        {{"id", QString::number(id)}, {"name", name}, {"url", url}, {"icons", record_text::of(iconTexts)},
            {"lastUpdateTime", textOf(lastUpdateTime)}, {"order", textOf(order)}});
}

QString IconSet::cover() const
{
    // A set without icons has an empty cover; first() must not be called on an empty list.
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
        // Json's own parse error is turned into FormatError, so callers meet one error type for
        // broken JSON and for a wrong shape.
        root = Json::parse(text.toStdString());
    } catch (const Json::parse_error &error) {
        throw FormatError(error.what());
    }
    if (!root.is_object() || !root.contains("icons") || !root["icons"].is_array()) {
        throw FormatError("Not an icon set");
    }
    ParsedIconSet result;
    QSet<QString> seen;
    for (const Json &item : root["icons"]) {
        if (!item.is_object() || !item.contains("url") || !item["url"].is_string()) {
            continue;
        }
        const QString urlText = item["url"].get<QString>();
        const QUrl url(urlText, QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        // A relative text such as "icons/a.png" is a valid QUrl too, so the scheme and the host
        // have to be checked as well.
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
            continue;
        }
        // Compares the exact text, so the first of several equal entries is kept and two spellings
        // of one address both stay.
        if (seen.contains(urlText)) {
            continue;
        }
        seen.insert(urlText);
        QString name;
        if (item.contains("name") && item["name"].is_string()) {
            name = item["name"].get<QString>().trimmed();
        }
        if (name.isEmpty()) {
            // Without a name, the last path segment serves: "/set/My%20Icon.png" gives "My
            // Icon.png". Decoding happens before the split, so an encoded slash divides segments
            // as well. With an empty path the icon is kept without a name.
            const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
            name = segments.isEmpty() ? QString() : segments.last();
        }
        result.icons.append({name, urlText});
    }
    // Also reached when the array had entries but each of them was skipped.
    if (result.icons.isEmpty()) {
        throw FormatError("An icon set without icons");
    }
    if (root.contains("name") && root["name"].is_string()) {
        result.name = root["name"].get<QString>().trimmed();
    }
    return result;
}

} // namespace tovrin
