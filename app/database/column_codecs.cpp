/*
 * Turns column values into record fields and back, and fields into JSON and text. Each read first
 * checks the SQL kind through codec_detail; the JSON converters then parse the text and check its
 * shape before building the value. The tolerant converters do all this inside
 * decodeOrRestoreDefault, whose last argument supplies the fallback, while the strict ones let the
 * exception leave and fail the row. A new check therefore belongs inside the decoding lambda if
 * damage is to be tolerated.
 */
#include "database/column_codecs.h"

#include "base/converter.h"
#include "base/number_cast.h"

#include <algorithm>
#include <limits>

namespace tovrin {

namespace codec_detail {

void wrongKind(const char *expected, const SqlValue &value)
{
    throw RowDecodeError(
        QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), sqlValueKind(value)).toStdString());
}

// The reference points into the given value, so it must not outlive that value or be used after it
// changes.
const QString &text(const SqlValue &value)
{
    if (const auto *t = std::get_if<QString>(&value)) {
        return *t;
    }
    wrongKind("a text", value);
}

// NULL is neither number kind and throws like a text does; readField deals with NULL before a
// codec such as IntCodec gets here.
std::int64_t integer(const SqlValue &value)
{
    if (const auto *i = std::get_if<std::int64_t>(&value)) {
        return *i;
    }
    // SQLite keeps a number too large for an integer as a REAL even in an
    // INTEGER column, so a damaged or foreign file can hold 1e19 here.
    if (const auto *d = std::get_if<double>(&value)) {
        // 2.9 reads as 2, and 1e19 as 9,223,372,036,854,775,807.
        return truncateSaturating<std::int64_t>(*d);
    }
    wrongKind("an integer", value);
}

} // namespace codec_detail

namespace {

Json parseText(const SqlValue &value)
{
    return parseJson(codec_detail::text(value));
}

[[noreturn]] void notA(const char *what)
{
    throw RowDecodeError(std::string("the stored JSON is not ") + what);
}

// All or nothing: a single item that is not a string fails the whole list, and the caller decides
// whether that means a default. An empty array gives an empty list.
QStringList readStrings(const SqlValue &value)
{
    const Json json = parseText(value);
    if (!json.is_array()) {
        notA("an array");
    }
    QStringList out;
    out.reserve(static_cast<qsizetype>(json.size()));
    for (const Json &item : json) {
        if (!item.is_string()) {
            notA("an array of strings");
        }
        out.append(QString::fromStdString(item.get_ref<const std::string &>()));
    }
    return out;
}

Json stringsJson(const QStringList &list)
{
    // Starts as an array so that an empty list is written as [] and not as null, which readStrings
    // would refuse.
    Json out = Json::array();
    for (const QString &s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

} // namespace

DateTimeCodec::Value DateTimeCodec::read(const SqlValue &value)
{
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    // Clamped before the multiplication below, because signed overflow is undefined. Any larger
    // stored number, such as the 64-bit maximum, becomes 9,223,372,036,854 here.
    const std::int64_t seconds = std::clamp(codec_detail::integer(value), -latest, latest);
    return DateTime(seconds * 1'000'000, false);
}

SqlValue DateTimeCodec::write(const Value &value)
{
    const std::int64_t micros = value.microsecondsSinceEpoch();
    // Floor, so that an instant before the epoch also loses only its fraction.
    // (Written without negating: the earliest instant has no positive twin.)
    std::int64_t seconds = micros / 1'000'000;
    // Division truncates towards zero: -1,500,000 µs gives -1 with a negative remainder and is
    // lowered to -2, while -2,000,000 µs has no remainder and stays -2.
    if (micros % 1'000'000 < 0) {
        --seconds;
    }
    return seconds;
}

SqlValue StringMapConverter::write(const Value &value)
{
    return toJsonText(json(value));
}

StringMapConverter::Value StringMapConverter::read(const SqlValue &value)
{
    return decodeOrRestoreDefault<Value>(
        QStringLiteral("string map"),
        [&] {
            // Parsing happens inside the lambda, so a column of the wrong kind also ends in the
            // empty map.
            const Json json = parseText(value);
            if (!json.is_object()) {
                notA("an object");
            }
            Value out;
            for (auto it = json.begin(); it != json.end(); ++it) {
                // One value that is not a string discards the whole map, not just its pair.
                if (!it.value().is_string()) {
                    notA("an object of strings");
                }
                out.append({QString::fromStdString(it.key()),
                    QString::fromStdString(it.value().get_ref<const std::string &>())});
            }
            return out;
        },
        [] { return Value{}; });
}

Json StringMapConverter::json(const Value &value)
{
    Json out = Json::object();
    for (const auto &[k, v] : value) {
        // The list may name a group twice, but an object key is unique, so the last pair wins:
        // (Main, a) then (Main, b) becomes {"Main": "b"}.
        out[k.toStdString()] = v.toStdString();
    }
    return out;
}

QString StringMapConverter::text(const Value &value)
{
    return toJsonText(json(value));
}

SqlValue StringListConverter::write(const Value &value)
{
    return toJsonText(stringsJson(value));
}

StringListConverter::Value StringListConverter::read(const SqlValue &value)
{
    return decodeOrRestoreDefault<Value>(
        QStringLiteral("string list"), [&] { return readStrings(value); }, [] { return Value{}; });
}

Json StringListConverter::json(const Value &value)
{
    return stringsJson(value);
}

QString StringListConverter::text(const Value &value)
{
    return toJsonText(stringsJson(value));
}

// Duplicates are not removed here; a repeated name is stored as given and dropped on the next
// read.
SqlValue StringSetConverter::write(const Value &value)
{
    return toJsonText(stringsJson(value));
}

StringSetConverter::Value StringSetConverter::read(const SqlValue &value)
{
    return decodeOrRestoreDefault<Value>(
        QStringLiteral("string set"),
        [&] {
            QStringList all = readStrings(value);
            // ["a", "b", "a"] becomes ["a", "b"].
            all.removeDuplicates(); // keeps the first occurrence of each
            return all;
        },
        [] { return Value{}; });
}

// Only the outer object is checked; its members are returned as parsed, whatever their types.
JsonMapConverter::Value JsonMapConverter::read(const SqlValue &value)
{
    Json json = parseText(value);
    if (!json.is_object()) {
        notA("an object");
    }
    return json;
}

SqlValue IconSetIconsConverter::write(const Value &value)
{
    return toJsonText(json(value));
}

// There is no fallback here: a wrong shape, or an exception from decoding one icon, loses the
// whole row rather than that icon.
IconSetIconsConverter::Value IconSetIconsConverter::read(const SqlValue &value)
{
    const Json json = parseText(value);
    if (!json.is_array()) {
        notA("an array");
    }
    Value out;
    out.reserve(static_cast<qsizetype>(json.size()));
    for (const Json &item : json) {
        if (!item.is_object()) {
            notA("an array of objects");
        }
        out.append(IconSetIcon::fromJson(item));
    }
    return out;
}

Json IconSetIconsConverter::json(const Value &value)
{
    Json out = Json::array();
    for (const IconSetIcon &icon : value) {
        out.push_back(icon.toJson());
    }
    return out;
}

QString IconSetIconsConverter::text(const Value &value)
{
    return toJsonText(json(value));
}

SqlValue ProfileOverridesConverter::write(const Value &value)
{
    // Overrides that are present but all default are stored like absent ones, so they read back as
    // none. fieldIsNull relies on this too, as it asks write whether the field is NULL.
    if (!value || *value == ProfileOverrides{}) {
        return {};
    }
    return toJsonText(value->toJson());
}

ProfileOverridesConverter::Value ProfileOverridesConverter::read(const SqlValue &value)
{
    // NULL is the normal form of "no overrides", so it is answered before the tolerant decoding,
    // where it would count as damage.
    if (isNull(value)) {
        return std::nullopt;
    }
    return decodeOrRestoreDefault<Value>(
        QStringLiteral("profile overrides"),
        [&]() -> Value {
            const Json json = parseText(value);
            if (!json.is_object()) {
                notA("an object");
            }
            return ProfileOverrides::safeFromJson(json);
        },
        [] { return Value{}; });
}

Json ProfileOverridesConverter::json(const Value &value)
{
    // Unlike write, this shows default overrides as their own object; only absent ones become
    // null.
    return value ? value->toJson() : Json();
}

QString ProfileOverridesConverter::text(const Value &value)
{
    return value ? value->toString() : QStringLiteral("null");
}

SqlValue SubscriptionInfoConverter::write(const Value &value)
{
    // Only an absent value becomes NULL; a present one is stored as text even if all its fields
    // are defaults, unlike profile overrides.
    if (!value) {
        return {};
    }
    return toJsonText(value->toJson());
}

SubscriptionInfoConverter::Value SubscriptionInfoConverter::read(const SqlValue &value)
{
    if (isNull(value)) {
        return std::nullopt;
    }
    return decodeOrRestoreDefault<Value>(
        QStringLiteral("subscription info"),
        [&]() -> Value {
            const Json json = parseText(value);
            if (!json.is_object()) {
                notA("an object");
            }
            // If this throws, the whole value reads as none, with no part of it kept.
            return SubscriptionInfo::fromJson(json);
        },
        [] { return Value{}; });
}

Json SubscriptionInfoConverter::json(const Value &value)
{
    return value ? value->toJson() : Json();
}

QString SubscriptionInfoConverter::text(const Value &value)
{
    // The same word that fieldText prints for an empty optional, so absent values look alike in
    // every column.
    return value ? value->toString() : QStringLiteral("null");
}

} // namespace tovrin
