#include "payment_screen_fixture.h"
#include "tovrin/state/tovrin_qml_records.h"
#include "tovrin/views/tovrin_checkout_state.h"
#include "tovrin/views/tovrin_kit.h"
#include "ui/navigator/base_navigator.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::ScreenLook;
using test::waitUntil;

const QUrl kCheckoutPlansPage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinPlansPage.qml"));
// Written with its method, as seenCount matches requests that way, while fault() takes the bare
// path.
const QString kCheckoutSave = QStringLiteral("POST /edge-a/api/v1/user/order/save");
const QString kCheckoutCancelPath = QStringLiteral("/edge-a/api/v1/user/order/cancel");
const QUrl kCheckoutOrdersPage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinOrdersPage.qml"));
const QString kCheckoutMethodsPath = QStringLiteral("/edge-a/api/v1/user/order/getPaymentMethod");

class CheckoutPageTest : public test::PaymentScreenTest {
protected:
    /// The plans page, then the checkout of the named plan through "Next".
    QQuickItem *openCheckout(const QString &planName, const ScreenLook &look = ScreenLook{})
    {
        showPage(kCheckoutPlansPage, look);
        pickPlan(planName);
        // An ASSERT in pickPlan leaves only pickPlan, so its failure has to be asked for here
        // before the next click.
        if (HasFatalFailure()) {
            return nullptr;
        }
        clickShown(QStringLiteral("plansNext"));
        QQuickItem *page = awaitShown(QStringLiteral("checkoutPage"));
        if (page == nullptr) {
            return nullptr;
        }
        // Either item shows that the payment methods have been loaded: a tile if there are some,
        // the hint if there are none. Before that, the fee and the amount to pay could still
        // change.
        EXPECT_TRUE(waitUntil(
            [&] {
                return shown(QStringLiteral("paymentMethodTile")) != nullptr
                    || shown(QStringLiteral("checkoutNoMethods")) != nullptr;
            },
            10s));
        window->settle();
        return page;
    }
    /// Presses the plan's card once the list has laid it out: cards made a
    /// moment ago all stand at the list's top until then, the last one over
    /// the others.
    void pickPlan(const QString &name)
    {
        ASSERT_TRUE(waitUntil([&] { return cardOf(name) != nullptr; }, 10s)) << name.toStdString();
        window->settle();
        // Looked up again after settling, because the card found during the wait may have been
        // replaced or moved since.
        QQuickItem *card = cardOf(name);
        ASSERT_NE(card, nullptr) << name.toStdString();
        reveal(card);
        click(card);
        window->settle();
        // Proves that the click reached this card and not one lying over it.
        ASSERT_TRUE(card->property("selected").toBool()) << name.toStdString();
    }
    // The cards share one object name, so a plan is told by the text of its name. Null means that
    // no visible card has it.
    [[nodiscard]] QQuickItem *cardOf(const QString &name) const
    {
        QList<QQuickItem *> cards;
        collect(window->root(), u"planCard", cards);
        for (QQuickItem *card : cards) {
            QQuickItem *text = test::ScreenWindow::findIn(card, QStringLiteral("planName"));
            if (text != nullptr && text->property("text").toString() == name) {
                return card;
            }
        }
        return nullptr;
    }
    // Walks the tree depth first and appends matches in child order. A hidden item ends the walk
    // for its whole subtree, so a visible child of a hidden page is not found. A match ends it
    // too, so an item of the same name nested in another is not counted twice.
    static void collect(QQuickItem *item, QStringView name, QList<QQuickItem *> &found)
    {
        if (!item->isVisible()) {
            return;
        }
        if (item->objectName() == name) {
            found.append(item);
            return;
        }
        for (QQuickItem *child : item->childItems()) {
            collect(child, name, found);
        }
    }
    // The tests use positions in this list: for a Starter user, 2 is the yearly tile and 3 the
    // traffic reset.
    [[nodiscard]] QList<QQuickItem *> tiles() const
    {
        QList<QQuickItem *> found;
        collect(window->root(), u"periodTile", found);
        return found;
    }
    /// Each period tile as "<months or label>|<price>|<best>|<selected>".
    [[nodiscard]] QStringList tileLines() const
    {
        QStringList lines;
        for (QQuickItem *tile : tiles()) {
            // A tile with months reads as number and unit, such as "3 months"; with 0 it has just
            // a label, such as "Traffic reset". The last two fields stay empty when not set, so
            // the yearly Starter tile gives "12 months|¥120.00|best|".
            const int months = tile->property("months").toInt();
            QString head = months > 0 ? QString::number(months) + QLatin1Char(' ') + textIn(tile, "periodUnit")
                                      : textIn(tile, "periodLabel");
            lines.append(head + QLatin1Char('|') + textIn(tile, "priceText") + QLatin1Char('|')
                + (tile->property("best").toBool() ? QStringLiteral("best") : QString()) + QLatin1Char('|')
                + (tile->property("selected").toBool() ? QStringLiteral("selected") : QString()));
        }
        return lines;
    }
    [[nodiscard]] static QString textIn(QQuickItem *item, const char *name)
    {
        QQuickItem *text = test::ScreenWindow::findIn(item, QString::fromLatin1(name));
        return text != nullptr ? text->property("text").toString() : QString();
    }
    [[nodiscard]] QString shownText(const char *name) const
    {
        QQuickItem *item = shown(QString::fromLatin1(name));
        return item != nullptr ? item->property("text").toString() : QString();
    }
    /// The value of a summary line, empty while it is hidden.
    [[nodiscard]] QString summary(const char *name) const
    {
        QQuickItem *line = shown(QString::fromLatin1(name));
        return line != nullptr ? textIn(line, "summaryValue") : QString();
    }
    // Looked up anew on each call, since the page can close while an order is running; null then
    // means that there is no checkout.
    [[nodiscard]] TovrinCheckoutPageState *checkoutState() const
    {
        QQuickItem *page = shown(QStringLiteral("checkoutPage"));
        return page != nullptr ? page->property("pageState").value<TovrinCheckoutPageState *>() : nullptr;
    }
    void typeCoupon(const QString &text)
    {
        QQuickItem *field = shown(QStringLiteral("checkoutCoupon"));
        ASSERT_NE(field, nullptr);
        // Sets the field's text as a whole, without key presses; the page has to treat this as an
        // edit like typing.
        field->setProperty("text", text);
        window->settle(50);
    }
    void applyCoupon(const QString &code)
    {
        typeCoupon(code);
        click(shown(QStringLiteral("checkoutApplyCoupon")));
        // Waits for the end of the check, whatever its outcome, so valid and invalid codes can
        // both be applied here. The page must stay open meanwhile, as its state is read on every
        // poll.
        ASSERT_TRUE(waitUntil([&] { return !checkoutState()->checkingCoupon(); }, 10s));
        window->settle(50);
    }
    void pickMethod(const QString &name)
    {
        QList<QQuickItem *> found;
        collect(window->root(), u"paymentMethodTile", found);
        for (QQuickItem *tile : found) {
            if (tile->property("title").toString() == name) {
                reveal(tile);
                click(tile);
                window->settle(50);
                return;
            }
        }
        // Records a failure without ending the test, unlike the ASSERTs in the other helpers.
        ADD_FAILURE() << "no method " << name.toStdString();
    }
    void pressPlaceOrder()
    {
        // The named item contains the button, so the click is aimed at the button inside it.
        click(test::ScreenWindow::findIn(
            shown(QStringLiteral("checkoutPlaceOrder")), QStringLiteral("filledGradientButton")));
    }
    /// Pops the root navigator's top page, as the back button does.
    void goBack()
    {
        RootNavigatorAccess().pop();
        window->settle(600);
    }
    /// Waits until nothing of the order is still running.
    void awaitIdle()
    {
        EXPECT_TRUE(waitUntil(
            [&] {
                TovrinCheckoutPageState *state = checkoutState();
                // A closed checkout counts as idle, so this can also be called when the order has
                // closed its page.
                return state == nullptr || !state->submitting();
            },
            20s));
        window->settle(300);
    }
    [[nodiscard]] std::optional<std::int64_t> subscribedPlan()
    {
        const auto state = container().read(tovrinSubscribeProvider);
        // Two things can be absent: the provider's value while it loads or after it failed, and
        // the subscription of a user who has none. Both give nullopt, so a comparison such as
        // subscribedPlan() == 1 can be polled from the start.
        if (!state.hasValue() || !state.value()->has_value()) {
            return std::nullopt;
        }
        return (*state.value())->planId;
    }
};

TEST_F(CheckoutPageTest, StarterOffersTheResetAndTagsTheYearlyPrice)
{
    signInDemo();
    // The reset is offered to owners of the plan, so the page is opened once the app knows that
    // this user has plan 1.
    ASSERT_TRUE(waitUntil([&] { return subscribedPlan() == 1; }, 20s));
    openCheckout(QStringLiteral("Starter"));
    EXPECT_TRUE(waitUntil([&] { return tiles().size() == 4; }, 10s));
    // The "best" mark goes to the lowest price per month: ¥120.00 for 12 months is ¥10.00 a month,
    // against ¥13.33 for the 3 months and ¥15.00 for the single one. The reset covers no period
    // and takes no part.
    EXPECT_EQ(tileLines(),
        (QStringList{
            "1 month|¥15.00||selected", "3 months|¥40.00||", "12 months|¥120.00|best|", "Traffic reset|¥5.00||"}));
    EXPECT_EQ(shownText("scaffoldTitle"), QStringLiteral("Starter"));
    EXPECT_EQ(
        shownText("checkoutCouponLine"), QStringLiteral("A valid coupon is applied automatically when you order."));
    EXPECT_EQ(summary("checkoutPrice"), QStringLiteral("¥15.00"));
    // One percent of ¥15.00, which makes ¥15.15 to pay.
    EXPECT_EQ(summary("checkoutFee"), QStringLiteral("¥0.15"));
    EXPECT_EQ(shownText("checkoutToPay"), QStringLiteral("¥15.15"));
    pickMethod(QStringLiteral("Bank transfer"));
    // This method asks ¥1.00 at the same price, so picking it must update both the fee and the
    // sum.
    EXPECT_EQ(summary("checkoutFee"), QStringLiteral("¥1.00"));
    EXPECT_EQ(shownText("checkoutToPay"), QStringLiteral("¥16.00"));

    openCheckout(QStringLiteral("Pro"));
    // Again the lowest monthly price wins: ¥500.00 over 24 months is about ¥20.83, against ¥23.33
    // for 12 months and ¥25.00 for 6.
    EXPECT_EQ(tileLines(),
        (QStringList{
            "1 month|¥30.00||selected", "6 months|¥150.00||", "12 months|¥280.00||", "24 months|¥500.00|best|"}));
    openCheckout(QStringLiteral("Lifetime"));
    // A single payment has no months to compare, so its one tile is selected but not marked as
    // best.
    EXPECT_EQ(tileLines(), (QStringList{"One-time|¥499.00||selected"}));
}

TEST_F(CheckoutPageTest, TheResetIsNotOfferedWithoutThePlan)
{
    signIn(QStringLiteral("free@tovrin.test"), QStringLiteral("tovrin-free"));
    openCheckout(QStringLiteral("Starter"));
    // Leaves time for a reset tile that should not come, as its absence can't be waited for.
    window->settle(300);
    EXPECT_EQ(tileLines(), (QStringList{"1 month|¥15.00||selected", "3 months|¥40.00||", "12 months|¥120.00|best|"}));
}

TEST_F(CheckoutPageTest, CouponsDiscountUntilTheFieldIsEdited)
{
    signInDemo();
    openCheckout(QStringLiteral("Starter"));
    // The spaces around the code are left out for the check.
    applyCoupon(QStringLiteral(" WELCOME15 "));
    EXPECT_EQ(shownText("checkoutCouponLine"), QStringLiteral("Applied \"Welcome 15%\", ¥2.25 off"));
    // 15 % of ¥15.00 is ¥2.25, which leaves ¥12.75. The fee is then counted on the reduced price:
    // 1 % gives 12.75 hundredths, rounded to ¥0.13, and the sum is ¥12.88.
    EXPECT_EQ(summary("checkoutDiscount"), QStringLiteral("-¥2.25"));
    EXPECT_EQ(summary("checkoutFee"), QStringLiteral("¥0.13"));
    EXPECT_EQ(shownText("checkoutToPay"), QStringLiteral("¥12.88"));

    // Another period keeps the coupon and counts it on the new price.
    click(tiles().value(2));
    window->settle(50);
    // The same 15 %, now taken from the yearly ¥120.00.
    EXPECT_EQ(summary("checkoutDiscount"), QStringLiteral("-¥18.00"));

    applyCoupon(QStringLiteral("MINUS5"));
    EXPECT_EQ(shownText("checkoutCouponLine"), QStringLiteral("Applied \"5 off\", ¥5.00 off"));

    // One more character is enough: the field no longer holds the code that was checked, so the
    // discount goes away without a new check.
    typeCoupon(QStringLiteral("MINUS55"));
    EXPECT_EQ(
        shownText("checkoutCouponLine"), QStringLiteral("A valid coupon is applied automatically when you order."));
    EXPECT_EQ(summary("checkoutDiscount"), QString());
    EXPECT_FALSE(checkoutState()->coupon().has_value());

    applyCoupon(QStringLiteral("NOPE"));
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("Invalid coupon"))) << noticeTexts().join(u'|').toStdString();
    EXPECT_EQ(summary("checkoutDiscount"), QString());
}

// A newer check's outcome replaces the older one's notice: "Invalid coupon"
// never stands beside "Applied ...".
TEST_F(CheckoutPageTest, ANewerCouponResultTakesTheOlderNoticeBack)
{
    signInDemo();
    openCheckout(QStringLiteral("Starter"));
    const QString invalid = QStringLiteral("Invalid coupon");
    applyCoupon(QStringLiteral("NOPE"));
    // The notice has to be there first, or its absence after the valid code would prove nothing.
    EXPECT_EQ(noticeTexts().count(invalid), 1);
    applyCoupon(QStringLiteral("WELCOME15"));
    EXPECT_EQ(shownText("checkoutCouponLine"), QStringLiteral("Applied \"Welcome 15%\", ¥2.25 off"));
    EXPECT_EQ(noticeTexts().count(invalid), 0) << noticeTexts().join(u'|').toStdString();
    applyCoupon(QStringLiteral("NOPE"));
    applyCoupon(QStringLiteral("NOPE"));
    EXPECT_EQ(noticeTexts().count(invalid), 1) << "one notice for the newest outcome";
}

// What the checkout asks for is what My orders lists: the service keeps the
// payment method's fee beside the order's total.
TEST_F(CheckoutPageTest, MyOrdersShowsWhatTheCheckoutAskedFor)
{
    signInDemo();
    openCheckout(QStringLiteral("Starter"));
    applyCoupon(QStringLiteral("WELCOME15"));
    // Kept as the text the user saw, to be compared with the service's figures and with the
    // order's card further down.
    const QString toPay = shownText("checkoutToPay");
    EXPECT_EQ(toPay, QStringLiteral("¥12.88"));
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        window->screenshot(QStringLiteral("checkout"), QStringLiteral("same-order"));
    }
    // Back to the default look, so the order is placed in the same window state as in the other
    // tests.
    window->apply(ScreenLook{});
    window->settle(200);
    pressPlaceOrder();
    confirmMessage();
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
    const QList<OrderItem> orders = test::runTask(api_->getOrders());
    ASSERT_FALSE(orders.isEmpty());
    // Amounts are counted in hundredths, and the newest order comes first. The total is the
    // discounted price without the fee: 1500 - 225 = 1275. The fee of 13 is kept beside it, and
    // payAmount() has to bring the two together to 1288, shown as ¥12.88.
    EXPECT_EQ(orders.first().totalAmount, 1275);
    EXPECT_EQ(orders.first().handlingAmount, 13);
    EXPECT_EQ(TovrinKit::formatMoney(orders.first().payAmount()), toPay);
    clickShown(QStringLiteral("paymentBack"));
    // The checkout must be done with the order before showPage replaces it with the orders page.
    awaitIdle();
    showPage(kCheckoutOrdersPage);
    QQuickItem *card = awaitShown(QStringLiteral("orderCard"));
    ASSERT_NE(card, nullptr);
    // Only the ending is compared, so the line may carry other words before the amount.
    EXPECT_TRUE(textIn(card, "orderAmount").endsWith(toPay)) << textIn(card, "orderAmount").toStdString();
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        window->screenshot(QStringLiteral("orders"), QStringLiteral("same-order"));
    }
}

// An edit after the check leaves the next order without any code, so the
// service charges the full price.
TEST_F(CheckoutPageTest, AnEditedCouponIsNotSentWithTheOrder)
{
    signInDemo();
    openCheckout(QStringLiteral("Starter"));
    applyCoupon(QStringLiteral("WELCOME15"));
    // Adds nothing but a trailing space. Applying a code ignores such spaces, yet as an edit it
    // still drops the checked coupon.
    typeCoupon(QStringLiteral("WELCOME15 "));
    pressPlaceOrder();
    confirmMessage();
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr) << noticeTexts().join(u'|').toStdString();
    const QList<OrderItem> orders = test::runTask(api_->getOrders());
    ASSERT_FALSE(orders.isEmpty());
    // The full ¥15.00 in hundredths; with the coupon it would have been 1275.
    EXPECT_EQ(orders.first().totalAmount, 1500);
    clickShown(QStringLiteral("paymentBack"));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("paymentWaitText")) == nullptr; }, 10s)) << "dialog stays";
    awaitIdle();
    EXPECT_NE(shown(QStringLiteral("checkoutPage")), nullptr) << "an abandoned payment keeps the page";
}

TEST_F(CheckoutPageTest, APaidOrderClosesTheCheckoutAndTheSubscriptionFollows)
{
    signInDemo();
    openCheckout(QStringLiteral("Pro"));
    // Leaves only this order's requests to be counted at the end.
    service_->clearRequests();
    pressPlaceOrder();
    confirmMessage();
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
    ASSERT_EQ(openedLinks.size(), 1);
    // Plays the user paying: opening the one link that the checkout handed out settles the order
    // at the service.
    visit(openedLinks.first().toString());
    // Runs the poll right away instead of waiting for its timer, so the dialog learns of the
    // payment.
    EXPECT_TRUE(firePollTick());
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("checkoutPage")) == nullptr; }, 20s));
    EXPECT_NE(shown(QStringLiteral("plansPage")), nullptr);
    // The subscription is loaded again after the payment, so plan 2 shows up some time after the
    // page has closed.
    EXPECT_TRUE(waitUntil([&] { return subscribedPlan() == 2; }, 20s));
    EXPECT_EQ(seenCount(kCheckoutSave), 1);
}

TEST_F(CheckoutPageTest, ContinuingAnUnpaidOrderGoesToTheOrdersAndPlacesNothing)
{
    signInDemo();
    PaymentScreenTest::placeOrder();
    openCheckout(QStringLiteral("Starter"));
    // Also forgets the save of the order placed just above, so the count of 0 below speaks for the
    // checkout alone.
    service_->clearRequests();
    pressPlaceOrder();
    EXPECT_EQ(awaitShown(QStringLiteral("dialogMessage"))->property("text").toString(),
        QStringLiteral("You have an unpaid order. Continue paying it?"));
    confirmMessage();
    EXPECT_NE(awaitShown(QStringLiteral("orderCard")), nullptr);
    // The orders page was opened over the checkout, so one step back must show the checkout again,
    // with its submit ended and no payment wait opened.
    goBack();
    awaitIdle();
    EXPECT_NE(shown(QStringLiteral("checkoutPage")), nullptr);
    EXPECT_EQ(seenCount(kCheckoutSave), 0);
    EXPECT_EQ(shown(QStringLiteral("paymentWaitText")), nullptr);
}

TEST_F(CheckoutPageTest, CancellingTheUnpaidOrderPlacesTheNewOneAtOnce)
{
    signInDemo();
    // Keeps the first order's number, to recognise it in the list after the new one has joined it.
    const QString unpaid = PaymentScreenTest::placeOrder();
    openCheckout(QStringLiteral("Starter"));
    service_->clearRequests();
    pressPlaceOrder();
    ASSERT_NE(awaitShown(QStringLiteral("dialogMessage")), nullptr);
    // The first action declines to continue paying, which here means cancelling the old order and
    // going on with the new one.
    clickShown(QStringLiteral("dialogAction0"));
    // The new order's link is confirmed first, then its wait opens.
    QQuickItem *confirmation = awaitShown(QStringLiteral("dialogMessage"));
    ASSERT_NE(confirmation, nullptr);
    // Both dialogs use the same object name. The payment link in the text shows that this is the
    // new order's confirmation and not the earlier question still closing.
    EXPECT_TRUE(confirmation->property("text").toString().contains(QStringLiteral("/pay/")));
    confirmMessage();
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("The unpaid order was cancelled. Please continue")));
    EXPECT_EQ(seenCount(kCheckoutSave), 1);
    const QList<OrderItem> orders = test::runTask(api_->getOrders());
    ASSERT_EQ(orders.size(), 2);
    // Newest first: the last entry is the old order, now with status 2 after the cancel, and the
    // first is the new one, still unpaid at 0.
    EXPECT_EQ(orders.last().tradeNo, unpaid);
    EXPECT_EQ(orders.last().status, 2);
    EXPECT_EQ(orders.first().status, 0);
    clickShown(QStringLiteral("paymentBack"));
    awaitIdle();
}

TEST_F(CheckoutPageTest, ARefusedCancelPlacesNoSecondOrder)
{
    signInDemo();
    PaymentScreenTest::placeOrder();
    openCheckout(QStringLiteral("Starter"));
    // Makes the service refuse the cancel. It is set once the unpaid order exists and before the
    // button is pressed.
    fault(kCheckoutCancelPath, "data-false");
    service_->clearRequests();
    pressPlaceOrder();
    ASSERT_NE(awaitShown(QStringLiteral("dialogMessage")), nullptr);
    clickShown(QStringLiteral("dialogAction0"));
    awaitIdle();
    // The cancel must have been tried once. Without this, the missing save below could also mean
    // that the submit stopped earlier.
    EXPECT_EQ(seenCount(QStringLiteral("POST ") + kCheckoutCancelPath), 1);
    // Compares the whole list, so a notice of success beside the error would fail the test.
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Couldn't cancel the unpaid order. No new order was placed")});
    EXPECT_EQ(kitHost->notices.value(0).second, MessageLevel::error);
    EXPECT_EQ(seenCount(kCheckoutSave), 0);
    EXPECT_EQ(test::runTask(api_->getOrders()).size(), 1);
}

TEST_F(CheckoutPageTest, AFreePlanNeedsNoPaymentMethod)
{
    signInDemo();
    fault(kCheckoutMethodsPath, "body", {{"body", R"({"data": []})"}});
    showPage(kCheckoutPlansPage);
    pickPlan(QStringLiteral("Trial"));
    clickShown(QStringLiteral("plansNext"));
    ASSERT_NE(awaitShown(QStringLiteral("checkoutNoMethods")), nullptr);
    EXPECT_EQ(shownText("checkoutNoMethods"), QStringLiteral("No payment methods available"));
    // The Trial plan leaves nothing to pay, so the order goes through with no method chosen, no
    // link to confirm and no payment wait.
    pressPlaceOrder();
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("checkoutPage")) == nullptr; }, 20s));
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("Payment received, your plan is active")));
    EXPECT_TRUE(waitUntil([&] { return subscribedPlan() == 4; }, 20s));
}

TEST_F(CheckoutPageTest, SomethingToPayNeedsAMethod)
{
    signInDemo();
    // The same empty list as for the free plan, but this plan costs something, so the order has to
    // stop here.
    fault(kCheckoutMethodsPath, "body", {{"body", R"({"data": []})"}});
    openCheckout(QStringLiteral("Starter"));
    ASSERT_NE(awaitShown(QStringLiteral("checkoutNoMethods")), nullptr);
    service_->clearRequests();
    pressPlaceOrder();
    window->settle(100);
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Choose a payment method")});
    EXPECT_FALSE(checkoutState()->submitting());
    // The method is checked before the search for unpaid orders, so a refused press sends no such
    // request.
    EXPECT_EQ(seenCount(QStringLiteral("GET /edge-a/api/v1/user/order/fetch")), 0);
}

TEST_F(CheckoutPageTest, ACheckoutClosedDuringTheSaveShowsNothing)
{
    signInDemo();
    openCheckout(QStringLiteral("Starter"));
    // Slows down one save, which leaves time to close the page while the request is on its way.
    fault(QStringLiteral("/edge-a/api/v1/user/order/save"), "slow", {{"delay_ms", 1500}, {"count", 1}});
    service_->clearRequests();
    pressPlaceOrder();
    ASSERT_TRUE(waitUntil([&] { return checkoutState() != nullptr && checkoutState()->submitting(); }, 10s));
    // The orders are fetched ahead of the save to look for an unpaid one. Once that request is
    // seen the submit is truly under way, and going back now meets it in the middle.
    ASSERT_TRUE(waitUntil([&] { return seenCount(QStringLiteral("GET /edge-a/api/v1/user/order/fetch")) >= 1; }));
    goBack();
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("checkoutPage")) == nullptr; }, 10s));
    // Closing the page does not call the order back: the save still arrives once and the order
    // exists at the service.
    EXPECT_TRUE(waitUntil([&] { return seenCount(kCheckoutSave) == 1; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return !test::runTask(api_->getOrders()).isEmpty(); }, 10s));
    // Gives a late payment dialog or notice time to appear before their absence is checked.
    window->settle(500);
    EXPECT_EQ(shown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogMessage")), nullptr);
    EXPECT_TRUE(noticeTexts().isEmpty()) << noticeTexts().join(u'|').toStdString();
    EXPECT_NE(shown(QStringLiteral("plansPage")), nullptr);
}

// From the minimum window size up, in both languages, a period's months
// and their word stay clear of its "Best value" pill and its price.
TEST_F(CheckoutPageTest, APeriodsWordsStayClearOfItsPillAndPrice)
{
    signInDemo();
    ASSERT_TRUE(waitUntil([&] { return subscribedPlan() == 1; }, 20s));
    openCheckout(QStringLiteral("Starter"), ScreenLook{test::ScreenSize::minimum});
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 4; }, 10s));
    // Texts, pill and price may have different parents, so their rectangles are compared in the
    // scene's coordinates.
    const auto sceneRect
        = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    for (const test::ScreenSize size : {test::ScreenSize::minimum, test::ScreenSize::mobile}) {
        for (const char *locale : {"en", "zh_CN"}) {
            window->apply(ScreenLook{size, QString::fromLatin1(locale)});
            window->settle(200);
            int pills = 0;
            for (QQuickItem *tile : tiles()) {
                QQuickItem *pill = test::ScreenWindow::findIn(tile, QStringLiteral("periodBestValue"));
                QQuickItem *price = test::ScreenWindow::findIn(tile, QStringLiteral("periodPrice"));
                ASSERT_NE(price, nullptr);
                // The words must end before whichever comes first on their right: the pill where
                // one is shown, otherwise the price.
                const qreal clearOf
                    = pill != nullptr && pill->isVisible() ? sceneRect(pill).left() : sceneRect(price).left();
                pills += pill != nullptr && pill->isVisible() ? 1 : 0;
                for (const char *name : {"periodMonths", "periodUnit", "periodLabel"}) {
                    QQuickItem *text = test::ScreenWindow::findIn(tile, QString::fromLatin1(name));
                    // A tile shows either months with their unit or a label, so some of the three
                    // names are missing or hidden.
                    if (text == nullptr || !text->isVisible()) {
                        continue;
                    }
                    // A text can be drawn wider than its item, so the right edge is moved to the
                    // implicit width: an item 40 wide whose text needs 52 counts as reaching 12
                    // further right.
                    const QRectF drawn
                        = sceneRect(text).adjusted(0, 0, text->property("implicitWidth").toReal() - text->width(), 0);
                    EXPECT_LE(drawn.right(), clearOf)
                        << name << " " << locale << " " << textIn(tile, name).toStdString();
                    EXPECT_TRUE(sceneRect(tile).contains(drawn)) << name << " " << locale;
                }
            }
            // Among the four Starter tiles just the yearly one has the pill. Counting it makes
            // sure that the distance to a pill was really measured.
            EXPECT_EQ(pills, 1) << locale;
            EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << locale;
            if (size == test::ScreenSize::minimum) {
                window->screenshot(QStringLiteral("checkout"));
            }
        }
    }
}

TEST_F(CheckoutPageTest, Screenshots)
{
    signInDemo();
    // Without the known plan the reset tile would be missing, and the loop below reads it at
    // position 3 in both languages.
    ASSERT_TRUE(waitUntil([&] { return subscribedPlan() == 1; }, 20s));
    openCheckout(QStringLiteral("Starter"));
    EXPECT_TRUE(waitUntil([&] { return tiles().size() == 4; }, 10s));
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        EXPECT_EQ(textIn(tiles().value(3), "periodLabel"),
            look.locale == u"zh_CN" ? QStringLiteral("流量重置包") : QStringLiteral("Traffic reset"));
        window->screenshot(QStringLiteral("checkout"));
    }
    // The second round repeats the looks with a coupon, which adds the discount line and changes
    // the coupon text, so the fit is checked again.
    applyCoupon(QStringLiteral("WELCOME15"));
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        window->screenshot(QStringLiteral("checkout"), QStringLiteral("coupon"));
    }
}

} // namespace
} // namespace tovrin
