/*
 * Reads a subscription's traffic figures and expiry from JSON or from a "key=value; key=value"
 * text, and writes them back as JSON or readable text. The text path is lenient: formHString()
 * splits the pieces and parseUsageValue() turns each value into an integer or nothing, so a bad
 * piece costs only itself. A figure that is absent ends up as 0 on both paths.
 */
#include "models/subscription_info.h"

#include "base/json_read.h"
#include "base/number_cast.h"
#include "models/record_hash.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tovrin {

namespace {

// Tries decimal, then hexadecimal, then floating point: "010" gives 10, "-0x10" gives -16 and
// "1.5e3" gives 1500. Empty text matches none of them and gives none.
std::optional<std::int64_t> parseUsageValue(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^([+-]?)0[xX]([0-9a-fA-F]+)$"));
    bool ok = false;
    if (decimal.match(text).hasMatch()) {
        const qlonglong value = text.toLongLong(&ok);
        if (ok) {
            return value;
        }
    } else if (const auto match = hex.match(text); match.hasMatch()) {
        const qulonglong magnitude = match.captured(2).toULongLong(&ok, 16);
        // The limit keeps both the cast and the negation below within the signed range.
        if (ok && magnitude <= static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) {
            const auto value = static_cast<std::int64_t>(magnitude);
            return match.captured(1) == u"-" ? -value : value;
        }
    }
    const double number = text.toDouble(&ok);
    if (ok && std::isfinite(number)) {
        return truncateSaturating<std::int64_t>(number);
    }
    return std::nullopt;
}

} // namespace

size_t SubscriptionInfo::hash() const
{
    return hashFields(upload, download, total, expire);
}

QString SubscriptionInfo::toString() const
{
    return QStringLiteral("SubscriptionInfo(upload: %1, download: %2, total: %3, expire: %4)")
        .arg(upload)
        .arg(download)
        .arg(total)
        .arg(expire);
}

SubscriptionInfo SubscriptionInfo::fromJson(const Json &json)
{
    jr::object(json, "SubscriptionInfo");
    SubscriptionInfo info;
    info.upload = jr::intOr(json, "upload", 0);
    info.download = jr::intOr(json, "download", 0);
    info.total = jr::intOr(json, "total", 0);
    info.expire = jr::intOr(json, "expire", 0);
    return info;
}

Json SubscriptionInfo::toJson() const
{
    Json json = Json::object();
    json["upload"] = upload;
    json["download"] = download;
    json["total"] = total;
    json["expire"] = expire;
    return json;
}

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString> &text)
{
    SubscriptionInfo info;
    if (!text) {
        return info;
    }
    QHash<QString, std::int64_t> values;
    for (const QString &piece : text->split(u';')) {
        // Only the first "=" separates key from value; a piece without one, such as the empty one
        // after a trailing ";", is skipped.
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        const QString key = piece.left(equals).trimmed().toLower();
        if (const auto value = parseUsageValue(piece.mid(equals + 1).trimmed())) {
            // A repeated key takes its last readable value, as an unreadable one never reaches the
            // map. Unknown keys are stored but not looked up.
            values.insert(key, *value);
        }
    }
    info.upload = values.value(QStringLiteral("upload"), 0);
    info.download = values.value(QStringLiteral("download"), 0);
    info.total = values.value(QStringLiteral("total"), 0);
    info.expire = values.value(QStringLiteral("expire"), 0);
    return info;
}

} // namespace tovrin
