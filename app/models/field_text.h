/*
 * Turns field values into text and into hashes through two matching overload sets, fieldText and
 * fieldHash. Containers and optionals call the same set again for their contents, so nested values
 * work to any depth the overloads cover. RecordText strings the texts together under field names,
 * and hashFields folds the hashes into one number. A new kind of field needs an overload in each
 * set before it can be used in both.
 */
#pragma once

// Text forms and hashes of the settings records: every field in declaration
// order under its name, as "Type(field: value, ...)". Text forms are for logs,
// so a secret never goes through here; the records mask it before.

#include "base/json_compare.h"
#include "base/number_text.h"
#include "enum/enum_table.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

namespace tovrin {

namespace record_detail {

// Lets a record sit inside another one: any type whose const toString() gives a QString is
// accepted by fieldText.
template <typename T>
concept HasToString = requires(const T &value) {
    { value.toString() } -> std::convertible_to<QString>;
};

template <typename T>
concept HasHash = requires(const T &value) {
    { value.hash() } -> std::convertible_to<std::size_t>;
};

} // namespace record_detail

// The plain overloads stand above the templates on purpose. QString and built-in types do not lead
// argument-dependent lookup into this namespace, so a template finds only those overloads for them
// that are declared before it. A string literal would pick the bool overload, since pointer to
// bool beats a conversion to QString; wrap such text in a QString.
[[nodiscard]] inline QString fieldText(const QString &value) { return value; }
[[nodiscard]] inline QString fieldText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
[[nodiscard]] inline QString fieldText(std::int64_t value) { return QString::number(value); }
[[nodiscard]] inline QString fieldText(int value) { return QString::number(value); }
[[nodiscard]] inline QString fieldText(double value) { return doubleToQString(value); }

template <SharedEnum E>
[[nodiscard]] QString fieldText(E value)
{
    return enumToString(value);
}

template <record_detail::HasToString T>
[[nodiscard]] QString fieldText(const T &value)
{
    return value.toString();
}

template <typename T>
[[nodiscard]] QString fieldText(const std::optional<T> &value)
{
    // An empty optional and a text that reads "null" print alike, so this form cannot be parsed
    // back.
    return value ? fieldText(*value) : QStringLiteral("null");
}

template <typename T>
[[nodiscard]] QString fieldText(const QList<T> &list)
{
    QStringList items;
    items.reserve(list.size());
    for (const T &item : list) {
        items.append(fieldText(item));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename V>
[[nodiscard]] QString fieldText(const QMap<QString, V> &map)
{
    QStringList items;
    // QMap iterates in ascending key order, so equal maps give equal texts however they were
    // filled.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        items.append(it.key() + QStringLiteral(": ") + fieldText(it.value()));
    }
    return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
}

/// Builds "Type(a: 1, b: [x, y])".
class RecordText {
public:
    explicit RecordText(const char *type)
        : text_(QString::fromLatin1(type) + QLatin1Char('('))
    {
    }

    template <typename T>
    RecordText &field(const char *name, const T &value)
    {
        // The separator goes in front of each field but the first. Fields a = 1 and b = true on
        // type T grow the text from "T(" to "T(a: 1" and then "T(a: 1, b: true".
        if (!first_) {
            text_ += QStringLiteral(", ");
        }
        first_ = false;
        text_ += QString::fromLatin1(name) + QStringLiteral(": ") + fieldText(value);
        return *this;
    }

    // The closing parenthesis is added to a copy, so calling this twice gives the same text; with
    // no fields the result is "Type()".
    [[nodiscard]] QString str() const { return text_ + QLatin1Char(')'); }

private:
    QString text_;
    bool first_ = true;
};

// --- hashes consistent with the records' equality ---

[[nodiscard]] inline std::size_t fieldHash(const QString &value) { return qHash(value); }
[[nodiscard]] inline std::size_t fieldHash(bool value) { return std::hash<bool>{}(value); }
[[nodiscard]] inline std::size_t fieldHash(std::int64_t value) { return std::hash<std::int64_t>{}(value); }
[[nodiscard]] inline std::size_t fieldHash(int value) { return std::hash<int>{}(value); }
// std::hash gives 0.0 and -0.0 the same value, which is needed because they compare equal.
[[nodiscard]] inline std::size_t fieldHash(double value) { return std::hash<double>{}(value); }

template <SharedEnum E>
[[nodiscard]] std::size_t fieldHash(E value)
{
    return std::hash<int>{}(static_cast<int>(value));
}

template <record_detail::HasHash T>
[[nodiscard]] std::size_t fieldHash(const T &value)
{
    return value.hash();
}

template <typename T>
[[nodiscard]] std::size_t fieldHash(const std::optional<T> &value)
{
    // A present value is combined with 1 rather than passed through, so a value whose own hash is
    // 0 is not simply returned as the 0 of an empty optional.
    return value ? hashCombine(1, fieldHash(*value)) : 0;
}

template <typename T>
[[nodiscard]] std::size_t fieldHash(const QList<T> &list)
{
    // Starting from the length makes it part of the hash. Two items with hashes x and y give
    // hashCombine(hashCombine(2, x), y), and an empty list gives 0.
    std::size_t seed = static_cast<std::size_t>(list.size());
    for (const T &item : list) {
        seed = hashCombine(seed, fieldHash(item));
    }
    return seed;
}

template <typename V>
[[nodiscard]] std::size_t fieldHash(const QMap<QString, V> &map)
{
    std::size_t seed = static_cast<std::size_t>(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Key and value are combined with each other first, so the pair enters the seed as one
        // unit.
        seed = hashCombine(seed, hashCombine(fieldHash(it.key()), fieldHash(it.value())));
    }
    return seed;
}

/// One hash over every field, in order.
template <typename... Fields>
[[nodiscard]] std::size_t hashFields(const Fields &...fields)
{
    // The comma fold runs left to right: hashFields(a, b) is hashCombine(hashCombine(0, hash of
    // a), hash of b).
    std::size_t seed = 0;
    ((seed = hashCombine(seed, fieldHash(fields))), ...);
    return seed;
}

} // namespace tovrin
