#pragma once

// Small text and hash helpers shared by the wire records' text forms, which
// list every field as "Type(field: value, ...)".

#include "base/json.h"
#include "base/json_compare.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tovrin::wire {

[[nodiscard]] inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

[[nodiscard]] inline QString listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

[[nodiscard]] inline QString pairsText(const QList<std::pair<QString, QString>> &entries)
{
    QStringList parts;
    for (const auto &[key, value] : entries) {
        parts.append(key + QStringLiteral(": ") + value);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

[[nodiscard]] inline QString optionalText(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("null"));
}

/// A map of texts to texts as a JSON object, in stored order.
[[nodiscard]] inline Json pairsJson(const QList<std::pair<QString, QString>> &entries)
{
    Json out = Json::object();
    for (const auto &[key, value] : entries) {
        out[key.toStdString()] = value;
    }
    return out;
}

} // namespace tovrin::wire
