#include "models/traffic.h"

#include "base/json_read.h"
#include "base/number_cast.h"
#include "base/number_text.h"
#include "enum/enum.h"
#include "models/record_hash.h"

#include <QHash>

#include <cmath>

namespace tovrin {

namespace {

/// The decimal text of the value with the given number of fraction digits,
/// rounding half away from zero on the exact binary value (printf would
/// round an exact half to even: 1.25 must give "1.3").
QString toStringAsFixed(double value, int digits)
{
    // glibc prints the exact binary value; 40 digits cover every double
    // in the range we format.
    QString exact = QString::number(std::fabs(value), 'f', digits + 40);
    const qsizetype dot = exact.indexOf(u'.');
    const bool roundUp = exact.at(dot + digits + 1) >= u'5';
    QString kept = exact.left(digits == 0 ? dot : dot + digits + 1);
    if (roundUp) {
        // Add one unit in the last kept place, carrying through the digits.
        qsizetype i = kept.size() - 1;
        for (; i >= 0; --i) {
            if (kept[i] == u'.') {
                continue;
            }
            if (kept[i] == u'9') {
                kept[i] = u'0';
                continue;
            }
            kept[i] = QChar(kept[i].unicode() + 1);
            break;
        }
        if (i < 0) {
            kept.prepend(u'1');
        }
    }
    const bool zero = kept.count(u'0') + kept.count(u'.') == kept.size();
    return (value < 0 && !zero) ? u'-' + kept : kept;
}

std::pair<double, int> scale(double value)
{
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return {value, unit};
}

QString unitName(int index)
{
    return enumName(static_cast<TrafficUnit>(index));
}

Json numberJson(double value)
{
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.2e18) {
        return truncateSaturating<std::int64_t>(value);
    }
    return value;
}

/// Whole values print as integers, as the core sent them.
QString numberText(double value)
{
    const Json json = numberJson(value);
    return json.is_number_integer() ? QString::number(json.get<std::int64_t>()) : doubleToQString(value);
}

} // namespace

size_t Traffic::hash() const
{
    return hashFields(qHash(up), qHash(down));
}

QString Traffic::toString() const
{
    return QStringLiteral("Traffic(up: %1, down: %2)").arg(numberText(up), numberText(down));
}

Traffic Traffic::fromJson(const Json &json)
{
    jr::object(json, "Traffic");
    Traffic traffic;
    traffic.up = jr::doubleOr(json, "up", 0);
    traffic.down = jr::doubleOr(json, "down", 0);
    return traffic;
}

Json Traffic::toJson() const
{
    Json json = Json::object();
    json["up"] = numberJson(up);
    json["down"] = numberJson(down);
    return json;
}

QString Traffic::trayTitle() const
{
    return NumExt::shortTraffic(up).show() + QStringLiteral("/s\n") + NumExt::shortTraffic(down).show()
        + QStringLiteral("/s");
}

QString TrafficShow::toString() const
{
    return QStringLiteral("TrafficShow(value: %1, unit: %2)").arg(value, unit);
}

namespace NumExt {

QString fixed(double value)
{
    QString text = toStringAsFixed(value, 1);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) {
            text.chop(1);
        }
        if (text.endsWith(u'.')) {
            text.chop(1);
        }
    }
    return text;
}

TrafficShow traffic(std::int64_t bytes)
{
    const auto [value, unit] = scale(static_cast<double>(bytes));
    return {fixed(value), unitName(unit)};
}

TrafficShow shortTraffic(double bytes)
{
    const auto [value, unit] = scale(bytes);
    return {toStringAsFixed(value, 0), u' ' + unitName(unit)};
}

} // namespace NumExt

namespace ListExt {

Traffic safeLast(const QList<Traffic> &list)
{
    return list.isEmpty() ? Traffic{} : list.last();
}

} // namespace ListExt

} // namespace tovrin
