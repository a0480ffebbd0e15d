/*
 * Turns a profile record into JSON, log text and a hash, reads it back, and works out the labels
 * and keys shown or used for it. fromJson and toJson are a matched pair: a key renamed or a unit
 * changed in one must change in the other, or stored profiles stop loading. New records come from
 * Profile::normal, which may leave the label empty; the label helpers then fill in a readable name
 * or make it unique within a list. Those helpers hand back values and copies, so the caller has to
 * store the result.
 */
#include "models/profile.h"

#include "base/int_math.h"
#include "base/json_read.h"
#include "base/snowflake.h"
#include "base/string_ext.h"
#include "base/url_ext.h"
#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

#include <QSet>

namespace tovrin {

namespace {

/// A duration as "H:MM:SS.ffffff". The lowest 64-bit value reads as the
/// earliest end of the range, as times do.
QString durationText(std::chrono::microseconds duration)
{
    // The sign is taken off first and printed on its own, because the hours can be 0: -500'000
    // microseconds gives "-0:00:00.500000". Plain negation would overflow on the lowest 64-bit
    // value, hence the saturating one.
    const bool negative = duration.count() < 0;
    const std::int64_t us = negative ? saturatingNegate(duration.count()) : duration.count();
    // Hours are not wrapped into days, so one day reads "24:00:00.000000". As a longer example,
    // 90'061'500'000 microseconds give 25 hours, 1 minute, 1 second and 500'000 microseconds:
    // "25:01:01.500000".
    const std::int64_t hours = us / 3'600'000'000LL;
    const std::int64_t minutes = (us / 60'000'000LL) % 60;
    const std::int64_t seconds = (us / 1'000'000LL) % 60;
    const std::int64_t micros = us % 1'000'000LL;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

// Keeps the first occurrence of a name and its place: a, b, a becomes a, b. The set only answers
// whether a name was seen; the list carries the order.
QStringList uniqueNames(const QStringList &names)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &name : names) {
        if (!seen.contains(name)) {
            seen.insert(name);
            result.append(name);
        }
    }
    return result;
}

} // namespace

// Covers the age secret key too, which the text form omits, so two profiles differing only in that
// key are still fed differently into the hash.
size_t Profile::hash() const
{
    size_t seed = hashFields(id, type, label, currentGroupName, url, ageSecretKey);
    // An absent date mixes in 0 in the same position. The UTC flag goes in beside the instant, so
    // a local and a UTC time of the same moment contribute different values.
    hashMix(seed, lastUpdateDate ? hashFields(lastUpdateDate->microsecondsSinceEpoch(), lastUpdateDate->isUtc()) : 0);
    hashMix(seed,
        hashFields(static_cast<std::int64_t>(autoUpdateDuration.count()), subscriptionInfo, autoUpdate, selectedMap,
            QList<QString>(unfoldSet), extendType, scriptId, matchTarget, order));
    hashMix(seed, overrides.hash());
    return seed;
}

QString Profile::toString() const
{
    QStringList unfold = unfoldSet;
    return RecordText("Profile")
        .field("id", QString::number(id))
        .field("type", type)
        .field("label", label)
        .field("currentGroupName", currentGroupName)
        .field("url", url)
        .field("lastUpdateDate", lastUpdateDate ? lastUpdateDate->toIso8601() : QStringLiteral("null"))
        .field("autoUpdateDuration", durationText(autoUpdateDuration))
        .field("subscriptionInfo", subscriptionInfo ? subscriptionInfo->toString() : QStringLiteral("null"))
        .field("autoUpdate", autoUpdate)
        .field("selectedMap", selectedMap)
        .field("unfoldSet", u'{' + unfold.join(QStringLiteral(", ")) + u'}')
        .field("extendType", extendType)
        .field("scriptId", scriptId)
        .field("matchTarget", matchTarget)
        .field("order", order)
        .field("overrides", overrides.toString())
        .str();
}

// Fills a local record, so a throw on the way leaves the caller without a half-read profile.
// Optional keys that are absent fall back to the values given here or to the member defaults.
Profile Profile::fromJson(const Json &json)
{
    jr::object(json, "Profile");
    Profile p;
    p.id = jr::toInt(jr::required(json, "id"), "id");
    p.type = jr::enumOr(json, "type", ProfileType::file);
    p.label = jr::stringOr(json, "label");
    p.currentGroupName = jr::optString(json, "currentGroupName");
    p.url = jr::stringOr(json, "url");
    p.ageSecretKey = jr::stringOr(json, "ageSecretKey");
    if (const auto date = jr::optString(json, "lastUpdateDate")) {
        p.lastUpdateDate = DateTime::tryParse(*date);
        // A text that does not parse must not pass for "never updated", so it is an error, while
        // an absent date simply stays unset.
        if (!p.lastUpdateDate) {
            throw JsonTypeError("lastUpdateDate", "expected a date-time text, found \"" + date->toStdString() + "\"");
        }
    }
    // Held inside the range of times: -1e19 reads as its earliest end.
    p.autoUpdateDuration = std::chrono::microseconds(std::max(
        jr::toInt(jr::required(json, "autoUpdateDuration"), "autoUpdateDuration"), DateTime::kEarliestMicroseconds));
    if (const Json *info = jr::find(json, "subscriptionInfo")) {
        p.subscriptionInfo = jr::within("subscriptionInfo", [&] { return SubscriptionInfo::fromJson(*info); });
    }
    p.autoUpdate = jr::boolOr(json, "autoUpdate", true);
    if (const Json *selected = jr::find(json, "selectedMap")) {
        p.selectedMap = jr::toStringPairs(*selected, "selectedMap");
    }
    // The field is a plain list that does not guard itself against repeats, so stored duplicates
    // are removed here.
    p.unfoldSet = uniqueNames(jr::stringListOr(json, "unfoldSet"));
    p.extendType = jr::enumOr(json, "extendType", ExtendType::standard);
    p.scriptId = jr::optInt(json, "scriptId");
    p.matchTarget = jr::optString(json, "matchTarget");
    p.order = jr::optInt(json, "order");
    // The tolerant reader is used on purpose: with the strict one, a single damaged override would
    // make the whole profile fail to load.
    if (const Json *overrides = jr::find(json, "overrides")) {
        p.overrides = ProfileOverrides::safeFromJson(*overrides);
    }
    return p;
}

Json Profile::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["type"] = toWord(type);
    json["label"] = label;
    json["currentGroupName"] = currentGroupName;
    json["url"] = url;
    json["ageSecretKey"] = ageSecretKey;
    json["lastUpdateDate"] = lastUpdateDate;
    // Written as a count of microseconds, the unit fromJson expects: one day is stored as
    // 86400000000.
    json["autoUpdateDuration"] = static_cast<std::int64_t>(autoUpdateDuration.count());
    json["subscriptionInfo"] = subscriptionInfo ? subscriptionInfo->toJson() : Json(nullptr);
    json["autoUpdate"] = autoUpdate;
    // Starts as an object so that an empty map is written as {} and not as null. Should a group
    // occur twice in the list, the later proxy overwrites the earlier one.
    Json selected = Json::object();
    for (const auto &[group, proxy] : selectedMap) {
        selected[group.toStdString()] = proxy;
    }
    json["selectedMap"] = selected;
    json["unfoldSet"] = unfoldSet;
    json["extendType"] = toWord(extendType);
    json["scriptId"] = scriptId;
    json["matchTarget"] = matchTarget;
    json["order"] = order;
    json["overrides"] = overrides.toJson();
    return json;
}

// A missing label becomes an empty one, which realLabel later replaces with the default. The
// seconds widen to microseconds without loss, and lastUpdateDate stays unset.
Profile Profile::normal(const std::optional<QString> &label, const QString &url)
{
    Profile p;
    p.id = snowflake.id();
    p.type = url.isEmpty() ? ProfileType::file : ProfileType::url;
    p.label = label.value_or(QString());
    p.url = url;
    p.autoUpdateDuration = std::chrono::seconds(86'400);
    p.autoUpdate = true;
    return p;
}

namespace ProfileExtension {

QString defaultLabel(const Profile &profile)
{
    if (const auto uri = webUri(profile.url)) {
        return uri->host();
    }
    return QString::number(profile.id);
}

QString realLabel(const Profile &profile)
{
    return StringNullExt::takeFirstValid(profile.label, {defaultLabel(profile)});
}

// Built from the id alone, so renaming the profile or changing its URL during a download does not
// change the key.
QString updatingKey(const Profile &profile)
{
    return QStringLiteral("profile_") + QString::number(profile.id);
}

} // namespace ProfileExtension

namespace ProfilesExt {

// Hands back a copy; changes made to it do not reach the list.
std::optional<Profile> getProfile(const QList<Profile> &profiles, std::optional<std::int64_t> id)
{
    if (!id) {
        return std::nullopt;
    }
    for (const Profile &profile : profiles) {
        if (profile.id == *id) {
            return profile;
        }
    }
    return std::nullopt;
}

Profile optimizeLabel(const QList<Profile> &profiles, const Profile &profile)
{
    Profile result = profile;
    result.label = uniqueLabelFor(profile.label, ProfileExtension::defaultLabel(profile), [&](const QString &label) {
        for (const Profile &other : profiles) {
            // The profile's own entry is skipped by id, otherwise saving it again under an
            // unchanged label would count as a clash. The comparison is exact and uses the stored
            // labels, not the ones realLabel would show.
            if (other.id != profile.id && other.label == label) {
                return true;
            }
        }
        return false;
    });
    return result;
}

} // namespace ProfilesExt

} // namespace tovrin
