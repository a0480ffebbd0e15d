/*
 * Checks how four subscription counters are read from a semicolon-separated header and from JSON,
 * and how they are written back as JSON and text. The header reader tolerates damage: a pair it
 * can't use leaves its counter as it was, starting from zero. The JSON reader throws when a number
 * is given as a string. A short check of DisabledRule's text, equality and hash follows.
 */
#include "models/disabled_rule.h"
#include "models/subscription_info.h"

#include "base/json_read.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(SubscriptionInfo, ReadsTheUserInfoHeader)
{
    struct Case {
        std::optional<QString> header;
        SubscriptionInfo expected;
    };
    // A later duplicate wins only if it parses: total=1;total=2 gives 2, but total=2;total=junk
    // keeps 2. Fractions drop toward zero, so -2.7 becomes -2, and a number beyond 64 bits clamps
    // to the maximum.
    const Case cases[] = {
        {QStringLiteral("upload=1024; download=2048; total=4096; expire=3"), {1024, 2048, 4096, 3}},
        {QStringLiteral("Upload = 5"), {5, 0, 0, 0}},
        {QStringLiteral("download=1.9e3"), {0, 1900, 0, 0}},
        {QStringLiteral("download=-2.7"), {0, -2, 0, 0}},
        {QStringLiteral("download=abc; upload=Infinity; total=NaN"), {}},
        {QStringLiteral("total=1;total=2"), {0, 0, 2, 0}},
        {QStringLiteral("total=2;total=junk"), {0, 0, 2, 0}},
        {QStringLiteral("expire=0x10; upload=+7"), {7, 0, 0, 16}},
        {QStringLiteral("no equals sign; upload"), {}},
        {QStringLiteral("other=9; total=a=b"), {}},
        {QStringLiteral("total=99999999999999999999"), {0, 0, std::numeric_limits<std::int64_t>::max(), 0}},
        {std::nullopt, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.expected)
            << c.header.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(SubscriptionInfo, JsonTruncatesAndDefaults)
{
    EXPECT_EQ(SubscriptionInfo::fromJson(Json::parse(R"({"upload": 1.9, "download": null, "total": 5})")),
        (SubscriptionInfo{1, 0, 5, 0}));
    // A quoted number is rejected here, although null and absent counters read as 0.
    EXPECT_THROW(SubscriptionInfo::fromJson(Json::parse(R"({"upload": "1"})")), JsonTypeError);
    const SubscriptionInfo info{1, 2, 3, 4};
    EXPECT_EQ(info.toJson().dump(), R"({"upload":1,"download":2,"total":3,"expire":4})");
    EXPECT_EQ(SubscriptionInfo::fromJson(info.toJson()), info);
    EXPECT_EQ(info.toString(), QStringLiteral("SubscriptionInfo(upload: 1, download: 2, total: 3, expire: 4)"));
}

TEST(DisabledRule, TextAndEquality)
{
    EXPECT_EQ((DisabledRule{1, 2}).toString(), QStringLiteral("DisabledRule(profileId: 1, ruleId: 2)"));
    EXPECT_NE((DisabledRule{1, 2}), (DisabledRule{2, 1}));
    EXPECT_EQ((DisabledRule{1, 2}).hash(), (DisabledRule{1, 2}).hash());
}

} // namespace
} // namespace tovrin
