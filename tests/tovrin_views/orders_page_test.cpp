#include "payment_screen_fixture.h"
#include "tovrin/state/tovrin_qml_records.h"

#include <QColor>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Level = MessageLevel;
using test::runTask;
using test::ScreenLook;
using test::waitUntil;

const QUrl kOrdersPage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinOrdersPage.qml"));
// The two paths are kept bare because `fault` takes them so; a request count needs the method and
// a space put before them, as in "GET " + path.
const QString kOrdersFetchPath = QStringLiteral("/edge-a/api/v1/user/order/fetch");
const QString kOrdersMethodsPath = QStringLiteral("/edge-a/api/v1/user/order/getPaymentMethod");

// One order of each status, as the service lists them.
const char *const kOrdersOfEveryStatus = R"({"data": [
  {"id": 16, "trade_no": "2026121400016", "period": "month_price", "status": 0, "total_amount": 1500,
   "created_at": 1765700000, "plan": {"id": 1, "name": "Starter"}},
  {"id": 15, "trade_no": "2026121400015", "period": "quarter_price", "status": 1, "total_amount": 4000,
   "created_at": 1765600000, "plan": {"id": 1, "name": "Starter"}},
  {"id": 14, "trade_no": "2026121400014", "period": "year_price", "status": 2, "total_amount": 28000,
   "created_at": 1765500000, "plan": {"id": 2, "name": "Pro"}},
  {"id": 13, "trade_no": "2026121400013", "period": "onetime_price", "status": 3, "total_amount": 49900,
   "created_at": 1765400000, "plan": {"id": 3, "name": "Lifetime"}},
  {"id": 12, "trade_no": "2026121400012", "period": "reset_price", "status": 4, "total_amount": 500,
   "created_at": 1765300000, "plan": null},
  {"id": 11, "trade_no": "2026121400011", "period": "deposit", "status": 9, "total_amount": 100,
   "created_at": 1765200000, "plan": {"id": 2, "name": "Pro"}}
]})";

// Signs in the demo account and adds lookups that work inside one card, since several cards hold
// items with the same object names.
class OrdersPageTest : public test::PaymentScreenTest {
protected:
    void SetUp() override
    {
        // The base goes first: it starts the container and runs `initTovrin`, which the sign-in
        // then relies on.
        test::PaymentScreenTest::SetUp();
        signInDemo();
    }

    // Opens the page and returns once its asynchronous content exists. Orders and faults that the
    // first list should reflect are set up before this call. A load that takes over 10 s is
    // recorded as a failure but does not stop the test, so callers still assert on the cards they
    // look up.
    QQuickItem *show(const ScreenLook &look = ScreenLook{})
    {
        QQuickItem *page = showPage(kOrdersPage, look);
        EXPECT_TRUE(waitUntil([&] { return loaded(); }, 10s));
        window->settle();
        return page;
    }
    // False while the loader is missing as well as while it has no item yet, which lets `show`
    // poll it from the start.
    [[nodiscard]] bool loaded() const
    {
        QQuickItem *loader = window->find(QStringLiteral("asyncLoader"));
        return loader != nullptr && loader->property("item").value<QQuickItem *>() != nullptr;
    }
    // Walks the item tree anew on each call, so the result is a snapshot; code that waits across a
    // reload has to ask again.
    [[nodiscard]] QList<QQuickItem *> cards() const
    {
        QList<QQuickItem *> found;
        collectCards(window->root(), found);
        return found;
    }
    // Depth first, and it does not descend into a card once found. Visibility is not looked at, so
    // a hidden card would count too.
    static void collectCards(QQuickItem *item, QList<QQuickItem *> &found)
    {
        if (item->objectName() == u"orderCard") {
            found.append(item);
            return;
        }
        for (QQuickItem *child : item->childItems()) {
            collectCards(child, found);
        }
    }
    // Matches on the order the card holds, not on its text, so it works whatever the card
    // displays. Null when no card has the trade number, which a polling caller must allow for.
    [[nodiscard]] QQuickItem *cardOf(const QString &tradeNo) const
    {
        for (QQuickItem *card : cards()) {
            if (card->property("order").value<QmlOrderItem>().tradeNo() == tradeNo) {
                return card;
            }
        }
        return nullptr;
    }
    // Empty both when the item is missing and when its text is blank; a comparison with a
    // non-empty text fails in either case.
    [[nodiscard]] static QString textIn(QQuickItem *card, const char *name)
    {
        QQuickItem *text = test::ScreenWindow::findIn(card, QString::fromLatin1(name));
        return text != nullptr ? text->property("text").toString() : QString();
    }
    // Needs a card that contains an `orderActions` item. `isVisible` is the effective visibility,
    // so a hidden parent makes this false as well.
    [[nodiscard]] static bool actionsShown(QQuickItem *card)
    {
        return test::ScreenWindow::findIn(card, QStringLiteral("orderActions"))->isVisible();
    }
};

TEST_F(OrdersPageTest, EachStatusReadsAndTintsAsTheTableSays)
{
    fault(kOrdersFetchPath, "body", {{"body", kOrdersOfEveryStatus}});
    show();
    // The neutral tone is read from the page rather than written down, so the three rows that use
    // it follow whatever the current theme gives secondary text.
    const QColor secondary = window->find(QStringLiteral("orderMeta"))->property("color").value<QColor>();
    // The rows also cover the fallbacks. Amounts come in hundredths, so 1500 reads ¥15.00; order
    // 12 has no plan and is named "Order #12"; the period "deposit" has no label and is shown as
    // it came; status 9 is outside the known ones and reads "Unknown".
    const struct {
        const char *tradeNo;
        const char *name;
        const char *status;
        QColor tone;
        const char *amount;
    } cases[] = {
        {"2026121400016", "Starter", "Unpaid", QColor::fromRgba(0xFFF8C645), "Monthly  ·  ¥15.00"},
        {"2026121400015", "Starter", "Activating", QColor::fromRgba(0xFF34C759), "Quarterly  ·  ¥40.00"},
        {"2026121400014", "Pro", "Cancelled", secondary, "Yearly  ·  ¥280.00"},
        {"2026121400013", "Lifetime", "Completed", QColor::fromRgba(0xFF34C759), "One-time  ·  ¥499.00"},
        {"2026121400012", "Order #12", "Credited", secondary, "Traffic reset  ·  ¥5.00"},
        {"2026121400011", "Pro", "Unknown", secondary, "deposit  ·  ¥1.00"},
    };
    // Checked before the lookups, because they would not notice a surplus card.
    ASSERT_EQ(cards().size(), 6);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tradeNo);
        QQuickItem *card = cardOf(QString::fromLatin1(c.tradeNo));
        ASSERT_NE(card, nullptr);
        // The expected texts are decoded as UTF-8, since the amounts contain "¥" and "·", which
        // Latin-1 decoding would garble.
        EXPECT_EQ(textIn(card, "orderName"), QString::fromUtf8(c.name));
        EXPECT_EQ(textIn(card, "orderStatus"), QString::fromUtf8(c.status));
        EXPECT_EQ(
            test::ScreenWindow::findIn(card, QStringLiteral("orderStatus"))->property("color").value<QColor>(), c.tone);
        EXPECT_EQ(textIn(card, "orderAmount"), QString::fromUtf8(c.amount));
        // Only the end of the line is compared; what stands before the trade number is left open.
        EXPECT_TRUE(textIn(card, "orderMeta").endsWith(QStringLiteral("  ·  ") + QString::fromLatin1(c.tradeNo)));
        // Both sides are booleans: the actions must show on the unpaid order and be hidden on the
        // other five.
        EXPECT_EQ(actionsShown(card), QString::fromLatin1(c.tradeNo) == u"2026121400016");
    }
}

TEST_F(OrdersPageTest, AFreshAccountHasNoOrders)
{
    show();
    QQuickItem *empty = window->find(QStringLiteral("ordersEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("No orders yet"));
    EXPECT_TRUE(cards().isEmpty());
}

// With one method there is nothing to choose: straight to checkout.
TEST_F(OrdersPageTest, OneMethodGoesStraightToCheckout)
{
    const QString trade = placeOrder();
    fault(kOrdersMethodsPath, "body",
        {{"body", R"({"data": [{"id": 2, "name": "Bank transfer", "payment": "StandInCopy"}]})"}, {"count", 1}});
    show();
    QQuickItem *card = cardOf(trade);
    ASSERT_NE(card, nullptr);
    click(test::ScreenWindow::findIn(card, QStringLiteral("orderPay")));
    // Read straight after the click, with no wait between: the card must be busy before any answer
    // arrives.
    EXPECT_TRUE(card->property("cardState").value<QObject *>()->property("busy").toBool());
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("paymentMethodRow")), nullptr);
    EXPECT_EQ(clipboardText(), QStringLiteral("Tovrin Stand-in Bank, account 0000 1111 2222, reference ") + trade);
    EXPECT_TRUE(card->property("cardState").value<QObject *>()->property("busy").toBool()) << "busy while it waits";
    clickShown(QStringLiteral("paymentBack"));
    // Waited for, because the payment ends some time after the press on Back.
    EXPECT_TRUE(waitUntil([&] { return !card->property("cardState").value<QObject *>()->property("busy").toBool(); }));
}

// Several methods are offered; the chosen one pays, and the list follows.
TEST_F(OrdersPageTest, SeveralMethodsAreOfferedAndTheChosenOnePays)
{
    const QString trade = placeOrder();
    show();
    click(test::ScreenWindow::findIn(cardOf(trade), QStringLiteral("orderPay")));
    ASSERT_NE(awaitShown(QStringLiteral("paymentMethodRow")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("Payment method"));
    QList<QQuickItem *> rows;
    // Runs at most once, as `row` is set to null after the first pass. It takes the first visible
    // row and collects its siblings of the same name; with no row shown the list stays empty and
    // the size check fails.
    for (QQuickItem *row = shown(QStringLiteral("paymentMethodRow")); row != nullptr; row = nullptr) {
        for (QQuickItem *sibling : row->parentItem()->childItems()) {
            if (sibling->objectName() == u"paymentMethodRow") {
                rows.append(sibling);
            }
        }
    }
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->property("modelData").toString(), QStringLiteral("Bank transfer"));
    click(rows[1]);
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
    visit(origin() + QStringLiteral("/pay/") + trade);
    clickShown(QStringLiteral("paymentPaid"));
    EXPECT_TRUE(waitUntil(
        [&] {
            // Looked up on each poll and allowed to be null, so the wait holds even if the reload
            // replaces the cards.
            QQuickItem *card = cardOf(trade);
            return card != nullptr && textIn(card, "orderStatus") == u"Completed";
        },
        30s))
        << "the list reloads once paid";
    EXPECT_TRUE(kitHost->noticeTexts().contains(QStringLiteral("Payment received, your plan is active")));
}

TEST_F(OrdersPageTest, ThePickerCancelsWithNothing)
{
    const QString trade = placeOrder();
    show();
    QQuickItem *card = cardOf(trade);
    click(test::ScreenWindow::findIn(card, QStringLiteral("orderPay")));
    clickShown(QStringLiteral("paymentMethodCancel"));
    // The payment must have ended before the two checks below mean anything; earlier, a missing
    // checkout request could simply be one not sent yet.
    EXPECT_TRUE(waitUntil([&] { return !card->property("cardState").value<QObject *>()->property("busy").toBool(); }));
    EXPECT_EQ(shown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_EQ(seenCount(QStringLiteral("POST /edge-a/api/v1/user/order/checkout")), 0);
}

TEST_F(OrdersPageTest, NoMethodsSaysSo)
{
    const QString trade = placeOrder();
    fault(kOrdersMethodsPath, "body", {{"body", R"({"data": []})"}, {"count", 1}});
    show();
    QQuickItem *card = cardOf(trade);
    click(test::ScreenWindow::findIn(card, QStringLiteral("orderPay")));
    EXPECT_TRUE(waitUntil([&] { return !card->property("cardState").value<QObject *>()->property("busy").toBool(); }));
    // The whole list is compared, so a second notice would fail the test too.
    EXPECT_EQ(kitHost->notices,
        (QList<std::pair<QString, Level>>{{QStringLiteral("No payment methods available"), Level::error}}));
}

// A confirmed cancel cancels and reloads; a refusal says so and reloads
// nothing. Each case has its order: the stand-in acts before its fault
// replaces the answer.
TEST_F(OrdersPageTest, CancelAsksFirstAndARefusalIsNoCancellation)
{
    // A null `fault` leaves the service's answer alone.
    struct Case {
        const char *fault;
        QString notice;
        bool cancelled;
    };
    // The first refusal brings no message, so the page's own text is expected; the second comes
    // with status 400 and its message is shown as sent.
    const Case cases[] = {
        {"data-false", QStringLiteral("Couldn't cancel the order. Refresh and try again"), false},
        {"status", QStringLiteral("Order status has changed, please refresh"), false},
        {nullptr, QStringLiteral("Order cancelled"), true},
    };
    QStringList trades;
    // All three are placed before the page opens, so no case needs a reload to find its card.
    for (int i = 0; i < 3; ++i) {
        trades.append(placeOrder());
    }
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "no fault");
        const QString trade = trades.takeFirst();
        if (c.fault != nullptr) {
            fault(QStringLiteral("/edge-a/api/v1/user/order/cancel"), c.fault,
                {{"status", 400}, {"message", "Order status has changed, please refresh"}, {"count", 1}});
        }
        kitHost->notices.clear();
        // Requests add up over the test, so "no reload" is judged against the count just before
        // the click.
        const int fetched = seenCount(QStringLiteral("GET ") + kOrdersFetchPath);
        click(test::ScreenWindow::findIn(cardOf(trade), QStringLiteral("orderCancel")));
        QQuickItem *message = awaitShown(QStringLiteral("dialogMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->property("text").toString(), QStringLiteral("Cancel this order?"));
        EXPECT_EQ(shown(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("Cancel order"));
        confirmMessage();
        ASSERT_TRUE(waitUntil([&] { return !kitHost->notices.isEmpty(); }));
        EXPECT_EQ(kitHost->notices.value(0),
            (std::pair<QString, Level>{c.notice, c.cancelled ? Level::success : Level::error}));
        if (c.cancelled) {
            EXPECT_TRUE(waitUntil([&] {
                QQuickItem *card = cardOf(trade);
                return card != nullptr && textIn(card, "orderStatus") == u"Cancelled";
            }));
        } else {
            // Something that must not happen cannot be waited for; the pause gives a wrong reload
            // time to show up in the count.
            window->settle(300);
            EXPECT_EQ(seenCount(QStringLiteral("GET ") + kOrdersFetchPath), fetched) << "no reload";
            EXPECT_TRUE(actionsShown(cardOf(trade)));
        }
    }
}

TEST_F(OrdersPageTest, ANoToTheQuestionCancelsNothing)
{
    const QString trade = placeOrder();
    show();
    click(test::ScreenWindow::findIn(cardOf(trade), QStringLiteral("orderCancel")));
    click(awaitShown(QStringLiteral("dialogAction0")));
    // Leaves time for a request or notice that should not come.
    window->settle(300);
    EXPECT_EQ(seenCount(QStringLiteral("POST /edge-a/api/v1/user/order/cancel")), 0);
    EXPECT_TRUE(kitHost->notices.isEmpty());
}

TEST_F(OrdersPageTest, Screenshots)
{
    fault(kOrdersFetchPath, "body", {{"body", kOrdersOfEveryStatus}});
    show();
    // One page goes through every look, so this also covers restyling a page that is already open.
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the entries that do not fit.
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        window->screenshot(QStringLiteral("orders"));
    }
}

// The method picker in every look: opened from an unpaid order, cancelled
// after each shot so the next look opens it afresh.
TEST_F(OrdersPageTest, PickerScreenshots)
{
    const QString trade = placeOrder();
    show();
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        QQuickItem *card = cardOf(trade);
        ASSERT_NE(card, nullptr);
        click(test::ScreenWindow::findIn(card, QStringLiteral("orderPay")));
        ASSERT_NE(awaitShown(QStringLiteral("paymentMethodRow")), nullptr);
        EXPECT_EQ(test::textFitFaults(shown(QStringLiteral("dialogSurface"))), QStringList())
            << look.locale.toStdString();
        window->screenshot(QStringLiteral("payment-methods"));
        clickShown(QStringLiteral("paymentMethodCancel"));
        // The card must be free again before the next round presses its pay button.
        ASSERT_TRUE(
            waitUntil([&] { return !card->property("cardState").value<QObject *>()->property("busy").toBool(); }));
        // The next look's press reaches the card once the picker has left.
        awaitRest();
        // `shown` already passes over a picker that is closing, so this alone would not prove it
        // gone from the screen; the wait for rest before it does that.
        ASSERT_EQ(shown(QStringLiteral("paymentMethodRow")), nullptr);
    }
}

} // namespace
} // namespace tovrin
