#pragma once

// Text forms of the records: every field in declaration order under
// its name, as "Type(field: value, ...)", with lists as "[a, b]", maps as
// "{k: v}" and enumerations as "Type.member". Text forms are for logs: the
// records leave out or mask the secrets they know of, and every text field
// has the secrets of the URLs in it masked here.

#include "base/date_time.h"
#include "base/number_text.h"
#include "base/secret_text.h"
#include "enum/enum_table.h"

#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovrin {

namespace record_detail {

template <typename T>
concept HasToString = requires(const T &value)
{
    {
        value.toString()
        } -> std::convertible_to<QString>;
};

} // namespace record_detail

// Every overload is declared before any is defined: the templates call one
// another for nested fields (an optional list, a list of maps), and Qt's types
// live outside this namespace, so only what is declared above a template is
// found from inside it.
[[nodiscard]] QString fieldText(const QString &value);
/// Only a real bool: a pointer or a number never reads as one.
template <std::same_as<bool> B> [[nodiscard]] QString fieldText(B value);
[[nodiscard]] QString fieldText(std::int64_t value);
[[nodiscard]] QString fieldText(int value);
[[nodiscard]] QString fieldText(double value);
[[nodiscard]] QString fieldText(const DateTime &value);
template <SharedEnum E> [[nodiscard]] QString fieldText(E value);
template <record_detail::HasToString T> [[nodiscard]] QString fieldText(const T &value);
template <typename T> [[nodiscard]] QString fieldText(const std::optional<T> &value);
template <typename T> [[nodiscard]] QString fieldText(const QList<T> &list);
template <typename V> [[nodiscard]] QString fieldText(const QList<std::pair<QString, V>> &entries);
template <typename V> [[nodiscard]] QString fieldText(const QMap<QString, V> &map);

/// Texts pass through maskedSecretText(): any field may hold a URL with a
/// password or a token.
inline QString fieldText(const QString &value)
{
    return maskedSecretText(value);
}
template <std::same_as<bool> B> QString fieldText(B value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString fieldText(std::int64_t value)
{
    return QString::number(value);
}
inline QString fieldText(int value)
{
    return QString::number(value);
}
inline QString fieldText(double value)
{
    return doubleToQString(value);
}
/// ISO 8601, as the records write a time.
inline QString fieldText(const DateTime &value)
{
    return value.toIso8601();
}

template <SharedEnum E> QString fieldText(E value)
{
    return enumToString(value);
}

template <record_detail::HasToString T> QString fieldText(const T &value)
{
    return value.toString();
}

template <typename T> QString fieldText(const std::optional<T> &value)
{
    return value ? fieldText(*value) : QStringLiteral("null");
}

template <typename T> QString fieldText(const QList<T> &list)
{
    QStringList items;
    items.reserve(list.size());
    for (const T &item : list) {
        items.append(fieldText(item));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

/// Key-value entries in their own order, as "{k: v}".
template <typename V> QString fieldText(const QList<std::pair<QString, V>> &entries)
{
    QStringList items;
    items.reserve(entries.size());
    for (const auto &[key, value] : entries) {
        items.append(fieldText(key) + QStringLiteral(": ") + fieldText(value));
    }
    return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
}

template <typename V> QString fieldText(const QMap<QString, V> &map)
{
    QStringList items;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        items.append(fieldText(it.key()) + QStringLiteral(": ") + fieldText(it.value()));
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

    template <typename T> RecordText &field(const char *name, const T &value)
    {
        if (!first_) {
            text_ += QStringLiteral(", ");
        }
        first_ = false;
        text_ += QString::fromLatin1(name) + QStringLiteral(": ") + fieldText(value);
        return *this;
    }

    [[nodiscard]] QString str() const { return text_ + QLatin1Char(')'); }

private:
    QString text_;
    bool first_ = true;
};

} // namespace tovrin
