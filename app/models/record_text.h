#pragma once

// Pieces of the records' text forms: "Name(field: value, ...)" with lists as
// "[a, b]", maps as "{k: v}" and enumerations as "Type.member".

#include "enum/enum_table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace tovrin::record_text {

[[nodiscard]] inline QString of(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
[[nodiscard]] inline QString of(std::int64_t value)
{
    return QString::number(value);
}
[[nodiscard]] inline QString of(const QString &value)
{
    return value;
}
[[nodiscard]] inline QString of(const QStringList &values)
{
    return u'[' + values.join(QStringLiteral(", ")) + u']';
}
[[nodiscard]] inline QString of(const QList<std::int64_t> &values)
{
    QStringList texts;
    for (std::int64_t v : values) {
        texts.append(QString::number(v));
    }
    return of(texts);
}
[[nodiscard]] inline QString of(const QList<std::pair<QString, QString>> &entries)
{
    QStringList texts;
    for (const auto &[key, value] : entries) {
        texts.append(key + QStringLiteral(": ") + value);
    }
    return u'{' + texts.join(QStringLiteral(", ")) + u'}';
}
template <SharedEnum E>
[[nodiscard]] QString of(E value)
{
    return enumToString(value);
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

} // namespace tovrin::record_text
