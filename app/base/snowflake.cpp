/*
 * Makes time-ordered 64-bit ids and random text identifiers. id() takes a millisecond reading from
 * nowMs(), compares it with the one kept from the last call and packs it with the worker id and a
 * sequence number; buildId() falls back on it. The mutex guards that kept state, while uuidV4()
 * and uniqueId() work without it.
 */
#include "base/snowflake.h"

#include "base/argument_error.h"
#include "base/int_math.h"

#include <QRandomGenerator>

#include <chrono>

namespace tovrin {

namespace {

std::int64_t systemMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// An empty std::function would throw when called, so a missing clock becomes the system clock.
Snowflake::Snowflake(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(systemMicros))
{
}

Snowflake &Snowflake::instance()
{
    static Snowflake generator;
    return generator;
}

std::int64_t Snowflake::nowMs() const
{
    return floorDiv(clock_(), 1000);
}

std::int64_t Snowflake::id()
{
    // Stays held through the spin below, so other callers wait until the next millisecond has
    // begun.
    const std::lock_guard lock(mutex_);
    std::int64_t timestamp = nowMs();
    if (timestamp < lastTimestamp_) {
        throw ArgumentError(QStringLiteral("Clock moved backwards. Refusing to generate id for %1 milliseconds")
                                .arg(lastTimestamp_ - timestamp));
    }
    std::int64_t sequence = 0;
    if (timestamp == lastTimestamp_) {
        // The mask keeps 12 bits: after 4095 the sequence wraps to 0, which marks the millisecond
        // as used up.
        sequence = (sequence_ + 1) & 0xFFF;
        if (sequence == 0) {
            // 4096 ids in this millisecond: spin (no sleep) into the next one.
            while (timestamp <= lastTimestamp_) {
                timestamp = nowMs();
            }
        }
    }
    sequence_ = sequence;
    lastTimestamp_ = timestamp;
    // One millisecond after epochMs, with sequence 0, this gives (1 << 22) | (1 << 12) | 0 =
    // 4198400.
    return ((timestamp - epochMs) << 22) | (workerId << 12) | sequence;
}

std::int64_t Snowflake::buildId(std::optional<std::int64_t> given)
{
    return given ? *given : id();
}

QString uuidV4()
{
    QRandomGenerator *random = QRandomGenerator::global();
    unsigned char bytes[16];
    for (unsigned char &byte : bytes) {
        byte = static_cast<unsigned char>(random->bounded(256));
    }
    // The version nibble becomes 4 and the next line sets the variant bits to 10, so bytes of 0xFF
    // turn into 0x4F and 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.append(u'-');
        }
        out.append(QLatin1Char(hex[bytes[i] >> 4]));
        out.append(QLatin1Char(hex[bytes[i] & 0x0F]));
    }
    return out;
}

QString uniqueId()
{
    QString out = QString::number(systemMicros());
    QRandomGenerator *random = QRandomGenerator::global();
    for (int i = 0; i < 8; ++i) {
        out.append(QChar(u'a' + static_cast<char16_t>(random->bounded(26))));
    }
    return out;
}

} // namespace tovrin
