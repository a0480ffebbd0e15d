#pragma once

// How each column's value travels between a row record field and SQL. A codec
// names the field's value type, the column's SQL type, and how the value is
// written, read, shown in JSON and printed. The converters of the JSON and
// enumeration columns are codecs too; the tolerant ones restore a default and
// log, the strict ones throw and so make the row undecodable.

#include "base/date_time.h"
#include "base/json.h"
#include "base/secret_text.h"
#include "database/schema.h"
#include "database/sql_value.h"
#include "enum/enum.h"
#include "models/icon_set.h"
#include "models/profile_overrides.h"
#include "models/subscription_info.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin {

namespace codec_detail {
[[noreturn]] void wrongKind(const char *expected, const SqlValue &value);
[[nodiscard]] const QString &text(const SqlValue &value);
/// An INTEGER column's value; a REAL is truncated and held inside the 64-bit
/// range (NaN reads as 0, the default of a number, false or the epoch).
[[nodiscard]] std::int64_t integer(const SqlValue &value);
} // namespace codec_detail

struct IntCodec {
    using Value = std::int64_t;
    static constexpr SqlType sqlType = SqlType::integer;
    static SqlValue write(Value value) { return value; }
    static Value read(const SqlValue &value) { return codec_detail::integer(value); }
    static Json json(Value value) { return value; }
    static QString text(Value value) { return QString::number(value); }
};

struct BoolCodec {
    using Value = bool;
    static constexpr SqlType sqlType = SqlType::integer;
    static SqlValue write(Value value) { return std::int64_t(value ? 1 : 0); }
    static Value read(const SqlValue &value) { return codec_detail::integer(value) != 0; }
    static Json json(Value value) { return value; }
    static QString text(Value value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

struct TextCodec {
    using Value = QString;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(const Value &value) { return value; }
    static Value read(const SqlValue &value) { return codec_detail::text(value); }
    static Json json(const Value &value) { return value; }
    static QString text(const Value &value) { return value; }
};

/// A text column that may hold a secret (an age key written by an older
/// version): stored as is, but never printed.
struct SecretTextCodec : TextCodec {
    static QString text(const Value &) { return QStringLiteral("***"); }
};

/// Points in time as whole seconds since the epoch; the sub-second part is
/// dropped on write and the value reads back as a local time. Stored seconds
/// beyond what microseconds can hold (about 292,000 years either side of
/// 1970) read as the farthest whole second that fits, so a far-future time
/// reads as 9,223,372,036,854 s after the epoch and writes back as that.
struct DateTimeCodec {
    using Value = DateTime;
    static constexpr SqlType sqlType = SqlType::integer;
    static SqlValue write(const Value &value);
    static Value read(const SqlValue &value);
    static Json json(const Value &value) { return value.millisecondsSinceEpoch(); }
    static QString text(const Value &value) { return value.toIso8601(); }
};

/// An enumeration by its member name, matched exactly ("DOMAIN_SUFFIX", never
/// the core's "DOMAIN-SUFFIX"); an unknown name fails the row.
template <SharedEnum E> struct EnumCodec {
    using Value = E;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(Value value) { return enumName(value); }
    static Value read(const SqlValue &value)
    {
        const QString &name = codec_detail::text(value);
        if (auto found = fromName<E>(name)) {
            return *found;
        }
        throw RowDecodeError(QStringLiteral("\"%1\" is not a %2 name")
                                 .arg(name,
                                     QString::fromLatin1(EnumInfo<E>::typeName.data(),
                                         static_cast<qsizetype>(EnumInfo<E>::typeName.size())))
                                 .toStdString());
    }
    static Json json(Value value) { return enumName(value).toStdString(); }
    static QString text(Value value) { return enumName(value); }
};

/// Group name to selected proxy name; damaged text reads as an empty map ("string map").
struct StringMapConverter {
    using Value = QList<std::pair<QString, QString>>;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(const Value &value);
    static Value read(const SqlValue &value);
    static Json json(const Value &value);
    static QString text(const Value &value);
};

/// A list of names; damaged text reads as an empty list ("string list").
struct StringListConverter {
    using Value = QStringList;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(const Value &value);
    static Value read(const SqlValue &value);
    static Json json(const Value &value);
    static QString text(const Value &value);
};

/// A set of names kept in first-occurrence order; damaged text reads as an
/// empty set ("string set").
struct StringSetConverter {
    using Value = QStringList;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(const Value &value);
    static Value read(const SqlValue &value);
    static Json json(const Value &value) { return StringListConverter::json(value); }
    static QString text(const Value &value) { return StringListConverter::text(value); }
};

/// A JSON object of any values; anything else fails the row.
struct JsonMapConverter {
    using Value = Json;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(const Value &value) { return toJsonText(value); }
    static Value read(const SqlValue &value);
    static Json json(const Value &value) { return value; }
    static QString text(const Value &value) { return maskedJsonText(value); }
};

/// The icons of an icon set; a damaged list fails the row.
struct IconSetIconsConverter {
    using Value = QList<IconSetIcon>;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(const Value &value);
    static Value read(const SqlValue &value);
    static Json json(const Value &value);
    static QString text(const Value &value);
};

/// A profile's overrides; the default overrides are stored as NULL, damaged
/// entries are dropped and undecodable text reads as none ("profile overrides").
struct ProfileOverridesConverter {
    using Value = std::optional<ProfileOverrides>;
    static constexpr bool handlesNull = true;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(const Value &value);
    static Value read(const SqlValue &value);
    static Json json(const Value &value);
    static QString text(const Value &value);
};

/// A subscription's usage; undecodable text reads as none ("subscription info").
struct SubscriptionInfoConverter {
    using Value = std::optional<SubscriptionInfo>;
    static constexpr bool handlesNull = true;
    static constexpr SqlType sqlType = SqlType::text;
    static SqlValue write(const Value &value);
    static Value read(const SqlValue &value);
    static Json json(const Value &value);
    static QString text(const Value &value);
};

template <class Codec>
concept HandlesNull = requires
{
    Codec::handlesNull;
};

/// The field type of a column: the codec's value, optional where the column
/// allows NULL (unless the codec itself reads NULL).
template <class Codec, bool Nullable> struct FieldTypeOf {
    using type = std::conditional_t<Nullable && !HandlesNull<Codec>, std::optional<typename Codec::Value>,
        typename Codec::Value>;
};
template <class Codec, bool Nullable> using FieldType = typename FieldTypeOf<Codec, Nullable>::type;

/// Writes a field; a none of a nullable column writes NULL.
template <class Codec, class Field> SqlValue writeField(const Field &field)
{
    if constexpr (!std::is_same_v<Field, typename Codec::Value>) {
        return field ? Codec::write(*field) : SqlValue{};
    } else {
        return Codec::write(field);
    }
}

/// Reads a field from its column value; NULL in a NOT NULL column (or a
/// missing column) fails the row.
template <class Codec, class Field> Field readField(const SqlValue *value, const char *table, const char *column)
{
    if constexpr (HandlesNull<Codec>) {
        if (!value) {
            return Field{};
        }
        return Codec::read(*value);
    } else if constexpr (!std::is_same_v<Field, typename Codec::Value>) {
        // SQLite itself stores a NaN as NULL.
        const auto *real = value ? std::get_if<double>(value) : nullptr;
        if (!value || isNull(*value) || (real && std::isnan(*real))) {
            return std::nullopt;
        }
        return Codec::read(*value);
    } else {
        if (!value || isNull(*value)) {
            throw RowDecodeError(QStringLiteral("%1.%2 is NULL in a NOT NULL column")
                                     .arg(QLatin1String(table), QLatin1String(column))
                                     .toStdString());
        }
        return Codec::read(*value);
    }
}

template <class Codec, class Field> Json fieldJson(const Field &field)
{
    if constexpr (!std::is_same_v<Field, typename Codec::Value>) {
        return field ? Codec::json(*field) : Json();
    } else {
        return Codec::json(field);
    }
}

template <class Codec, class Field> QString fieldText(const Field &field)
{
    if constexpr (!std::is_same_v<Field, typename Codec::Value>) {
        return field ? maskedSecretText(Codec::text(*field)) : QStringLiteral("null");
    } else {
        return maskedSecretText(Codec::text(field));
    }
}

template <class Codec, class Field> bool fieldIsNull(const Field &field)
{
    if constexpr (!std::is_same_v<Field, typename Codec::Value>) {
        return !field.has_value();
    } else if constexpr (HandlesNull<Codec>) {
        return isNull(Codec::write(field));
    } else {
        return false;
    }
}

} // namespace tovrin
