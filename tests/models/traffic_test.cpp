/*
 * Checks how byte counts become a number with a unit, and how a pair of up and down rates is read,
 * written and shown. The long form keeps one decimal, the short form rounds to whole numbers, and
 * the tray title puts two short forms on two lines.
 */
#include "models/traffic.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(Traffic, FormatsByteCounts)
{
    struct Case {
        std::int64_t bytes;
        const char *value;
        const char *unit;
    };
    // The unit is picked before rounding, so 1048535 bytes show as 1024 KB and not 1 MB. TB is the
    // largest unit, which leaves big counts as large numbers: 2 * 1024^5 bytes are 2048 TB.
    const Case cases[] = {
        {0, "0", "B"},
        {1023, "1023", "B"},
        {1024, "1", "KB"},
        {1536, "1.5", "KB"},
        {1280, "1.3", "KB"}, // 1.25: a half rounds up
        {1048535, "1024", "KB"}, // 1023.96 KB
        {2LL * 1024 * 1024 * 1024 * 1024 * 1024, "2048", "TB"},
    };
    for (const Case &c : cases) {
        const TrafficShow show = NumExt::traffic(c.bytes);
        EXPECT_EQ(show.value, QString::fromLatin1(c.value)) << c.bytes;
        EXPECT_EQ(show.unit, QString::fromLatin1(c.unit)) << c.bytes;
    }
}

TEST(Traffic, ShortFormRoundsAndSpacesTheUnit)
{
    EXPECT_EQ(NumExt::shortTraffic(1536), (TrafficShow{QStringLiteral("2"), QStringLiteral(" KB")}));
    EXPECT_EQ(NumExt::shortTraffic(512), (TrafficShow{QStringLiteral("512"), QStringLiteral(" B")}));
    // 2.5 becomes 3, which shows that halves round up and not to the nearest even number.
    EXPECT_EQ(NumExt::shortTraffic(2560), (TrafficShow{QStringLiteral("3"), QStringLiteral(" KB")}));
}

TEST(Traffic, Fixed)
{
    EXPECT_EQ(NumExt::fixed(1.0), QStringLiteral("1"));
    EXPECT_EQ(NumExt::fixed(1.50), QStringLiteral("1.5"));
    EXPECT_EQ(NumExt::fixed(1023.96), QStringLiteral("1024"));
    EXPECT_EQ(NumExt::fixed(9.99), QStringLiteral("10"));
    EXPECT_EQ(NumExt::fixed(0.04), QStringLiteral("0"));
}

TEST(Traffic, TrayTitleHasTwoLines)
{
    EXPECT_EQ((Traffic{1536, 100}).trayTitle(), QStringLiteral("2 KB/s\n100 B/s"));
}

TEST(Traffic, JsonAndDefaults)
{
    EXPECT_EQ(Traffic::fromJson(Json::object()), (Traffic{0, 0}));
    const Traffic fractional = Traffic::fromJson(Json::parse(R"({"up": 1.5, "down": 7})"));
    EXPECT_EQ(fractional, (Traffic{1.5, 7}));
    // A whole number stays an integer in the output: 7, not 7.0.
    EXPECT_EQ(fractional.toJson().dump(), R"({"up":1.5,"down":7})");
    EXPECT_THROW(Traffic::fromJson(Json::parse(R"({"up": "1"})")), std::exception);
    EXPECT_EQ(fractional.toString(), QStringLiteral("Traffic(up: 1.5, down: 7)"));
}

TEST(Traffic, SafeLast)
{
    EXPECT_EQ(ListExt::safeLast({}), (Traffic{0, 0}));
    EXPECT_EQ(ListExt::safeLast({{1, 2}, {3, 4}}), (Traffic{3, 4}));
}

} // namespace
} // namespace tovrin
