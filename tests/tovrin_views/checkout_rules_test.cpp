/*
 * Checks the checkout's arithmetic and wording through tables of cases, each a set of inputs
 * beside the exact result expected. Small builders make a period, coupon or payment method with
 * only the fields the rules read, and the tests pass these to free functions. Amounts are whole
 * minor units throughout, so 1500 is shown as 15.00. The tests that compare text load a language
 * first and reset it at the end, because the loaded language is shared state.
 */
#include "l10n/app_localizations.h"
#include "tovrin/views/tovrin_checkout_state.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The label stays empty because the cases built from this tell periods apart by their key.
PlanPeriod checkoutEntry(const char *key, std::int64_t price)
{
    return PlanPeriod{QString(), QString::fromLatin1(key), price};
}

// Type 1 takes the value as an amount in minor units, type 2 as a percentage: on a price of 1500,
// (1, 500) takes off 500 and (2, 15) takes off 225.
CouponInfo checkoutCoupon(std::int64_t type, std::int64_t value)
{
    CouponInfo coupon;
    coupon.name = QStringLiteral("Test");
    coupon.code = QStringLiteral("TEST");
    coupon.type = type;
    coupon.value = value;
    return coupon;
}

// Either fee part may be absent on its own, and an absent part adds nothing to the fee.
PaymentMethod checkoutMethod(std::optional<std::int64_t> percent, std::optional<std::int64_t> fixed)
{
    PaymentMethod method;
    method.id = 1;
    method.name = QStringLiteral("Card");
    method.handlingFeePercent = percent;
    method.handlingFeeFixed = fixed;
    return method;
}

TEST(CheckoutRules, AmountsAreExactInMinorUnits)
{
    const struct {
        const char *what;
        std::optional<std::int64_t> price;
        std::optional<CouponInfo> coupon;
        std::optional<PaymentMethod> method;
        // In order: price, discount, fee, total. The percentage fee is taken after the discount:
        // 1500 less 225 is 1275, 1 % of that is 12.75 and rounds to 13, so the total is 1288. A
        // discount stops at the price, so 2000 off 1500 leaves 0 and only the fixed fee of 100 is
        // due.
        CheckoutAmounts amounts;
    } cases[] = {
        {"15 % of 999 is 149.85, rounded", 999, checkoutCoupon(2, 15), std::nullopt, {999, 150, 0, 849}},
        {"3 % + 1.00 on 10.00", 1000, std::nullopt, checkoutMethod(3, 100), {1000, 0, 130, 1130}},
        {"a fixed coupon above the price leaves the fixed fee alone", 1500, checkoutCoupon(1, 2000),
            checkoutMethod(1, 100), {1500, 1500, 100, 100}},
        {"15 % off, 1 % fee on the rest", 1500, checkoutCoupon(2, 15), checkoutMethod(1, std::nullopt),
            {1500, 225, 13, 1288}},
        {"5.00 off, 1 % fee on the rest", 1500, checkoutCoupon(1, 500), checkoutMethod(1, std::nullopt),
            {1500, 500, 10, 1010}},
        {"no fee fields", 1500, std::nullopt, checkoutMethod(std::nullopt, std::nullopt), {1500, 0, 0, 1500}},
        {"no period costs nothing", std::nullopt, checkoutCoupon(1, 500), checkoutMethod(3, 100), {0, 0, 100, 100}},
        {"beyond 32 bits", 300000000000, checkoutCoupon(2, 15), checkoutMethod(std::nullopt, 100),
            {300000000000, 45000000000, 100, 255000000100}},
    };
    for (const auto &c : cases) {
        // Without a period the price counts as 0, so the coupon has nothing to reduce and the
        // percentage yields 0, yet the fixed fee of 100 still stands.
        const std::optional<PlanPeriod> period
            = c.price ? std::optional<PlanPeriod>(checkoutEntry("month_price", *c.price)) : std::nullopt;
        EXPECT_EQ(checkoutAmounts(period, c.coupon, c.method), c.amounts) << c.what;
    }
}

TEST(CheckoutRules, BestValueIsTheLowestPricePerMonth)
{
    const struct {
        const char *what;
        QList<PlanPeriod> periods;
        // A position in the list, not a month count; empty when no entry qualifies. The monthly
        // entry never wins, even when cheapest: 100 a month loses to 900 a quarter, which is 300 a
        // month. For the longest periods, 71000 over 36 months is about 1972 and beats 50000 over
        // 24, about 2083.
        std::optional<qsizetype> best;
    } cases[] = {
        {"yearly at 900 a month beats quarterly at 1000",
            {checkoutEntry("month_price", 1500), checkoutEntry("quarter_price", 3000),
                checkoutEntry("year_price", 10800)},
            2},
        {"a tie goes to the earlier entry",
            {checkoutEntry("half_year_price", 5400), checkoutEntry("year_price", 10800)}, 0},
        {"a single candidate", {checkoutEntry("month_price", 100), checkoutEntry("quarter_price", 900)}, 1},
        {"monthly, one-time and reset are no candidates",
            {checkoutEntry("month_price", 1), checkoutEntry("onetime_price", 2), checkoutEntry("reset_price", 1)},
            std::nullopt},
        {"nothing at all", {}, std::nullopt},
        {"three years by the month", {checkoutEntry("two_year_price", 50000), checkoutEntry("three_year_price", 71000)},
            1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bestValueOf(c.periods), c.best) << c.what;
    }
}

TEST(CheckoutRules, TheResetIsOfferedOnceAndOnlyForTheHeldPlan)
{
    // The added entry's label is translated text, so the language must be set before the
    // comparison with "Traffic reset".
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    PlanItem plan;
    plan.id = 1;
    plan.monthPrice = 1500;
    plan.resetPrice = 500;
    SubscribeInfo holding;
    holding.planId = 1;
    SubscribeInfo other;
    other.planId = 2;
    // Holds just the monthly entry: the reset price is not part of a plan's ordinary periods,
    // which is why the list below grows from one to two.
    const QList<PlanPeriod> periods = plan.availablePeriods();

    const QList<PlanPeriod> offered = withResetEntry(periods, plan, holding);
    // Stops the test here on a wrong size, so that last() is not called on an empty list.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.last(), (PlanPeriod{QStringLiteral("Traffic reset"), QStringLiteral("reset_price"), 500}));
    EXPECT_EQ(withResetEntry(offered, plan, holding), offered) << "appended once";
    // Holding another plan, or none, gives the list back unchanged.
    EXPECT_EQ(withResetEntry(periods, plan, other), periods);
    EXPECT_EQ(withResetEntry(periods, plan, std::nullopt), periods);
    PlanItem noReset = plan;
    // A held plan without a reset price gets no entry either.
    noReset.resetPrice.reset();
    EXPECT_EQ(withResetEntry(periods, noReset, holding), periods);
    AppLocalizations::resetForTests();
}

TEST(CheckoutRules, TheFeeLineAndTheCouponLineInBothLanguages)
{
    CouponInfo coupon = checkoutCoupon(2, 15);
    // The name carries its own "15%", so the percentage in the expected line comes from the name,
    // while the amount is the 225 passed in, shown as 2.25.
    coupon.name = QStringLiteral("Welcome 15%");
    const struct {
        std::optional<std::int64_t> percent;
        std::optional<std::int64_t> fixed;
        const char *english;
        const char *chinese;
    } fees[] = {
        {1, std::nullopt, "Fee 1%", "手续费 1%"},
        {std::nullopt, 100, "Fee ¥1.00", "手续费 ¥1.00"},
        {3, 100, "Fee 3% + ¥1.00", "手续费 3% + ¥1.00"},
        {0, 0, "", ""},
        {std::nullopt, std::nullopt, "", ""},
    };
    // A fee of zero and an absent fee both give an empty text, not "Fee 0%". Each case runs in
    // both languages, so the language is loaded again before each call.
    for (const auto &c : fees) {
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        EXPECT_EQ(paymentMethodFeeText(checkoutMethod(c.percent, c.fixed)), QString::fromUtf8(c.english));
        AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        EXPECT_EQ(paymentMethodFeeText(checkoutMethod(c.percent, c.fixed)), QString::fromUtf8(c.chinese));
    }
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    EXPECT_EQ(couponAppliedText(coupon, 225), QStringLiteral("Applied \"Welcome 15%\", ¥2.25 off"));
    AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    EXPECT_EQ(couponAppliedText(coupon, 225), QString::fromUtf8("已使用「Welcome 15%」，立减 ¥2.25"));
    AppLocalizations::resetForTests();
}

TEST(CheckoutRules, MonthCounts)
{
    const struct {
        const char *key;
        // Empty for keys that span no fixed number of months, and for an unknown key such as
        // "weekly". Having a count does not make an entry a best value candidate: "month_price"
        // counts 1 and is still passed over there.
        std::optional<int> months;
    } cases[] = {
        {"month_price", 1},
        {"quarter_price", 3},
        {"half_year_price", 6},
        {"year_price", 12},
        {"two_year_price", 24},
        {"three_year_price", 36},
        {"onetime_price", std::nullopt},
        {"reset_price", std::nullopt},
        {"weekly", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(periodMonthsOf(QString::fromLatin1(c.key)), c.months) << c.key;
    }
}

} // namespace
} // namespace tovrin
