#pragma once

// Strict field readers for the records' fromJson: an absent key and a null
// value both read as "not there"; a value of the wrong type throws
// JsonTypeError naming the key; a number read into an integer is truncated
// toward zero. Every record reader builds on these, so that all of them fail
// (and are salvaged) the same way.

#include "base/json.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tovrin {

/// A JSON value that is not of the type a reader expects.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace jr {

[[nodiscard]] inline std::string describe(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "Null";
    case Json::value_t::boolean:
        return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "int";
    case Json::value_t::number_float:
        return "double";
    case Json::value_t::string:
        return "String";
    case Json::value_t::array:
        return "List";
    case Json::value_t::object:
        return "Map";
    default:
        return "unknown";
    }
}

[[noreturn]] inline void typeError(const Json &value, std::string_view expected, std::string_view key = {})
{
    std::string message = "type '" + describe(value) + "' is not a subtype of type '" + std::string(expected) + "'";
    if (!key.empty()) {
        message += " in '" + std::string(key) + "'";
    }
    throw JsonTypeError(message);
}

/// The object itself, or a JsonTypeError when it is not a map.
inline const Json &object(const Json &value, std::string_view what = {})
{
    if (!value.is_object()) {
        typeError(value, "Map<String, dynamic>", what);
    }
    return value;
}

/// The value under the key, or nullptr when the key is absent or null.
[[nodiscard]] inline const Json *find(const Json &obj, std::string_view key)
{
    if (!obj.is_object()) {
        return nullptr;
    }
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

[[nodiscard]] inline bool has(const Json &obj, std::string_view key)
{
    return find(obj, key) != nullptr;
}

// --- conversions of one value (throw on the wrong type) ---

[[nodiscard]] inline std::int64_t toInt(const Json &value, std::string_view key = {})
{
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) {
            typeError(value, "int", key);
        }
        return static_cast<std::int64_t>(std::trunc(d));
    }
    typeError(value, "int", key);
}

[[nodiscard]] inline double toDouble(const Json &value, std::string_view key = {})
{
    if (value.is_number()) {
        return value.get<double>();
    }
    typeError(value, "double", key);
}

[[nodiscard]] inline bool toBool(const Json &value, std::string_view key = {})
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    typeError(value, "bool", key);
}

[[nodiscard]] inline QString toString(const Json &value, std::string_view key = {})
{
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string &>());
    }
    typeError(value, "String", key);
}

[[nodiscard]] inline QStringList toStringList(const Json &value, std::string_view key = {})
{
    if (!value.is_array()) {
        typeError(value, "List<String>", key);
    }
    QStringList out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const Json &item : value) {
        out.append(toString(item, key));
    }
    return out;
}

/// A map of texts to texts, in stored order (QList of pairs keeps the order).
[[nodiscard]] inline QList<std::pair<QString, QString>> toStringPairs(const Json &value, std::string_view key = {})
{
    if (!value.is_object()) {
        typeError(value, "Map<String, String>", key);
    }
    QList<std::pair<QString, QString>> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        out.append({QString::fromStdString(it.key()), toString(it.value(), key)});
    }
    return out;
}

// --- fields of an object: absent or null gives the default ---

[[nodiscard]] inline std::int64_t intOr(const Json &obj, std::string_view key, std::int64_t fallback)
{
    const Json *v = find(obj, key);
    return v ? toInt(*v, key) : fallback;
}
[[nodiscard]] inline std::optional<std::int64_t> optInt(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    return v ? std::optional(toInt(*v, key)) : std::nullopt;
}
[[nodiscard]] inline double doubleOr(const Json &obj, std::string_view key, double fallback)
{
    const Json *v = find(obj, key);
    return v ? toDouble(*v, key) : fallback;
}
[[nodiscard]] inline std::optional<double> optDouble(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    return v ? std::optional(toDouble(*v, key)) : std::nullopt;
}
[[nodiscard]] inline bool boolOr(const Json &obj, std::string_view key, bool fallback)
{
    const Json *v = find(obj, key);
    return v ? toBool(*v, key) : fallback;
}
[[nodiscard]] inline std::optional<bool> optBool(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    return v ? std::optional(toBool(*v, key)) : std::nullopt;
}
[[nodiscard]] inline QString stringOr(const Json &obj, std::string_view key, const QString &fallback = {})
{
    const Json *v = find(obj, key);
    return v ? toString(*v, key) : fallback;
}
[[nodiscard]] inline std::optional<QString> optString(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    return v ? std::optional(toString(*v, key)) : std::nullopt;
}
[[nodiscard]] inline QStringList stringListOr(const Json &obj, std::string_view key, const QStringList &fallback = {})
{
    const Json *v = find(obj, key);
    return v ? toStringList(*v, key) : fallback;
}
[[nodiscard]] inline std::optional<QStringList> optStringList(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    return v ? std::optional(toStringList(*v, key)) : std::nullopt;
}
/// A required key: absent or null throws.
[[nodiscard]] inline const Json &required(const Json &obj, std::string_view key)
{
    const Json *v = find(obj, key);
    if (v == nullptr) {
        throw JsonTypeError("type 'Null' is not a subtype of type 'Object' in '" + std::string(key) + "'");
    }
    return *v;
}

} // namespace jr
} // namespace tovrin
