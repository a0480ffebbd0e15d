/*
 * Checks DateTime, a signed 64-bit count of microseconds since the epoch with a flag for UTC or
 * local, along with its ISO text and its JSON form. Arithmetic and field constructors stop at the
 * ends of the range, while parsing gives no value for a text beyond them. The range is symmetric:
 * the lowest 64-bit number is held one microsecond higher, at minus the maximum. The saturating
 * helpers underneath work on plain integers and do reach that lowest number.
 */
#include "base/date_time.h"
#include "base/json.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tovrin;

TEST(DateTime, PrintsThreeOrSixFractionDigitsAndZOnlyForUtc)
{
    EXPECT_EQ(DateTime::utc(2024, 1, 1, 0, 0, 0, 1).toIso8601(), QStringLiteral("2024-01-01T00:00:00.001Z"));
    EXPECT_EQ(DateTime::utc(2024, 1, 1).toIso8601(), QStringLiteral("2024-01-01T00:00:00.000Z"));
    // The last two arguments are milliseconds and microseconds: 7 and 9 print as .007009. Six
    // digits appear only when the microsecond part is not zero.
    EXPECT_EQ(DateTime::utc(2024, 2, 29, 23, 59, 58, 7, 9).toIso8601(), QStringLiteral("2024-02-29T23:59:58.007009Z"));
    EXPECT_EQ(DateTime::local(2023, 6, 5, 4, 3, 2, 1, 500).toIso8601(), QStringLiteral("2023-06-05T04:03:02.001500"));
    // One microsecond before the epoch must borrow from the second, giving .999999 of the previous
    // day rather than a negative fraction.
    EXPECT_EQ(DateTime(-1, true).toIso8601(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

TEST(DateTime, ParsesIsoTextWithAndWithoutZone)
{
    // A text with an offset becomes UTC, so 08:00 at +08:00 is midnight; one without a zone is
    // local. Digits past the sixth are cut, not rounded: .123456789 gives 123 ms and 456 µs. Month
    // 13 is refused and does not roll into the next year.
    const struct {
        const char *text;
        std::optional<DateTime> expected;
    } cases[] = {
        {"2024-01-01T00:00:00.001Z", DateTime::utc(2024, 1, 1, 0, 0, 0, 1)},
        {"2024-01-01T08:00:00+08:00", DateTime::utc(2024, 1, 1)},
        {"2024-01-01T00:00:00.123456789Z", DateTime::utc(2024, 1, 1, 0, 0, 0, 123, 456)},
        {"2024-01-01 12:30:00", DateTime::local(2024, 1, 1, 12, 30)},
        {"2024-01-01", DateTime::local(2024, 1, 1)},
        {"20240101T123000Z", DateTime::utc(2024, 1, 1, 12, 30)},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DateTime::tryParse(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    // parse throws where tryParse returns nullopt.
    EXPECT_THROW((void)DateTime::parse(QStringLiteral("nope")), std::invalid_argument);
}

TEST(DateTime, YearsWhoseMicrosecondsLeaveTheRangeGiveNoValue)
{
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    // The offset has to be applied before the range is judged. 04:00:54.775807 at -00:01 is one
    // minute later in UTC and falls outside, while 04:01:54.775807 at +00:01 lands exactly on the
    // last microsecond and is accepted.
    const struct {
        const char *text;
        std::optional<DateTime> expected;
    } cases[] = {
        // A stored profile's update date and a connection's start, as fuzzing found them.
        {"7062560501", std::nullopt},
        {"+706256-05-01T00:00:00Z", std::nullopt},
        {"-706256-05-01T00:00:00Z", std::nullopt},
        {"+999999-12-31T23:59:59.999999Z", std::nullopt},
        {"-999999-01-01", std::nullopt},
        // The last microsecond there is, and one past it.
        {"+294247-01-10T04:00:54.775807Z", DateTime(latest, true)},
        {"+294247-01-10T04:00:54.775808Z", std::nullopt},
        {"+294247-01-10T04:00:54.775807-00:01", std::nullopt},
        {"+294247-01-10T04:01:54.775807+00:01", DateTime(latest, true)},
        // The first microsecond there is, the same distance before the epoch;
        // the lowest 64-bit value lies one further out, outside the range.
        {"-290309-12-21T19:59:05.224193Z", DateTime(-latest, true)},
        {"-290309-12-21T19:59:05.224192Z", std::nullopt},
        {"-290309-12-21T19:59:05.224191Z", std::nullopt},
        {"-290309-12-21T19:59:05.224193+00:01", std::nullopt},
        {"-290309-12-21T19:58:05.224193-00:01", DateTime(-latest, true)},
        // Far but inside the range, on either side of the epoch.
        {"+200000-01-01T00:00:00Z", DateTime::utc(200000, 1, 1)},
        {"-2024-03-01T00:00:00Z", DateTime::utc(-2024, 3, 1)},
        {"-290000-01-01T00:00:00Z", DateTime::utc(-290000, 1, 1)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DateTime::tryParse(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    // A count that had wrapped around would turn positive here, and the comparison above could
    // miss it if both sides wrapped alike.
    EXPECT_LT(DateTime::utc(-290000, 1, 1).microsecondsSinceEpoch(), 0);
}

TEST(DateTime, AddingHoldsAtTheEndsOfTheRange)
{
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
    // This lies 775,807 µs below the maximum, less than a second, so adding a day must overflow.
    const DateTime far(9'223'372'036'854'000'000, true);
    EXPECT_EQ(far.addMicroseconds(86'400'000'000), DateTime(latest, true));
    // Five microseconds above the bottom, going back a day stops at the earliest instant.
    EXPECT_EQ(DateTime(earliest + 5, false).addMicroseconds(-86'400'000'000), DateTime(earliest, false));
    // Moving away from the end stays exact, since only results outside the range are held.
    EXPECT_EQ(far.addMicroseconds(-1'000'000), DateTime(9'223'372'036'853'000'000, true));
    EXPECT_EQ(saturatingAdd(9'223'372'036'854'000'000, 86'400'000'000), latest);
    EXPECT_EQ(saturatingAdd(earliest, -1), earliest);
    // Opposite extremes do not overflow: the lowest value is one further from zero than the
    // highest, so the sum is -1.
    EXPECT_EQ(saturatingAdd(latest, earliest), -1);
}

TEST(DateTime, BothEndsOfTheRangeCountPrintAndReadBack)
{
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // Milliseconds round down, not toward zero: -1001 µs is -2 ms and -1 µs is -1 ms, while 999 µs
    // is 0. Near the bottom, lowest + 808 is a whole number of milliseconds and prints three
    // digits; lowest + 2 is not and prints six.
    const struct {
        std::int64_t stored;
        std::int64_t micros;
        std::int64_t millis;
        const char *text;
    } cases[] = {
        {latest, latest, 9'223'372'036'854'775, "+294247-01-10T04:00:54.775807Z"},
        {latest - 807, latest - 807, 9'223'372'036'854'775, "+294247-01-10T04:00:54.775Z"},
        // The lowest 64-bit value is held at the earliest instant.
        {lowest, -latest, -9'223'372'036'854'776, "-290309-12-21T19:59:05.224193Z"},
        {-latest, -latest, -9'223'372'036'854'776, "-290309-12-21T19:59:05.224193Z"},
        {lowest + 2, lowest + 2, -9'223'372'036'854'776, "-290309-12-21T19:59:05.224194Z"},
        {lowest + 808, lowest + 808, -9'223'372'036'854'775, "-290309-12-21T19:59:05.225Z"},
        {-1'001, -1'001, -2, "1969-12-31T23:59:59.998999Z"},
        {-1'000, -1'000, -1, "1969-12-31T23:59:59.999Z"},
        {-1, -1, -1, "1969-12-31T23:59:59.999999Z"},
        {0, 0, 0, "1970-01-01T00:00:00.000Z"},
        {999, 999, 0, "1970-01-01T00:00:00.000999Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const DateTime value(c.stored, true);
        EXPECT_EQ(value.microsecondsSinceEpoch(), c.micros);
        EXPECT_EQ(value.millisecondsSinceEpoch(), c.millis);
        EXPECT_EQ(value.toIso8601(), QString::fromLatin1(c.text));
        // Even the two ends must survive printing and reading, including years with a sign and six
        // digits.
        EXPECT_EQ(DateTime::tryParse(value.toIso8601()), value);
        // Local values print in the machine's zone; they count the same.
        const DateTime local(c.stored, false);
        EXPECT_EQ(local.millisecondsSinceEpoch(), c.millis);
        // The text depends on the machine's time zone, so it is only required to exist.
        EXPECT_FALSE(local.toIso8601().isEmpty());
    }
}

TEST(DateTime, ProductsAndSumsHoldAtTheEndsOfTheRange)
{
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // 9,223,372,036,854,775 ms still fits after multiplying by 1000; one more would pass the
    // maximum by 193 µs and is held there. Field values behave alike: a microsecond field of 808
    // gives the latest instant, where the same moment written as text gives no value.
    const struct {
        const char *what;
        DateTime value;
        std::int64_t micros;
    } cases[] = {
        {"latest milliseconds", DateTime::fromMillisecondsSinceEpoch(latest, true), latest},
        {"lowest milliseconds", DateTime::fromMillisecondsSinceEpoch(lowest, true), -latest},
        {"last whole millisecond", DateTime::fromMillisecondsSinceEpoch(9'223'372'036'854'775, true),
            9'223'372'036'854'775'000},
        {"one millisecond past it", DateTime::fromMillisecondsSinceEpoch(9'223'372'036'854'776, true), latest},
        {"first whole millisecond", DateTime::fromMillisecondsSinceEpoch(-9'223'372'036'854'775, true),
            -9'223'372'036'854'775'000},
        {"one millisecond before it", DateTime::fromMillisecondsSinceEpoch(-9'223'372'036'854'776, true), -latest},
        {"year 300000", DateTime::utc(300000), latest},
        {"year -300000", DateTime::utc(-300000), -latest},
        {"last field values", DateTime::utc(294247, 1, 10, 4, 0, 54, 775, 807), latest},
        {"first field values", DateTime::utc(-290309, 12, 21, 19, 59, 5, 224, 193), -latest},
        {"a microsecond field past the end", DateTime::utc(294247, 1, 10, 4, 0, 54, 775, 808), latest},
        {"a microsecond field before the start", DateTime::utc(-290309, 12, 21, 19, 59, 5, 224, 192), -latest},
        {"earliest minus one", DateTime(-latest, true).addMicroseconds(-1), -latest},
        {"earliest minus the most", DateTime(-latest, true).addMicroseconds(lowest), -latest},
        {"latest plus the most", DateTime(latest, true).addMicroseconds(latest), latest},
        {"latest minus the most", DateTime(latest, true).addMicroseconds(lowest), -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.microsecondsSinceEpoch(), c.micros) << c.what;
    }
    // Negating the lowest number would give 2^63, one more than the type can hold, so it shares
    // its result with -latest.
    EXPECT_EQ(saturatingNegate(lowest), latest);
    EXPECT_EQ(saturatingNegate(-latest), latest);
    EXPECT_EQ(saturatingNegate(latest), -latest);
    EXPECT_EQ(saturatingMultiply(lowest, -1), latest);
    // The integer helper stops at the true 64-bit minimum; the step up to -latest belongs to
    // DateTime.
    EXPECT_EQ(saturatingMultiply(latest, -2), lowest);
    EXPECT_EQ(saturatingMultiply(-4, 1000), -4000);
}

TEST(DateTime, RoundTripsThroughTextKeepingZoneAndMicroseconds)
{
    // The values cover a full fraction, a lone microsecond that must keep its leading zeros
    // (.000001), and a local time with no fraction.
    for (const DateTime value : {DateTime::utc(2030, 12, 31, 23, 59, 59, 999, 999),
             DateTime::local(2001, 9, 9, 1, 46, 40, 0, 1), DateTime::local(1999, 1, 1)}) {
        EXPECT_EQ(DateTime::parse(value.toIso8601()), value) << value.toIso8601().toStdString();
    }
}

TEST(JsonAdapters, CarryQtTextBytesListsAndTimes)
{
    Json j;
    j["text"] = QStringLiteral("中文 ✓");
    j["bytes"] = QByteArray("raw");
    j["list"] = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    j["time"] = DateTime::utc(2024, 1, 1, 0, 0, 0, 0, 5);
    j["none"] = std::optional<QString>();
    // This is 2^53 + 1, which a double cannot represent, so getting it back unchanged shows that
    // it never passed through one.
    j["int"] = std::int64_t{9007199254740993};
    j["float"] = 2.0;
    // The exact text also fixes the key order as inserted, null for an empty optional, and "2.0"
    // rather than "2", without which the value would read back as an integer.
    EXPECT_EQ(j.dump(),
        R"({"text":"中文 ✓","bytes":"raw","list":["a","b"],"time":"2024-01-01T00:00:00.000005Z","none":null,"int":9007199254740993,"float":2.0})");
    const Json back = parseJson(QString::fromStdString(j.dump()));
    EXPECT_EQ(back["text"].get<QString>(), QStringLiteral("中文 ✓"));
    EXPECT_EQ(back["bytes"].get<QByteArray>(), QByteArray("raw"));
    EXPECT_EQ(back["list"].get<QStringList>(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(back["time"].get<DateTime>(), DateTime::utc(2024, 1, 1, 0, 0, 0, 0, 5));
    EXPECT_EQ(back["none"].get<std::optional<QString>>(), std::nullopt);
    EXPECT_TRUE(back["int"].is_number_integer());
    EXPECT_EQ(back["int"].get<std::int64_t>(), 9007199254740993);
    EXPECT_TRUE(back["float"].is_number_float());
    // Reading a value as the wrong kind throws; a number is not turned into text, nor a text into
    // a list of one.
    EXPECT_THROW((void)back["int"].get<QString>(), Json::type_error);
    EXPECT_THROW((void)back["text"].get<QStringList>(), Json::type_error);
}
