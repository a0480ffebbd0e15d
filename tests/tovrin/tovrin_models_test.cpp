/*
 * Checks how loosely typed JSON from the service becomes typed records, and what those records
 * compute. Small literals go through json() into a reader or a fromJson function, and the result
 * is compared with a value worked out by hand. Integer fields are lenient and fall back to a
 * default, while a text field holding another type makes the whole answer throw JsonTypeError.
 * Derived amounts are kept within range instead of overflowing. The label tests at the end depend
 * on the locale loaded for the whole process, so their fixture resets it after each test.
 */
#include "tovrin/tovrin_models.h"

#include "l10n/app_localizations.h"
#include "tovrin/tovrin_tr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

// The two ends of the range, to which numbers too large or too small are expected to be clamped.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

Json json(const char *text)
{
    return Json::parse(text);
}

// --- value readers ---

struct IntCase {
    const char *name;
    Json value;
    std::int64_t asInt; // with fallback -7
    // Among values that serviceInt can read, this differs only for booleans: they count as 1 and 0
    // there but are no number here.
    std::optional<std::int64_t> asIntOrNull;
};

// Numbers out of range are clamped, but text out of range is refused: 2^63 as a double gives kMax,
// while the same digits as text give the fallback. Text must consist of an optional sign and ASCII
// digits, with no blanks around them. Doubles lose their fraction toward zero, so -2.9 gives -2
// and not -3. The 2^63 row guards the edge: kMax turned into a double rounds up to 2^63, so
// testing only for "greater" would let it through to an undefined conversion.
TEST(ServiceValueReaders, IntegersFromEveryKindOfValue)
{
    const IntCase cases[] = {
        {"integer", 42, 42, 42},
        {"negative integer", -5, -5, -5},
        {"double truncated toward zero", 2.9, 2, 2},
        {"negative double truncated toward zero", -2.9, -2, -2},
        {"double 1.0", 1.0, 1, 1},
        {"unsigned above INT64_MAX saturates", Json(std::uint64_t(18446744073709551615ULL)), kMax, kMax},
        {"huge double saturates", 1e300, kMax, kMax},
        {"huge negative double saturates", -1e300, kMin, kMin},
        {"2^63 saturates", 9223372036854775808.0, kMax, kMax},
        {"-2^63 fits", -9223372036854775808.0, kMin, kMin},
        {"infinity saturates", std::numeric_limits<double>::infinity(), kMax, kMax},
        {"minus infinity saturates", -std::numeric_limits<double>::infinity(), kMin, kMin},
        {"NaN is no number", std::numeric_limits<double>::quiet_NaN(), -7, std::nullopt},
        {"text digits", "12", 12, 12},
        {"text with plus", "+12", 12, 12},
        {"text with minus", "-12", -12, -12},
        {"text INT64_MAX", "9223372036854775807", kMax, kMax},
        {"text INT64_MIN", "-9223372036854775808", kMin, kMin},
        {"text beyond 64 bits", "9223372036854775808", -7, std::nullopt},
        {"text with blanks", " 12", -7, std::nullopt},
        {"text with decimal point", "1.0", -7, std::nullopt},
        {"hex text", "0x1F", -7, std::nullopt},
        {"sign only", "-", -7, std::nullopt},
        {"empty text", "", -7, std::nullopt},
        {"letters", "abc", -7, std::nullopt},
        {"non-ASCII digits", "\xd9\xa1", -7, std::nullopt},
        {"true", true, 1, std::nullopt},
        {"false", false, 0, std::nullopt},
        {"null", nullptr, -7, std::nullopt},
        {"list", Json::array({1}), -7, std::nullopt},
        {"object", Json::object(), -7, std::nullopt},
    };
    for (const IntCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback -7 is not the proper reading of any row, so a result of -7 can only mean
        // that the value was refused.
        EXPECT_EQ(serviceInt(&c.value, -7), c.asInt);
        EXPECT_EQ(serviceIntOrNull(&c.value), c.asIntOrNull);
    }
    // A null pointer stands for a key that is not there. It gives the caller's fallback, or 0 when
    // none is passed.
    EXPECT_EQ(serviceInt(nullptr), 0);
    EXPECT_EQ(serviceInt(nullptr, 1), 1);
    EXPECT_EQ(serviceIntOrNull(nullptr), std::nullopt);
}

TEST(ServiceValueReaders, StringLists)
{
    // A lone text counts as a list of one, unless it is blank. In a real list each text is trimmed
    // and empty ones are dropped, while other elements are kept in their compact JSON form, null
    // included. A number or an object gives an empty list and no error.
    const struct {
        const char *name;
        Json value;
        QStringList expected;
    } cases[] = {
        {"single text", "https://a.example", {"https://a.example"}},
        {"single blank text", "  ", {}},
        {"list trimmed, empties dropped, order kept", json(R"([" b ", "", "a", "  "])"), {"b", "a"}},
        {"elements in their text form", json(R"([1, 2.5, true, null, [1], {"a": 1}])"),
            {"1", "2.5", "true", "null", "[1]", "{\"a\":1}"}},
        {"number", 3, {}},
        {"object", Json::object(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serviceStringList(&c.value), c.expected);
    }
    EXPECT_TRUE(serviceStringList(nullptr).isEmpty());
}

TEST(ServiceValueReaders, MoneyRoundsHalvesAwayFromZero)
{
    // Both signs are checked because adding 0.5 and rounding down would turn -2.5 into -2.
    EXPECT_EQ(roundMoney(2.5), 3);
    EXPECT_EQ(roundMoney(-2.5), -3);
    EXPECT_EQ(roundMoney(9.99), 10);
    // NaN and huge values have no defined conversion to an integer, so they need handling of their
    // own: 0 for NaN and the nearest limit for the others.
    EXPECT_EQ(roundMoney(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(roundMoney(1e300), kMax);
    EXPECT_EQ(roundMoney(-1e300), kMin);
}

// --- text fields fail the whole answer ---

TEST(ServiceRecords, TextKeysHoldingOtherValuesFailTheAnswer)
{
    // Text fields are checked even when the record does not keep them, such as uuid, so an answer
    // of the wrong shape is refused as a whole. Failures also come up from nested records: an
    // order fails when its plan is an object with a numeric name, and an invitation fails when one
    // entry of its code list is not an object.
    const struct {
        const char *name;
        std::function<void()> read;
    } cases[] = {
        {"kept text", [] { (void)UserInfo::fromJson(json(R"({"email": 5})")); }},
        {"text read and not kept", [] { (void)UserInfo::fromJson(json(R"({"email": "a@b", "uuid": []})")); }},
        {"subscription e-mail read and not kept",
            [] { (void)SubscribeInfo::fromJson(json(R"({"email": false})"), {}); }},
        {"guest logo", [] { (void)GuestConfig::fromJson(json(R"({"logo": {}})")); }},
        {"notice image", [] { (void)NoticeItem::fromJson(json(R"({"img_url": 1})")); }},
        {"plan content", [] { (void)PlanItem::fromJson(json(R"({"content": ["x"]})")); }},
        {"payment icon", [] { (void)PaymentMethod::fromJson(json(R"({"icon": 1})")); }},
        {"auth data", [] { (void)AuthData::fromJson(json(R"({"auth_data": 1})")); }},
        {"unreadable nested plan", [] { (void)OrderItem::fromJson(json(R"({"plan": {"name": 1}})")); }},
        {"unreadable subscription plan", [] { (void)SubscribeInfo::fromJson(json(R"({"plan": {"name": 1}})"), {}); }},
        {"invite code that is not an object",
            [] { (void)InviteData::fromJson(json(R"({"codes": [{"code": "A"}, 3]})")); }},
        {"answer that is not an object", [] { (void)UserInfo::fromJson(json("[]")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.read(), JsonTypeError);
    }
}

TEST(ServiceRecords, NullAndMissingTextsTakeTheirDefaults)
{
    // Null is treated like a missing key and not like a wrong type, so it does not throw. The
    // creation time arrives as text and still reads as 17.
    const UserInfo user = UserInfo::fromJson(json(R"({"email": null, "uuid": null, "created_at": "17"})"));
    EXPECT_EQ(user.email, QString());
    EXPECT_EQ(user.createdAt, 17);
    const PlanItem plan = PlanItem::fromJson(json(R"({"content": null})"));
    EXPECT_EQ(plan.content, std::nullopt);
    // A nested plan that is not an object is no plan, not a failure.
    EXPECT_EQ(OrderItem::fromJson(json(R"({"plan": [1]})")).plan, std::nullopt);
}

// What the user pays is the total with the fee the service set at checkout;
// before a checkout (null) it is the total alone.
TEST(OrderItemTest, PayAmountAddsTheHandlingAmount)
{
    // A missing fee and a null fee both add nothing. Amounts may come as text, so "1500" and "100"
    // give 1600. In the last row the sum would pass the 64-bit limit and stays at the maximum.
    const struct {
        const char *body;
        std::int64_t pay;
    } cases[] = {
        {R"({"total_amount": 1275, "handling_amount": 13})", 1288},
        {R"({"total_amount": 1275, "handling_amount": null})", 1275},
        {R"({"total_amount": 1275})", 1275},
        {R"({"total_amount": "1500", "handling_amount": "100"})", 1600},
        {R"({"total_amount": 9223372036854775807, "handling_amount": 1})", 9223372036854775807},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OrderItem::fromJson(json(c.body)).payAmount(), c.pay) << c.body;
    }
}

// --- sign-in record ---

TEST(AuthDataTest, AdministratorFlag)
{
    // The flag is set when the value reads as exactly 1, whether it comes as text, number or
    // boolean. "yes" cannot be read and 2 is another number, so neither grants it.
    const struct {
        const char *value;
        bool admin;
    } cases[] = {
        {R"({"is_admin": "1"})", true},
        {R"({"is_admin": 1})", true},
        {R"({"is_admin": true})", true},
        {R"({"is_admin": 1.0})", true},
        {R"({"is_admin": "yes"})", false},
        {R"({"is_admin": 2})", false},
        {R"({})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AuthData::fromJson(json(c.value)).isAdmin, c.admin);
    }
}

TEST(AuthDataTest, RoundTripAndMaskedText)
{
    const AuthData record{"sub-token", true, "Bearer secret"};
    const Json written = record.toJson();
    // Compares the exact text, so the order of the keys and the compact form are part of what is
    // stored.
    EXPECT_EQ(written.dump(), R"({"token":"sub-token","is_admin":true,"auth_data":"Bearer secret"})");
    EXPECT_EQ(AuthData::fromJson(written), record);
    // The printable form must show neither the token nor the bearer text, since it may end up in
    // places such as a log.
    const QString text = record.toString();
    EXPECT_FALSE(text.contains(u"sub-token"));
    EXPECT_FALSE(text.contains(u"secret"));
    EXPECT_TRUE(text.contains(u"***"));
}

// --- subscription ---

TEST(SubscribeInfoTest, ReadsIntegersTolerantly)
{
    // Unreadable counters become 0, and 9.7 is cut to 9. The plan number instead becomes empty
    // when it is text without digits or a boolean, so that "no plan" is not confused with plan 0
    // or 1.
    const SubscribeInfo info
        = SubscribeInfo::fromJson(json(R"({"plan_id": "12", "u": true, "d": "x", "transfer_enable": 9.7})"), {});
    EXPECT_EQ(info.planId, 12);
    EXPECT_EQ(info.u, 1);
    EXPECT_EQ(info.d, 0);
    EXPECT_EQ(info.transferEnable, 9);
    EXPECT_EQ(SubscribeInfo::fromJson(json(R"({"plan_id": "abc"})"), {}).planId, std::nullopt);
    EXPECT_EQ(SubscribeInfo::fromJson(json(R"({"plan_id": true})"), {}).planId, std::nullopt);
}

// An address sent by the service wins. If it is empty or missing, one is built from the active API
// and the token, and it stays empty when either of those is empty.
TEST(SubscribeInfoTest, SubscriptionAddressFromTheActiveApi)
{
    const Json answer = json(R"({"token": "T1", "subscribe_url": ""})");
    EXPECT_EQ(SubscribeInfo::fromJson(answer, "https://api.example").subscribeUrl,
        "https://api.example/api/v1/client/subscribe?token=T1");
    EXPECT_EQ(SubscribeInfo::fromJson(answer, {}).subscribeUrl, QString());
    EXPECT_EQ(SubscribeInfo::fromJson(json(R"({"token": ""})"), "https://api.example").subscribeUrl, QString());
    EXPECT_EQ(
        SubscribeInfo::fromJson(json(R"({"token": "T1", "subscribe_url": "https://s/x"})"), "https://a").subscribeUrl,
        "https://s/x");
}

TEST(SubscribeInfoTest, ExpiryLifetimeAndTraffic)
{
    SubscribeInfo info;
    // The expiry is in seconds while the time passed in is in milliseconds. 1'000'999 ms still
    // lies in second 1000, so the subscription is valid; 1'001'000 ms begins second 1001 and it
    // has expired.
    info.expiredAt = 1000;
    EXPECT_FALSE(info.isExpired(1'000'999)) << "still valid within the second of expiry";
    EXPECT_TRUE(info.isExpired(1'001'000));
    // Both 0 and a missing value mean that there is no expiry date.
    info.expiredAt = 0;
    EXPECT_FALSE(info.isExpired(5'000'000'000));
    info.expiredAt.reset();
    EXPECT_FALSE(info.isExpired(5'000'000'000));

    // A lifetime subscription needs a plan as well as a missing or zero expiry. Plan 0 counts as
    // no plan, so the last case is false even though no expiry is set.
    info.planId = 1;
    EXPECT_TRUE(info.isLifetime());
    info.expiredAt = 0;
    EXPECT_TRUE(info.isLifetime());
    info.expiredAt = 10;
    EXPECT_FALSE(info.isLifetime());
    info.planId = 0;
    info.expiredAt.reset();
    EXPECT_FALSE(info.isLifetime());

    // Usage is a share from 0 to 1, despite the field name: 10 + 20 of 100 gives 0.3 with 70 left.
    // Overuse stops at 1.0 with nothing left, and negative usage counts as none. The kMax and kMin
    // rows would overflow if both counters were simply added as 64-bit integers. A total of zero
    // or below gives 0 for both results and avoids dividing by it.
    const struct {
        std::int64_t u, d, total;
        std::int64_t remaining;
        double percent;
    } traffic[] = {
        {10, 20, 100, 70, 0.3},
        {0, 0, 0, 0, 0.0},
        {80, 80, 100, 0, 1.0},
        {-50, 0, 100, 100, 0.0},
        {kMax, kMax, 100, 0, 1.0},
        {kMin, kMin, kMax, kMax, 0.0},
        {1, 1, -5, 0, 0.0},
    };
    for (const auto &t : traffic) {
        SCOPED_TRACE(testing::Message() << t.u << " " << t.d << " " << t.total);
        SubscribeInfo s;
        s.u = t.u;
        s.d = t.d;
        s.transferEnable = t.total;
        EXPECT_EQ(s.remainingTraffic(), t.remaining);
        EXPECT_DOUBLE_EQ(s.usagePercent(), t.percent);
    }
}

// --- plans ---

TEST(PlanItemTest, PeriodsAndLowestPrice)
{
    // A price of 0 is an offer and must be listed, unlike a missing price. The reset price is not
    // a subscription period, so it neither appears in the list nor counts toward the lowest price.
    const PlanItem yearOnly = PlanItem::fromJson(json(R"({"year_price": 0, "reset_price": 500})"));
    ASSERT_EQ(yearOnly.availablePeriods().size(), 1);
    EXPECT_EQ(yearOnly.availablePeriods().first(), (PlanPeriod{"Yearly", "year_price", 0}));
    EXPECT_EQ(yearOnly.lowestPrice(), 0);

    const PlanItem none = PlanItem::fromJson(json(R"({"name": "x"})"));
    EXPECT_TRUE(none.availablePeriods().isEmpty());
    EXPECT_EQ(none.lowestPrice(), std::nullopt);

    // The periods come out in a fixed order, not in that of the JSON, so the month precedes the
    // one-time price. "n/a" is no price and its period is left out, which leaves 300 as the lower
    // of 300 and 900.
    const PlanItem several
        = PlanItem::fromJson(json(R"({"onetime_price": 900, "month_price": "300", "quarter_price": "n/a"})"));
    QStringList keys;
    for (const PlanPeriod &period : several.availablePeriods()) {
        keys << period.period;
    }
    EXPECT_EQ(keys, (QStringList{"month_price", "onetime_price"}));
    EXPECT_EQ(several.lowestPrice(), 300);
}

TEST(PlanItemTest, Features)
{
    // An empty optional means that the content is not a JSON list at all; an empty list means that
    // it is one without usable entries. Callers must keep the two apart. Elements without a
    // feature text, or that are not objects, are skipped. Only a literal false marks a feature as
    // unsupported, so 0 still counts as supported.
    const struct {
        const char *name;
        std::optional<QString> content;
        std::optional<QList<PlanFeature>> expected;
    } cases[] = {
        {"list of four elements",
            QStringLiteral(R"(  [{"feature": "A"}, {"feature": "B", "support": false}, {"support": true}, 3])"),
            QList<PlanFeature>{{"A", true}, {"B", false}}},
        {"support that is not exactly false", QStringLiteral(R"([{"feature": 7, "support": 0}])"),
            QList<PlanFeature>{{"7", true}}},
        {"null feature skipped", QStringLiteral(R"([{"feature": null}])"), QList<PlanFeature>{}},
        {"empty list", QStringLiteral("[]"), QList<PlanFeature>{}},
        {"invalid JSON", QStringLiteral("[oops"), std::nullopt},
        {"not a list", QStringLiteral(R"({"feature": "A"})"), std::nullopt},
        {"plain text", QStringLiteral("Fast servers"), std::nullopt},
        {"no content", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlanItem plan;
        plan.content = c.content;
        EXPECT_EQ(plan.features(), c.expected);
    }
}

// --- money ---

TEST(MoneyGetters, DiscountAndHandlingFee)
{
    // Type 1 takes a fixed amount off and type 2 a percentage. The discount stays between 0 and
    // the order amount: 1500 off 1000 gives 1000, and so does 200 percent. A negative value or a
    // negative amount gives 0.
    const struct {
        std::int64_t type, value, amount, discount;
    } coupons[] = {
        {2, 15, 1000, 150},
        {1, 1500, 1000, 1000},
        {1, -5, 1000, 0},
        {2, 15, 999, 150}, // 149.85
        {2, 200, 1000, 1000},
        {1, 100, -10, 0},
    };
    for (const auto &c : coupons) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.value << " " << c.amount);
        CouponInfo coupon;
        coupon.type = c.type;
        coupon.value = c.value;
        EXPECT_EQ(coupon.discountOf(c.amount), c.discount);
    }

    PaymentMethod method;
    // No fixed part is set yet: 1 percent of 999 is 9.99, which rounds to 10.
    method.handlingFeePercent = 1;
    EXPECT_EQ(method.handlingFee(999), 10);
    method.handlingFeeFixed = 0;
    method.handlingFeePercent = 0;
    EXPECT_EQ(method.handlingFee(999), 0);
    // The fixed part and the percentage add up: 100 plus 2 percent of 1000 is 120. The fixed 100
    // stays set for the case after this one.
    method.handlingFeeFixed = 100;
    method.handlingFeePercent = 2;
    EXPECT_EQ(method.handlingFee(1000), 120);
    method.handlingFeePercent = 50;
    EXPECT_EQ(method.handlingFee(1), 101) << "100.5 rounds away from zero";
}

TEST(ServiceRecords, CouponDefaultsAndInvitationStatistics)
{
    // Without a type, a coupon is read as type 1, a fixed amount.
    EXPECT_EQ(CouponInfo::fromJson(json(R"({"code": "X"})")).type, 1);
    // The statistics are read by position and the list here has only two entries, so the getters
    // for later positions must return 0 and not read past its end.
    const InviteData data = InviteData::fromJson(json(R"({"codes": [{"code": "C", "pv": "4"}], "stat": [3, 100]})"));
    EXPECT_EQ(data.codes, (QList<InviteCodeItem>{{"C", 4, 0}}));
    EXPECT_EQ(data.registeredCount(), 3);
    EXPECT_EQ(data.totalCommission(), 100);
    EXPECT_EQ(data.pendingCommission(), 0);
    EXPECT_EQ(data.commissionRate(), 0);
    EXPECT_EQ(data.availableCommission(), 0);
    // Codes that are not a list mean no codes, while a list with a bad entry throws. Statistics of
    // the wrong type are tolerated as well.
    EXPECT_TRUE(InviteData::fromJson(json(R"({"codes": {}, "stat": "x"})")).codes.isEmpty());

    // These flags are set only by a value of 1, as with the administrator flag: the text "1" turns
    // one on and the number 2 does not.
    const GuestConfig guest = GuestConfig::fromJson(
        json(R"({"is_email_verify": "1", "is_invite_force": 2, "email_whitelist_suffix": ["gmail.com", " qq.com "]})"));
    EXPECT_TRUE(guest.isEmailVerify);
    EXPECT_FALSE(guest.isInviteForce);
    EXPECT_EQ(guest.emailWhitelistSuffix, (QStringList{"gmail.com", "qq.com"}));
    EXPECT_TRUE(GuestConfig::fromJson(json(R"({"email_whitelist_suffix": 0})")).emailWhitelistSuffix.isEmpty());
}

// --- labels follow the loaded locale ---

class ServiceLabels : public testing::Test {
protected:
    // The loaded locale is shared by the whole process, so it is reset here to keep one test's
    // language from reaching the next.
    void TearDown() override { AppLocalizations::resetForTests(); }
};

TEST_F(ServiceLabels, FollowTheLastLoadedLocale)
{
    AppLocalizations::resetForTests();
    EXPECT_EQ(trLocaleName(), "en_US");
    OrderItem order;
    order.period = "quarter_price";
    // Status 7 is outside the known range 0 to 4, so its text is the label for an unknown status.
    order.status = 7;
    EXPECT_EQ(order.periodLabel(), "Quarterly");
    EXPECT_EQ(order.statusText(), "Unknown");
    // Keeps a copy made under the first locale, to show later that loading another one does not
    // change texts already built.
    const QString before = order.statusText();

    AppLocalizations::load(Locale::fromLanguageTag(QStringLiteral("zh_CN")));
    EXPECT_EQ(order.periodLabel(), "季付");
    EXPECT_EQ(order.statusText(), "未知");
    EXPECT_EQ(before, "Unknown") << "a text built earlier keeps its language";
    // A period without a label comes back as its raw key, which keeps it visible instead of blank.
    order.period = "weekly_price";
    EXPECT_EQ(order.periodLabel(), "weekly_price");

    const QStringList english = {"Unpaid", "Activating", "Cancelled", "Completed", "Credited"};
    const QStringList chinese = {"待支付", "开通中", "已取消", "已完成", "已折抵"};
    // The same five numbers are looked up under both locales, so a label fixed at its first use
    // would fail in the second loop.
    for (int status = 0; status < 5; ++status) {
        EXPECT_EQ(orderStatusText(status), chinese[status]);
    }
    AppLocalizations::load(Locale::fromLanguageTag(QStringLiteral("en")));
    for (int status = 0; status < 5; ++status) {
        EXPECT_EQ(orderStatusText(status), english[status]);
    }
    const auto labels = PlanItem::periodLabels();
    // Stops the test when the count is wrong, because reading the last element of an empty list is
    // not allowed. The reset price has a label here although availablePeriods leaves it out.
    ASSERT_EQ(labels.size(), 8);
    EXPECT_EQ(labels.last(), (std::pair<QString, QString>{"reset_price", "Traffic reset"}));
}

} // namespace
} // namespace tovrin
