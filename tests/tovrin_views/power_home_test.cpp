#include "l10n/app_localizations.h"
#include "tovrin/views/tovrin_home_view_state.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(PowerHomeRules, TheCaptionFollowsBothFlags)
{
    const struct {
        bool connecting;
        bool running;
        const char *english;
        const char *chinese;
    } cases[] = {
        {true, false, "Connecting", "连接中"},
        {true, true, "Disconnecting", "断开中"},
        {false, false, "Connect", "连接"},
        {false, true, "Disconnect", "断开连接"},
    };
    for (const auto &c : cases) {
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        EXPECT_EQ(powerCaption(c.connecting, c.running), QString::fromUtf8(c.english));
        AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        EXPECT_EQ(powerCaption(c.connecting, c.running), QString::fromUtf8(c.chinese));
    }
    AppLocalizations::resetForTests();
}

TEST(PowerHomeRules, TheChipTellsConnectingFirstThenTheRunTime)
{
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    EXPECT_EQ(statusChipText(true, true, 5000), QStringLiteral("Connecting"));
    EXPECT_EQ(statusChipText(false, true, 5000), QStringLiteral("Connected  00:00:05"));
    EXPECT_EQ(statusChipText(false, false, std::nullopt), QStringLiteral("Not connected"));
    AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    EXPECT_EQ(statusChipText(false, true, 5000), QStringLiteral("已连接  00:00:05"));
    AppLocalizations::resetForTests();
}

} // namespace
} // namespace tovrin
