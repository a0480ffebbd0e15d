#include "base/time_text.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(GetTimeText, Table)
{
    const std::pair<std::optional<std::int64_t>, const char *> cases[] = {
        {std::nullopt, "00:00:00"},
        {0, "00:00:00"},
        {3'725'000, "01:02:05"},
        {999, "00:00:00"},
        {59'999, "00:00:59"},
        {360'000'000, "100:00:00"},
        {3'599'999'999, "999:59:59"},
        {3'600'000'000, "999:59:59"},
        {3'603'600'000, "999:59:59"},
    };
    for (const auto &[ms, want] : cases) {
        EXPECT_EQ(getTimeText(ms), want) << (ms ? *ms : -1);
    }
}

TEST(GetDateStringLast2, Table)
{
    EXPECT_EQ(getDateStringLast2(5), "05");
    EXPECT_EQ(getDateStringLast2(42), "42");
    EXPECT_EQ(getDateStringLast2(0), "00");
}

TEST(DateTimeExtension, ShowFullAndIsBeforeNow)
{
    EXPECT_EQ(DateTimeExtension::showFull(DateTime::local(2026, 1, 31, 8, 5, 9, 123)), "2026-01-31 08:05:09");
    EXPECT_TRUE(DateTimeExtension::isBeforeNow(DateTime::now().addMicroseconds(-1000)));
    EXPECT_FALSE(DateTimeExtension::isBeforeNow(DateTime::now().addMicroseconds(60'000'000)));
}
