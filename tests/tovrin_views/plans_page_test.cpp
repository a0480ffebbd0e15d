/*
 * Checks the plans page on two levels: plain tests of the rules behind it (which plans are
 * offered, which one is selected, how the limits are worded), then tests on the QML page in a
 * window. The page tests sign in first, except where being signed out is the point, and replace
 * the service's answer to the plan fetch before showing the page when they need other plans. They
 * find the visible cards by object name and read the texts inside them.
 */
#include "l10n/app_localizations.h"
#include "payment_screen_fixture.h"
#include "tovrin/state/tovrin_qml_records.h"
#include "tovrin/views/tovrin_plans_page_state.h"
#include "tovrin/views/tovrin_store_entry.h"

#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::ScreenLook;
using test::waitUntil;

const QUrl kPlansPage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinPlansPage.qml"));
const QString kPlansFetchPath = QStringLiteral("/edge-a/api/v1/user/plan/fetch");

// The service's plans and a faulty one sold only as a traffic reset.
const char *const kPlansWithAResetOnlyPlan = R"({"data": [
  {"id": 1, "transfer_enable": 100, "name": "Starter", "speed_limit": 300, "device_limit": 3,
   "content": "[{\"feature\":\"100 GB every month\",\"support\":true},{\"feature\":\"Streaming\",\"support\":false}]",
   "month_price": 1500, "quarter_price": 4000, "year_price": 12000, "reset_price": 500},
  {"id": 9, "transfer_enable": 5, "name": "Top-up only", "reset_price": 300},
  {"id": 2, "transfer_enable": 500, "name": "Pro", "device_limit": 5, "content": "Everything in Starter, faster.",
   "month_price": 3000, "half_year_price": 15000, "year_price": 28000, "two_year_price": 50000},
  {"id": 3, "transfer_enable": 1000, "name": "Lifetime", "onetime_price": 49900},
  {"id": 4, "transfer_enable": 10, "name": "Trial", "speed_limit": 50, "device_limit": 1, "month_price": 0}
]})";

// A price left out stays unset, which is not the same as 0. Prices for the other periods are not
// touched here, so a test that needs one sets it on the returned plan.
PlanItem plansTestPlan(std::int64_t id, std::optional<std::int64_t> month, std::optional<std::int64_t> reset = {})
{
    PlanItem plan;
    plan.id = id;
    plan.name = QStringLiteral("Plan %1").arg(id);
    plan.monthPrice = month;
    plan.resetPrice = reset;
    return plan;
}

TEST(PlansPageRules, OnlyPlansSoldForAPeriodAreShown)
{
    PlanItem oneTime = plansTestPlan(3, std::nullopt);
    oneTime.onetimePrice = 49900;
    // Plan 1 has a reset price too but stays for its month price. Plan 2 has nothing but the reset
    // price and goes. Plan 3 stays for its one-time price alone, and plan 4 stays because a price
    // of 0 still counts as a price. That leaves 1, 3, 4.
    const QList<PlanItem> plans{
        plansTestPlan(1, 1500, 500), plansTestPlan(2, std::nullopt, 300), oneTime, plansTestPlan(4, 0)};
    QList<std::int64_t> ids;
    for (const PlanItem &plan : shownPlansOf(plans)) {
        ids.append(plan.id);
    }
    EXPECT_EQ(ids, (QList<std::int64_t>{1, 3, 4}));
}

TEST(PlansPageRules, TheSelectionFallsBackToTheFirstShownPlan)
{
    const QList<PlanItem> shown{plansTestPlan(1, 100), plansTestPlan(2, 200)};
    // No choice gives the first plan, 2 is found and kept, and 7 is not in the list, so the
    // selection goes back to plan 1.
    const struct {
        std::optional<std::int64_t> chosen;
        std::optional<std::int64_t> selected;
    } cases[] = {
        {std::nullopt, 1}, {2, 2}, {7, 1}, // dropped by a reload
    };
    for (const auto &c : cases) {
        const std::optional<PlanItem> plan = selectedPlanOf(shown, c.chosen);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->id, *c.selected) << c.chosen.value_or(-1);
    }
    // With nothing shown there is no first plan to fall back to, so even a chosen id yields an
    // empty result.
    EXPECT_FALSE(selectedPlanOf({}, 1).has_value());
}

// A limit of 0 and an unset one read alike: both are left out together with their separator. So 0
// devices and a speed of 50 give "100 GB data · 50 Mbps".
TEST(PlansPageRules, TheSummaryNamesOnlyLimitsAboveZero)
{
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    const struct {
        std::optional<std::int64_t> devices;
        std::optional<std::int64_t> speed;
        const char *english;
        const char *chinese;
    } cases[] = {
        {3, 300, "100 GB data · 3 devices · 300 Mbps", "100 GB 流量 · 3 台设备 · 300 Mbps"},
        {std::nullopt, std::nullopt, "100 GB data", "100 GB 流量"},
        {0, 50, "100 GB data · 50 Mbps", "100 GB 流量 · 50 Mbps"},
        {5, 0, "100 GB data · 5 devices", "100 GB 流量 · 5 台设备"},
    };
    for (const auto &c : cases) {
        PlanItem plan;
        plan.transferEnable = 100;
        plan.deviceLimit = c.devices;
        plan.speedLimit = c.speed;
        // The summary is worded in the language loaded at the moment of the call, so each
        // expectation loads its own just before.
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        EXPECT_EQ(planSummary(plan), QString::fromUtf8(c.english));
        AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        EXPECT_EQ(planSummary(plan), QString::fromUtf8(c.chinese));
    }
    // The loaded language outlives the test; without the reset a later test in the same process
    // could start in Chinese.
    AppLocalizations::resetForTests();
}

// Adds card look-ups to the payment screen fixture. Nothing is cached: each call walks the
// window's items again, so the answer fits the page as it stands at that moment.
class PlansPageTest : public test::PaymentScreenTest {
protected:
    QQuickItem *show(const ScreenLook &look = ScreenLook{})
    {
        QQuickItem *page = showPage(kPlansPage, look);
        // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value. After a timeout the test therefore goes on, without cards.
        EXPECT_TRUE(waitUntil([&] { return !cards().isEmpty(); }, 10s));
        window->settle();
        return page;
    }
    [[nodiscard]] QList<QQuickItem *> cards() const
    {
        QList<QQuickItem *> found;
        collect(window->root(), u"planCard", found);
        return found;
    }
    // Searches depth first, so the results follow the order of childItems(). An item hidden itself
    // or by a parent is not taken.
    static void collect(QQuickItem *item, QStringView name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name && item->isVisible()) {
            found.append(item);
            // A match ends the search of its branch, so an item of the same name nested inside it
            // is not counted.
            return;
        }
        for (QQuickItem *child : item->childItems()) {
            collect(child, name, found);
        }
    }
    [[nodiscard]] QStringList names() const
    {
        QStringList out;
        for (QQuickItem *card : cards()) {
            out.append(textIn(card, "planName"));
        }
        return out;
    }
    // Null when no visible card has exactly this name; the first one wins if several do.
    [[nodiscard]] QQuickItem *cardOf(const QString &name) const
    {
        for (QQuickItem *card : cards()) {
            if (textIn(card, "planName") == name) {
                return card;
            }
        }
        return nullptr;
    }
    // A missing text item reads as an empty string, so a comparison with a real text fails instead
    // of crashing.
    [[nodiscard]] static QString textIn(QQuickItem *item, const char *name)
    {
        QQuickItem *text = test::ScreenWindow::findIn(item, QString::fromLatin1(name));
        return text != nullptr ? text->property("text").toString() : QString();
    }
};

TEST_F(PlansPageTest, ThePlansForSaleInTheServicesOrder)
{
    signInDemo();
    // Has to be in place before show(), or the page would load the usual plans. Plan 9 comes
    // second in this answer, so its absence from the names shows the filter at work on the page.
    fault(kPlansFetchPath, "body", {{"body", kPlansWithAResetOnlyPlan}});
    show();
    EXPECT_EQ(names(), (QStringList{"Starter", "Pro", "Lifetime", "Trial"}));

    QQuickItem *starter = cardOf(QStringLiteral("Starter"));
    ASSERT_NE(starter, nullptr);
    EXPECT_EQ(textIn(starter, "planSummary"), QStringLiteral("100 GB data · 3 devices · 300 Mbps"));
    QQuickItem *price = test::ScreenWindow::findIn(starter, QStringLiteral("planPrice"));
    // Amounts are in hundredths, so the month price of 1500 reads 15.00. The reset price of 500 is
    // lower but is not the one quoted.
    EXPECT_EQ(
        textIn(price, "priceText") + QLatin1Char(' ') + textIn(price, "priceSuffix"), QStringLiteral("¥15.00 from"));
    // Starter's content is a JSON list; an entry with "support" false is still listed, but struck
    // out.
    QList<QQuickItem *> features;
    collect(starter, u"planFeatureText", features);
    // Stops on a wrong count, because features[1] below would be out of range.
    ASSERT_EQ(features.size(), 2);
    EXPECT_EQ(features[0]->property("text").toString(), QStringLiteral("100 GB every month"));
    EXPECT_FALSE(features[0]->property("font").value<QFont>().strikeOut());
    EXPECT_EQ(features[1]->property("text").toString(), QStringLiteral("Streaming"));
    EXPECT_TRUE(features[1]->property("font").value<QFont>().strikeOut());
    EXPECT_EQ(textIn(cardOf(QStringLiteral("Pro")), "planSummary"), QStringLiteral("500 GB data · 5 devices"));
}

// The first plan is selected until another is tapped; a description shows
// only on the selected card, and "Next" opens the selected plan's checkout.
TEST_F(PlansPageTest, TheSelectedPlanGoesToItsCheckout)
{
    signInDemo();
    show();
    QQuickItem *starter = cardOf(QStringLiteral("Starter"));
    QQuickItem *pro = cardOf(QStringLiteral("Pro"));
    ASSERT_NE(pro, nullptr);
    EXPECT_TRUE(starter->property("selected").toBool());
    // The description exists in the card while hidden, so the pointer found here still serves
    // after the tap.
    QQuickItem *description = test::ScreenWindow::findIn(pro, QStringLiteral("planDescription"));
    EXPECT_FALSE(description->isVisible());

    click(pro);
    window->settle();
    EXPECT_FALSE(starter->property("selected").toBool());
    EXPECT_TRUE(pro->property("selected").toBool());
    EXPECT_TRUE(description->isVisible());
    EXPECT_EQ(description->property("text").toString(), QStringLiteral("Everything in Starter, faster."));

    clickShown(QStringLiteral("plansNext"));
    QQuickItem *checkout = awaitShown(QStringLiteral("checkoutPage"));
    ASSERT_NE(checkout, nullptr);
    EXPECT_EQ(checkout->property("plan").value<QmlPlanItem>().id(), 2);
}

TEST_F(PlansPageTest, NoPlanForSaleShowsTheEmptyState)
{
    signInDemo();
    fault(kPlansFetchPath, "body", {{"body", R"({"data": [{"id": 9, "name": "Top-up only", "reset_price": 300}]})"}});
    // Not show(), which would wait 10 s for a card that never comes and then fail.
    showPage(kPlansPage);
    QQuickItem *empty = awaitShown(QStringLiteral("plansEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("No plans available"));
    EXPECT_TRUE(shown(QStringLiteral("plansNext"))->property("plain").toBool()) << "nothing to go on with";
}

TEST_F(PlansPageTest, SignedOutTheWelcomeStandsInItsPlace)
{
    showPage(kPlansPage);
    // Waiting for the welcome first keeps the absence checks below from passing merely because the
    // page is not up yet.
    EXPECT_NE(awaitShown(QStringLiteral("welcome")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("planCard")), nullptr);
    EXPECT_EQ(seenCount(QStringLiteral("GET /edge-a/api/v1/user/plan/fetch")), 0);
}

TEST_F(PlansPageTest, TheStoreOpensOverThePageItIsCalledFrom)
{
    signInDemo();
    QQuickItem *orders = showPage(QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinOrdersPage.qml")));
    ASSERT_NE(orders, nullptr);
    // Rules out that the plans page was there all along, so finding it below is the work of
    // openTovrinStore().
    EXPECT_EQ(shown(QStringLiteral("plansPage")), nullptr);
    openTovrinStore(orders);
    EXPECT_NE(awaitShown(QStringLiteral("plansPage")), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !cards().isEmpty(); }, 10s));
}

TEST_F(PlansPageTest, Screenshots)
{
    signInDemo();
    show();
    // Pro has a description, so selecting it puts an opened card into the pictures.
    click(cardOf(QStringLiteral("Pro")));
    for (const ScreenLook &look : test::everyScreenLook()) {
        // One page is carried through the looks instead of being rebuilt, so it has to settle
        // before its texts are measured.
        window->apply(look);
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        window->screenshot(QStringLiteral("plans"));
    }
}

} // namespace
} // namespace tovrin
