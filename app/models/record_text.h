#pragma once

// Text forms of the records: every field in declaration order under
// its name, as "Type(field: value, ...)", with lists as "[a, b]", maps as
// "{k: v}" and enumerations as "Type.member". Text forms are for logs, so a
// secret never goes through here; the records mask it before.

#include "base/number_text.h"
#include "enum/enum_table.h"

#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>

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

[[nodiscard]] inline QString fieldText(const QString &value)
{
    return value;
}
[[nodiscard]] inline QString fieldText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
[[nodiscard]] inline QString fieldText(std::int64_t value)
{
    return QString::number(value);
}
[[nodiscard]] inline QString fieldText(int value)
{
    return QString::number(value);
}
[[nodiscard]] inline QString fieldText(double value)
{
    return doubleToQString(value);
}

template <SharedEnum E> [[nodiscard]] QString fieldText(E value)
{
    return enumToString(value);
}

template <record_detail::HasToString T> [[nodiscard]] QString fieldText(const T &value)
{
    return value.toString();
}

template <typename T> [[nodiscard]] QString fieldText(const std::optional<T> &value)
{
    return value ? fieldText(*value) : QStringLiteral("null");
}

template <typename T> [[nodiscard]] QString fieldText(const QList<T> &list)
{
    QStringList items;
    items.reserve(list.size());
    for (const T &item : list) {
        items.append(fieldText(item));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename V> [[nodiscard]] QString fieldText(const QMap<QString, V> &map)
{
    QStringList items;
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

namespace record_text {

[[nodiscard]] inline QString of(bool value)
{
    return fieldText(value);
}
[[nodiscard]] inline QString of(std::int64_t value)
{
    return fieldText(value);
}
[[nodiscard]] inline QString of(const QString &value)
{
    return value;
}
[[nodiscard]] inline QString of(const QStringList &values)
{
    return fieldText(values);
}
[[nodiscard]] inline QString of(const QList<std::int64_t> &values)
{
    return fieldText(values);
}
[[nodiscard]] inline QString of(const QList<std::pair<QString, QString>> &entries)
{
    QStringList texts;
    for (const auto &[key, value] : entries) {
        texts.append(key + QStringLiteral(": ") + value);
    }
    return u'{' + texts.join(QStringLiteral(", ")) + u'}';
}
template <SharedEnum E> [[nodiscard]] QString of(E value)
{
    return fieldText(value);
}

/// "<name>(<field>: <value>, ...)".
[[nodiscard]] inline QString record(const QString &name, const QList<std::pair<const char *, QString>> &fields)
{
    QStringList parts;
    for (const auto &[field, value] : fields) {
        parts.append(QString::fromLatin1(field) + QStringLiteral(": ") + value);
    }
    return name + u'(' + parts.join(QStringLiteral(", ")) + u')';
}

} // namespace record_text

} // namespace tovrin
