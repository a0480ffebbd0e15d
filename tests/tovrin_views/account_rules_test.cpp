/*
 * Checks the plain functions behind the account screen with tables of inputs: days left, validity
 * text, usage warning and avatar letter. No window or service takes part. The current time is
 * passed in as milliseconds, while expiry times are in seconds. The validity test switches the
 * global localization and has to reset it.
 */
#include "l10n/app_localizations.h"
#include "tovrin/views/tovrin_account_state.h"
#include "tovrin/views/tovrin_kit.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

constexpr std::int64_t kAccountHour = 3600;

TEST(AccountRules, DaysLeftDropTheFraction)
{
    // A whole number of seconds, so the limits are exact: 24 hours ahead is 1 day, one second less
    // is 0.
    const std::int64_t now = 1'700'000'000'000;
    const struct {
        std::int64_t ahead;
        std::int64_t days;
    } cases[] = {
        {36 * kAccountHour, 1},
        {20 * kAccountHour, 0},
        {24 * kAccountHour, 1},
        {24 * kAccountHour - 1, 0},
        {30 * 24 * kAccountHour - 5, 29},
        {1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(subscriptionDaysLeft(now / 1000 + c.ahead, now), c.days) << c.ahead;
    }
    // An expiry at the far ends of the range (the service's number, as sent).
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t day = 24LL * 3600 * 1000;
    // These seconds do not fit into 64 bits as milliseconds, so the expected value is that of an
    // expiry held at the largest number.
    EXPECT_EQ(subscriptionDaysLeft(latest, now), (latest - now) / day);
    EXPECT_EQ(subscriptionDaysLeft(latest / 1000 + 1, now), (latest - now) / day);
    // Subtracting the current time from the smallest number would overflow, so the difference
    // itself is held at that minimum.
    EXPECT_EQ(subscriptionDaysLeft(std::numeric_limits<std::int64_t>::min(), now),
        std::numeric_limits<std::int64_t>::min() / day);
}

TEST(AccountRules, ValidityInBothLanguages)
{
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // 36 hours is a day and a half, so the text says 1 day. The milliseconds lost in the division
    // cannot change that.
    const std::int64_t ahead = now / 1000 + 36 * kAccountHour;
    const QString date = TovrinKit::formatDate(ahead);
    const struct {
        std::optional<std::int64_t> planId;
        std::optional<std::int64_t> expiredAt;
        QString english;
        QString chinese;
    } cases[] = {
        {1, std::nullopt, QStringLiteral("No expiry"), QStringLiteral("长期有效")},
        {1, 0, QStringLiteral("No expiry"), QStringLiteral("长期有效")},
        {1, now / 1000 - 60, QStringLiteral("Expired, please renew"), QStringLiteral("已过期，请续费")},
        {1, ahead, QStringLiteral("Expires ") + date + QStringLiteral(" · 1 days left"),
            date + QStringLiteral(" 到期 · 剩余 1 天")},
    };
    for (const auto &c : cases) {
        SubscribeInfo info;
        info.planId = c.planId;
        info.expiredAt = c.expiredAt;
        // The text comes from the localization loaded last, so each load must precede its check.
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        EXPECT_EQ(subscriptionValidityText(info, now), c.english);
        AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        EXPECT_EQ(subscriptionValidityText(info, now), c.chinese);
    }
    // Keeps Chinese from carrying over into later tests.
    AppLocalizations::resetForTests();
}

TEST(AccountRules, TheWarningStartsAbove90Percent)
{
    // Exactly 90 of 100 does not warn, 91 does. An allowance of zero never warns, even with 100
    // used.
    const struct {
        std::int64_t used;
        std::int64_t allowed;
        bool warns;
    } cases[] = {
        {90, 100, false},
        {91, 100, true},
        {95, 100, true},
        {0, 0, false},
        {100, 0, false},
        {200, 100, true},
    };
    for (const auto &c : cases) {
        SubscribeInfo info;
        info.u = c.used;
        info.transferEnable = c.allowed;
        EXPECT_EQ(usageWarns(info), c.warns) << c.used << "/" << c.allowed;
    }
}

TEST(AccountRules, TheAvatarLetter)
{
    EXPECT_EQ(avatarLetterOf(QStringLiteral("demo@tovrin.test")), QStringLiteral("D"));
    EXPECT_EQ(avatarLetterOf(QStringLiteral("Zed@x")), QStringLiteral("Z"));
    EXPECT_EQ(avatarLetterOf(QString()), QStringLiteral("?"));
    // This character takes two UTF-16 units, so cutting after the first would break it.
    EXPECT_EQ(avatarLetterOf(QStringLiteral("\U0001F600@x")), QStringLiteral("\U0001F600"));
}

} // namespace
} // namespace tovrin
