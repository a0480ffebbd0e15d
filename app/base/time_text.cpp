/*
 * Turns durations and points in time into display text. getTimeText() splits milliseconds into
 * hours, minutes and seconds, taking the remainders from euclideanMod() and the two-digit form
 * from getDateStringLast2(). The DateTimeExtension functions show a DateTime in local time or
 * compare it with the current one.
 */
#include "base/time_text.h"

#include "base/number_cast.h"

#include <QDateTime>

#include <cmath>

namespace tovrin {

namespace {

// Modulo whose result takes the sign of the divisor's absolute value (never
// negative), as the duration arithmetic expects.
double euclideanMod(double value, double by)
{
    // std::fmod() keeps the sign of the dividend: -30 by 60 gives -30, which the next line lifts
    // to 30.
    const double r = std::fmod(value, by);
    return r < 0 ? r + std::abs(by) : r;
}

} // namespace

QString getDateStringLast2(std::int64_t n)
{
    const QString text = QStringLiteral("0") + QString::number(n);
    return text.right(2);
}

QString getTimeText(std::optional<std::int64_t> milliseconds)
{
    if (!milliseconds) {
        return QStringLiteral("00:00:00");
    }
    // 3725000 ms is 3725 s: 1 full hour, 62.08 minutes modulo 60 gives 2, and 5 seconds remain, so
    // the text is "01:02:05".
    const double s = static_cast<double>(*milliseconds) / 1000.0;
    const double hours = std::floor(s / 3600.0);
    if (hours > 999) {
        return QStringLiteral("999:59:59");
    }
    const auto minutes = truncateSaturating<std::int64_t>(std::floor(euclideanMod(s / 60.0, 60.0)));
    const auto seconds = truncateSaturating<std::int64_t>(std::floor(euclideanMod(s, 60.0)));
    return QStringLiteral("%1:%2:%3")
        .arg(QString::number(static_cast<std::int64_t>(hours)).rightJustified(2, u'0'), getDateStringLast2(minutes),
            getDateStringLast2(seconds));
}

QString DateTimeExtension::showFull(const DateTime &time)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), Qt::LocalTime);
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool DateTimeExtension::isBeforeNow(const DateTime &time)
{
    return time < DateTime::now();
}

} // namespace tovrin
