#include "tovrin/views/tovrin_map_home_state.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(MapHomeRules, TheHighlightIsTheUpperCasedCountryOnlyWhileRunning)
{
    const IpInfo tokyo{QStringLiteral("203.0.113.7"), QStringLiteral("jp")};
    EXPECT_EQ(mapHighlightCode(true, tokyo), QStringLiteral("JP"));
    EXPECT_EQ(mapHighlightCode(false, tokyo), QString());
    EXPECT_EQ(mapHighlightCode(true, std::nullopt), QString());
}

TEST(MapHomeRules, ALatencyOfNoneOrBelowOneReadsAsADash)
{
    const struct {
        std::optional<std::int64_t> delay;
        const char *text;
    } cases[] = {{std::nullopt, "-"}, {0, "-"}, {-1, "-"}, {1, "1"}, {184, "184"}};
    for (const auto &c : cases) {
        EXPECT_EQ(mapDelayText(c.delay), QString::fromLatin1(c.text)) << c.delay.value_or(-99);
    }
}

} // namespace
} // namespace tovrin
