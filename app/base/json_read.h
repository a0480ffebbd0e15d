#pragma once

// Strict field readers for the records' fromJson: an absent key and a null
// value both read as "not there"; a value of the wrong type throws
// JsonTypeError naming the key path, what was expected and what was found.
//
// Integer fields take any number: it is truncated toward zero and held inside
// the 64-bit range (1e19 and 18446744073709551615 read as 9223372036854775807),
// the same rule as the subscription header's reader. A NaN or an infinity has
// no integer value and is a type error. Every record reader builds on these,
// so that all of them fail (and are salvaged) the same way.

#include "base/json.h"
#include "base/number_cast.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tovrin {

/// A JSON value that is not of the type a reader expects. The text reads
/// `"proxies[3].port": expected an integer, found a text`; without a path it
/// is the problem alone.
class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(std::string path, std::string problem)
        : std::runtime_error(compose(path, problem))
        , path_(std::move(path))
        , problem_(std::move(problem))
    {
    }
    explicit JsonTypeError(const std::string &problem)
        : JsonTypeError(std::string(), problem)
    {
    }

    /// Where the value sits, "a.b[2]"; empty when the reader was given the value itself.
    [[nodiscard]] const std::string &path() const { return path_; }
    [[nodiscard]] const std::string &problem() const { return problem_; }

    /// The same error seen from one level further out: `outer` ("proxies[3]")
    /// goes before the path. Overridden by subclasses so the type survives.
    [[noreturn]] virtual void rethrowWithin(std::string_view outer) const
    {
        throw JsonTypeError(joinPath(outer, path_), problem_);
    }

    [[nodiscard]] static std::string joinPath(std::string_view outer, std::string_view inner)
    {
        if (outer.empty()) {
            return std::string(inner);
        }
        if (inner.empty()) {
            return std::string(outer);
        }
        return std::string(outer) + (inner.front() == '[' ? "" : ".") + std::string(inner);
    }

private:
    static std::string compose(const std::string &path, const std::string &problem)
    {
        return path.empty() ? problem : "\"" + path + "\": " + problem;
    }

    std::string path_;
    std::string problem_;
};

namespace jr {

/// What a value is, in the words of the error texts: "a text", "an integer".
[[nodiscard]] inline std::string describe(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        if (std::isnan(d)) {
            return "NaN";
        }
        return std::isinf(d) ? "an infinite number" : "a fractional number";
    }
    case Json::value_t::string:
        return "a text";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::object:
        return "a map";
    default:
        return "a binary value";
    }
}

/// Throws JsonTypeError: `expected` is a phrase such as "an integer".
[[noreturn]] inline void typeError(const Json &value, std::string_view expected, std::string_view key = {})
{
    throw JsonTypeError(std::string(key), "expected " + std::string(expected) + ", found " + describe(value));
}

/// "key[index]", the path of one item of a list under the key.
[[nodiscard]] inline std::string itemPath(std::string_view key, std::size_t index)
{
    return std::string(key) + "[" + std::to_string(index) + "]";
}

/// Runs a nested reader; a JsonTypeError it throws gets `outer` in front of
/// its path, so the message names the whole way down ("proxies[3].port").
template <class Read> decltype(auto) within(std::string_view outer, Read &&read)
{
    try {
        return std::forward<Read>(read)();
    } catch (const JsonTypeError &error) {
        error.rethrowWithin(outer);
        throw; // not reached: rethrowWithin always throws
    }
}

/// The object itself, or a JsonTypeError when it is not a map. `what` names
/// the record or section in the text; the path comes from within().
inline const Json &object(const Json &value, std::string_view what = {})
{
    if (!value.is_object()) {
        typeError(value, what.empty() ? std::string("a map") : "a map (" + std::string(what) + ")");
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
    if (value.is_number_unsigned()) {
        return saturatingInt64(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) {
            typeError(value, "an integer", key);
        }
        return truncateSaturating<std::int64_t>(d);
    }
    typeError(value, "an integer", key);
}

[[nodiscard]] inline double toDouble(const Json &value, std::string_view key = {})
{
    if (value.is_number()) {
        return value.get<double>();
    }
    typeError(value, "a number", key);
}

[[nodiscard]] inline bool toBool(const Json &value, std::string_view key = {})
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    typeError(value, "a boolean", key);
}

[[nodiscard]] inline QString toString(const Json &value, std::string_view key = {})
{
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string &>());
    }
    typeError(value, "a text", key);
}

[[nodiscard]] inline QStringList toStringList(const Json &value, std::string_view key = {})
{
    if (!value.is_array()) {
        typeError(value, "a list of texts", key);
    }
    QStringList out;
    out.reserve(static_cast<qsizetype>(value.size()));
    std::size_t index = 0;
    for (const Json &item : value) {
        out.append(toString(item, itemPath(key, index++)));
    }
    return out;
}

/// A map of texts to texts, in stored order (QList of pairs keeps the order).
[[nodiscard]] inline QList<std::pair<QString, QString>> toStringPairs(const Json &value, std::string_view key = {})
{
    if (!value.is_object()) {
        typeError(value, "a map of texts", key);
    }
    QList<std::pair<QString, QString>> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        out.append({QString::fromStdString(it.key()), toString(it.value(), JsonTypeError::joinPath(key, it.key()))});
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
        throw JsonTypeError(std::string(key), "a value is required, found none");
    }
    return *v;
}

} // namespace jr
} // namespace tovrin
