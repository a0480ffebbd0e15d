/*
 * Builds, reads and writes points in time held as microseconds since 1970 plus a flag for UTC or
 * local. QDateTime does the calendar and time zone work but stops at milliseconds, so the
 * microseconds are split off before it and joined again after it. Values built from fields are
 * clamped to the range, while text outside it gives no value.
 */
#include "base/date_time.h"

#include "base/int_math.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <stdexcept>

namespace tovrin {

namespace {

// The sum is made in 128 bits, because milliseconds times 1000 can pass 64 bits, and is clamped
// before it is narrowed.
DateTime fromFields(bool isUtc, int year, int month, int day, int hour, int minute, int second, int ms, int us)
{
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second, ms), isUtc ? Qt::UTC : Qt::LocalTime);
    // Wide enough for both: near the earliest end the milliseconds alone
    // pass the range while the microseconds bring the sum back into it.
    const __int128 total = static_cast<__int128>(dt.toMSecsSinceEpoch()) * 1000 + us;
    constexpr std::int64_t latest = DateTime::kLatestMicroseconds;
    return DateTime(total > latest ? latest : (total < -latest ? -latest : static_cast<std::int64_t>(total)), isUtc);
}

} // namespace

DateTime DateTime::now()
{
    using namespace std::chrono;
    // The clock's count is the same in either zone; the false flag only makes the value a local
    // one.
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return DateTime(us, false);
}

DateTime DateTime::nowUtc()
{
    return now().toUtc();
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond)
{
    return fromFields(true, year, month, day, hour, minute, second, millisecond, microsecond);
}

DateTime DateTime::local(
    int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond)
{
    return fromFields(false, year, month, day, hour, minute, second, millisecond, microsecond);
}

// Accepts a date alone, which means local midnight, or a date with a time, with or without
// separators. A zone, whether Z or an offset, makes the result UTC; without one the fields are
// read as local time.
std::optional<DateTime> DateTime::tryParse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(Z|z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    const int hour = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    const int minute = match.captured(5).isEmpty() ? 0 : match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    // Padded on the right to count microseconds: .5 becomes 500000. Digits after the sixth are cut
    // off, not rounded.
    QString fraction = match.captured(7).left(6);
    while (fraction.size() < 6) {
        fraction += QLatin1Char('0');
    }
    const int fractionMicros = fraction.toInt();
    const QDate date(year, month, day);
    // Hour 24 is allowed only with zero minutes and seconds, as the end of the day:
    // 2024-02-28T24:00 becomes 2024-02-29T00:00.
    if (!date.isValid() || hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute | second) != 0)) {
        return std::nullopt;
    }
    const QString zone = match.captured(8);
    const bool isUtc = !zone.isEmpty();
    QDateTime dt(date, QTime(hour == 24 ? 0 : hour, minute, second), isUtc ? Qt::UTC : Qt::LocalTime);
    if (hour == 24) {
        // Adding a calendar day instead of 24 hours keeps the clock time when a daylight-saving
        // change falls in between.
        dt = dt.addDays(1);
    }
    if (!dt.isValid()) {
        return std::nullopt;
    }
    // In whole seconds first, with the offset: they cannot overflow, and the
    // fraction may still bring a second just outside the range back into it.
    std::int64_t seconds = floorDiv(dt.toMSecsSinceEpoch(), 1000);
    if (isUtc && zone.size() > 1) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        const int offsetMinutes = digits.left(2).toInt() * 60 + (digits.size() > 2 ? digits.mid(2, 2).toInt() : 0);
        // The offset is how far the written time is ahead of UTC, so it is taken away: 10:00+02:00
        // loses 7200 seconds and becomes 08:00 UTC.
        seconds -= std::int64_t(sign) * offsetMinutes * 60;
    }
    std::int64_t micros = fractionMicros;
    // Moves one second into the fraction without changing the sum, so that the multiplication
    // below does not overflow where the sum would fit. With -1 second and 250000 microseconds this
    // gives 0 and -750000.
    if (seconds < 0 && micros > 0) {
        ++seconds;
        micros -= 1'000'000;
    }
    // Six-digit years reach past the microseconds' range (about 292,000
    // years either side of 1970): such a year gives no value. So does the
    // lowest 64-bit value, which lies outside the range.
    std::int64_t us = 0;
    if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000}, &us) || __builtin_add_overflow(us, micros, &us)
        || us < kEarliestMicroseconds) {
        return std::nullopt;
    }
    return DateTime(us, isUtc);
}

DateTime DateTime::parse(const QString &text)
{
    if (auto value = tryParse(text)) {
        return *value;
    }
    throw std::invalid_argument("Invalid date format " + text.toStdString());
}

// The text can be read back by tryParse(). A local value carries no zone mark, so it is then taken
// in the time zone of whoever reads it.
QString DateTime::toIso8601() const
{
    // Rounding down keeps the remainder positive before 1970: -1 microsecond splits into
    // millisecond -1 and 999 microseconds, written in UTC as 1969-12-31T23:59:59.999999Z.
    const std::int64_t ms = floorDiv(micros_, 1000);
    // The remainder taken directly: ms * 1000 passes the range at its ends.
    const int us = static_cast<int>((micros_ % 1000 + 1000) % 1000);
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, utc_ ? Qt::UTC : Qt::LocalTime);
    const QDate date = dt.date();
    const QTime time = dt.time();
    const int year = date.year();
    QString text;
    if (year >= 0 && year <= 9999) {
        text = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    } else {
        // Years outside four digits get a sign and six digits, so 12024 is written +012024 and -44
        // is written -000044.
        text = (year < 0 ? QStringLiteral("-") : QStringLiteral("+"))
            + QStringLiteral("%1").arg(std::abs(year), 6, 10, QLatin1Char('0'));
    }
    text += QStringLiteral("-%1-%2T%3:%4:%5.%6")
                .arg(date.month(), 2, 10, QLatin1Char('0'))
                .arg(date.day(), 2, 10, QLatin1Char('0'))
                .arg(time.hour(), 2, 10, QLatin1Char('0'))
                .arg(time.minute(), 2, 10, QLatin1Char('0'))
                .arg(time.second(), 2, 10, QLatin1Char('0'))
                .arg(time.msec(), 3, 10, QLatin1Char('0'));
    // The last three digits appear only when needed: 123 ms gives .123, and 45 more microseconds
    // give .123045.
    if (us != 0) {
        text += QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0'));
    }
    if (utc_) {
        text += QLatin1Char('Z');
    }
    return text;
}

} // namespace tovrin
