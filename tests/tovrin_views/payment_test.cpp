#include "desktop_link_opener.h"
#include "payment_screen_fixture.h"
#include "tovrin/views/texts/tovrin_texts.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Level = MessageLevel;
using test::runTask;
using test::waitUntil;

const QUrl kPaymentOrdersPage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinOrdersPage.qml"));
// Expected word for word; several tests compare the whole list of notices with it.
const QString kPaymentReceived = QStringLiteral("Payment received, your plan is active");
// The wait dialog's text once the link has opened; the next constant is its text when it has not.
// One dialog can change from the second to the first while it stands.
const QString kPaymentOnPage
    = QStringLiteral("Finish paying on the page that opened. Your plan activates automatically.");
const QString kPaymentPageNotOpened
    = QStringLiteral("The payment page did not open. Use \"Reopen\" to try again or to copy its link, then finish "
                     "paying in a browser. Your plan activates automatically.");
// Expected only after a press on the paid button; a poll tick that finds the order unpaid says
// nothing.
const QString kPaymentNotYet
    = QStringLiteral("Payment not received yet. If you've paid, it will be processed within 5 minutes.");

// Starts each test with the demo account signed in, its managed profile present and the orders
// page open.
class PaymentTest : public test::PaymentScreenTest {
protected:
    void SetUp() override
    {
        test::PaymentScreenTest::SetUp();
        signInDemo();
        // The profile arrives in the background after sign-in. Its update date must be set before
        // a test begins, because the link payment compares the date before and after paying, and a
        // late first update would pass for the one the payment causes. A failed assertion here
        // keeps the test body from running.
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<Profile> managed = profileLabelled(test::managedLabel);
                return managed && managed->lastUpdateDate;
            },
            30s))
            << "the managed profile never arrived";
        drain();
        page = showPage(kPaymentOrdersPage);
        ASSERT_NE(page, nullptr);
    }

    // Asks through `api_` instead of reading the page, so it gives the order's state at the
    // service even if the app's list is behind. Empty when no order has the trade number, which
    // differs from status 0, an unpaid order.
    [[nodiscard]] std::optional<std::int64_t> orderStatus(const QString &tradeNo)
    {
        for (const OrderItem &order : runTask(api_->getOrders())) {
            if (order.tradeNo == tradeNo) {
                return order.status;
            }
        }
        return std::nullopt;
    }
    void checkAnswers(const char *body, int count = 1)
    {
        fault(test::kPaymentCheckPath, "body", {{"body", body}, {"count", count}});
    }

    // The view handed to `payOrder`; set in `SetUp`.
    QQuickItem *page = nullptr;
};

// One dialog at a time: the link's confirmation, then the wait. Once the
// stand-in has the money, the next tick ends the wait and the orders, the
// user, the subscription and the managed profile follow.
TEST_F(PaymentTest, LinkPaymentOpensThePageAndTheNextTickClosesAsPaid)
{
    const QString trade = placeOrder();
    // Kept for its update date, which must have changed by the end.
    const std::optional<Profile> before = profileLabelled(test::managedLabel);
    // Counts below start from the payment, so the requests made by sign-in and by opening the page
    // do not satisfy them.
    service_->clearRequests();
    startPaying(page, 1, trade);

    const QString link = origin() + QStringLiteral("/pay/") + trade;
    EXPECT_EQ(awaitShown(QStringLiteral("dialogMessage"))->property("text").toString(), link);
    EXPECT_EQ(shown(QStringLiteral("paymentWaitText")), nullptr) << "no wait under the confirmation";
    EXPECT_TRUE(openedLinks.isEmpty()) << "nothing opens before the user agrees";
    confirmMessage();
    ASSERT_EQ(openedLinks, QList<QUrl>{QUrl(link)});
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("paymentWaitText"))->property("text").toString(),
        QStringLiteral("Finish paying on the page that opened. Your plan activates automatically."));
    EXPECT_NE(shown(QStringLiteral("paymentReopen")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogMessage")), nullptr);

    // The first answer, still unpaid, comes late, as on a busy machine.
    fault(test::kPaymentCheckPath, "body", {{"body", R"({"data": 0})"}, {"delay_ms", 600}, {"count", 1}});
    EXPECT_TRUE(firePollTick());
    // This shows only that the question reached the service; with the 600 ms delay its answer is
    // still out.
    ASSERT_TRUE(waitUntil([&] { return seenCount(QStringLiteral("GET ") + test::kPaymentCheckPath) == 1; }));
    // A tick fired while a question is out is skipped, so without this wait the tick after the
    // visit could do nothing and the payment would never be seen.
    ASSERT_TRUE(awaitNoCheck());
    window->settle(100);
    EXPECT_FALSE(paid.has_value()) << "unpaid: still waiting";

    visit(link);
    // Taken after the money is in and before the tick, so that only a reload caused by the paid
    // answer can raise the count.
    const int ordersBefore = seenCount(QStringLiteral("GET /edge-a/api/v1/user/order/fetch"));
    EXPECT_TRUE(firePollTick());
    ASSERT_TRUE(awaitPaid());
    EXPECT_TRUE(*paid);
    EXPECT_TRUE(noticeTexts().contains(kPaymentReceived)) << noticeTexts().join(u'|').toStdString();
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("paymentWaitText")) == nullptr; }));
    EXPECT_EQ(pollTimers->pending(), 0) << "the poll ends with its dialog";
    EXPECT_TRUE(
        waitUntil([&] { return seenCount(QStringLiteral("GET /edge-a/api/v1/user/order/fetch")) > ordersBefore; }));
    EXPECT_GE(seenCount(QStringLiteral("GET /edge-a/api/v1/user/info")), 1);
    EXPECT_GE(seenCount(QStringLiteral("GET /edge-a/api/v1/user/getSubscribe")), 1);
    // The profile is applied in the background after `paid` is set, hence a wait of its own. Both
    // copies must exist and their dates must differ.
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<Profile> after = profileLabelled(test::managedLabel);
            return after && before && after->lastUpdateDate != before->lastUpdateDate;
        },
        20s))
        << "the managed profile follows the subscription";
    // Status 3 is what the orders page shows as "Completed".
    EXPECT_EQ(orderStatus(trade), 3);
}

// Declining the link leaves nothing to wait for: no wait dialog telling
// the user to finish on a page that never opened; the order stays unpaid.
TEST_F(PaymentTest, DecliningTheLinkEndsThePaymentWithoutAWait)
{
    const QString trade = placeOrder();
    startPaying(page, 1, trade);
    ASSERT_NE(awaitShown(QStringLiteral("dialogMessage")), nullptr);
    // The first action is the refusal; `confirmMessage` presses the second.
    click(awaitShown(QStringLiteral("dialogAction0")));
    ASSERT_TRUE(awaitPaid());
    EXPECT_FALSE(*paid);
    // The answered confirmation leaves with its exit motion; then nothing
    // stays, and nothing came after it.
    awaitRest();
    EXPECT_EQ(shown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogMessage")), nullptr);
    EXPECT_TRUE(openedLinks.isEmpty());
    EXPECT_EQ(pollTimers->pending(), 0);
    // Declining touches only the payment: the order is still there with status 0 and can be paid
    // later.
    EXPECT_EQ(orderStatus(trade), 0);
}

// Details other than a link are copied, and the wait offers no "Reopen".
TEST_F(PaymentTest, CopyPaymentPutsTheDetailsOnTheClipboard)
{
    const QString trade = placeOrder();
    startPaying(page, 2, trade);
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_EQ(clipboardText(), QStringLiteral("Tovrin Stand-in Bank, account 0000 1111 2222, reference ") + trade);
    // The copy is the first thing reported, before the dialog is answered.
    EXPECT_EQ(kitHost->notices.value(0),
        (std::pair<QString, Level>{QStringLiteral("Payment details copied to clipboard"), Level::success}));
    EXPECT_EQ(shown(QStringLiteral("paymentWaitText"))->property("text").toString(),
        QStringLiteral("Finish paying. Your plan activates automatically."));
    EXPECT_EQ(shown(QStringLiteral("paymentReopen")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogMessage")), nullptr) << "no link to confirm";
    EXPECT_TRUE(openedLinks.isEmpty());

    visit(origin() + QStringLiteral("/pay/") + trade);
    // No tick is fired here, so it is the press that asks the service and finds the order paid.
    clickShown(QStringLiteral("paymentPaid"));
    ASSERT_TRUE(awaitPaid());
    EXPECT_TRUE(*paid);
    EXPECT_TRUE(noticeTexts().contains(kPaymentReceived));
}

// Nothing to pay: no dialog at all, the notice and the refreshes.
TEST_F(PaymentTest, AFreeOrderIsPaidWithoutADialog)
{
    // Plan 4 costs nothing for this period. Method 1 would otherwise lead to a link, so the
    // absence of any dialog comes from the price and not from the method.
    const QString trade = placeOrder(4, QStringLiteral("month_price"));
    service_->clearRequests();
    startPaying(page, 1, trade);
    ASSERT_TRUE(awaitPaid());
    EXPECT_TRUE(*paid);
    EXPECT_EQ(shown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_TRUE(openedLinks.isEmpty());
    EXPECT_EQ(noticeTexts(), QStringList{kPaymentReceived});
    // Exactly one each, where the link payment accepts one or more: the refresh after paying must
    // not ask twice.
    EXPECT_EQ(seenCount(QStringLiteral("GET /edge-a/api/v1/user/info")), 1);
    EXPECT_EQ(seenCount(QStringLiteral("GET /edge-a/api/v1/user/getSubscribe")), 1);
    EXPECT_EQ(orderStatus(trade), 3);
}

// What the service answers to a check, and what the wait makes of it.
TEST_F(PaymentTest, ThePollClosesOnPaidOrCancelledAndWaitsOnTheRest)
{
    // `manual` chooses the press over the tick. An empty `result` means the dialog must still be
    // waiting after the answer.
    struct Case {
        const char *answer;
        bool manual;
        std::optional<bool> result;
        QStringList notices;
    };
    // Statuses 4 and 1 both count as paid and 2 as cancelled. The unknown 7 appears twice to show
    // the difference in speech: silent on a tick, a notice on a press. An answer that is no number
    // leaves a tick waiting in silence.
    const Case cases[] = {
        {R"({"data": 4})", false, true, {kPaymentReceived}},
        {R"({"data": 1})", true, true, {kPaymentReceived}},
        {R"({"data": 2})", false, false, {QStringLiteral("Order cancelled")}},
        {R"({"data": 7})", false, std::nullopt, {}},
        {R"({"data": 7})", true, std::nullopt, {kPaymentNotYet}},
        {R"({"data": "late"})", false, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.manual ? " manual" : " tick"));
        const QString trade = placeOrder();
        // Without the reset, the answer of the case before would satisfy `awaitPaid` at once.
        paid.reset();
        kitHost->notices.clear();
        startPaying(page, 2, trade);
        ASSERT_NE(awaitShown(QStringLiteral("paymentPaid")), nullptr);
        // Cleared a second time, because method 2 has reported its copied details since the first
        // and the exact comparison below would include that.
        kitHost->notices.clear();
        checkAnswers(c.answer);
        // The count runs on through all the cases, so each one looks for a single request more
        // than it found.
        const int asked = seenCount(QStringLiteral("GET ") + test::kPaymentCheckPath);
        if (c.manual) {
            clickShown(QStringLiteral("paymentPaid"));
        } else {
            EXPECT_TRUE(firePollTick());
        }
        ASSERT_TRUE(
            waitUntil([&] { return seenCount(QStringLiteral("GET ") + test::kPaymentCheckPath) == asked + 1; }));
        if (c.result) {
            ASSERT_TRUE(awaitPaid());
            EXPECT_EQ(*paid, *c.result);
        } else {
            // Gives the answer time to be handled, so that an empty `paid` means the dialog chose
            // to wait.
            window->settle(300);
            EXPECT_FALSE(paid.has_value());
        }
        // Compared in full but polled, as a notice may come slightly after the result.
        EXPECT_TRUE(waitUntil([&] { return noticeTexts() == c.notices; }, 5s))
            << noticeTexts().join(u'|').toStdString();
        // A case that is still waiting is ended by hand, so the next one starts with no payment
        // under way.
        if (!paid) {
            clickShown(QStringLiteral("paymentBack"));
            ASSERT_TRUE(awaitPaid());
            EXPECT_FALSE(*paid) << "back leaves it unpaid";
        }
        // The dialog has to be off before the next round, which would otherwise find this one's
        // paid button.
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("paymentWaitText")) == nullptr; }));
    }
}

// A tick and the presses share one question: never two at once.
TEST_F(PaymentTest, QuickPressesAndTicksSendOneRequest)
{
    const QString trade = placeOrder();
    startPaying(page, 2, trade);
    QQuickItem *paidButton = awaitShown(QStringLiteral("paymentPaid"));
    ASSERT_NE(paidButton, nullptr);
    // The 800 ms delay keeps the first question out while the second press and the tick arrive,
    // which is what brings them into conflict.
    fault(test::kPaymentCheckPath, "slow", {{"delay_ms", 800}, {"count", 1}});
    const QString line = QStringLiteral("GET ") + test::kPaymentCheckPath;
    kitHost->notices.clear();
    click(paidButton);
    click(paidButton);
    // True only says that a tick was pending and fired; that it sent nothing is proved by the
    // request count below.
    EXPECT_TRUE(firePollTick());
    ASSERT_TRUE(waitUntil([&] { return kitHost->notices.size() == 1; }, 10s));
    // Time for a second request or notice to turn up, if one were coming.
    window->settle(200);
    EXPECT_EQ(seenCount(line), 1);
    EXPECT_EQ(noticeTexts(), QStringList{kPaymentNotYet});

    // A failing tick stays silent and the poll goes on; a failing press says so.
    fault(test::kPaymentCheckPath, "status", {{"status", 500}, {"message", "Check failed"}, {"count", 2}});
    kitHost->notices.clear();
    EXPECT_TRUE(firePollTick());
    // Two in all: the one question shared by the presses above, and this tick's.
    ASSERT_TRUE(waitUntil([&] { return seenCount(line) == 2; }));
    ASSERT_TRUE(awaitNoCheck());
    window->settle(300);
    EXPECT_TRUE(kitHost->notices.isEmpty()) << noticeTexts().join(u'|').toStdString();
    EXPECT_EQ(pollTimers->pending(), 1) << "the poll goes on";
    // Takes the second of the two faulted answers; the tick had the first.
    click(paidButton);
    EXPECT_TRUE(waitUntil([&] { return noticeTexts() == QStringList{QStringLiteral("Check failed")}; }));
    clickShown(QStringLiteral("paymentBack"));
    ASSERT_TRUE(awaitPaid());
    EXPECT_FALSE(*paid);
}

// The order is paid even when the user cannot be reloaded afterwards: the
// payment counts, the failure shows on its own, the checkout would close.
TEST_F(PaymentTest, AFailedRefreshAfterPaymentStillCountsAsPaid)
{
    const QString trade = placeOrder();
    startPaying(page, 2, trade);
    ASSERT_NE(awaitShown(QStringLiteral("paymentPaid")), nullptr);
    // Paid before the tick, while the user request is made to fail afterwards, so the failure
    // falls on the refresh and not on the payment.
    visit(origin() + QStringLiteral("/pay/") + trade);
    fault(QStringLiteral("/edge-a/api/v1/user/info"), "status", {{"status", 500}, {"message", "User service down"}});
    kitHost->notices.clear();
    EXPECT_TRUE(firePollTick());
    ASSERT_TRUE(awaitPaid());
    EXPECT_TRUE(*paid);
    // The order counts: the payment is reported first and the failed refresh after it, as a
    // separate error.
    EXPECT_EQ(kitHost->notices,
        (QList<std::pair<QString, Level>>{
            {kPaymentReceived, Level::success}, {QStringLiteral("User service down"), Level::error}}));
}

// A failed checkout leaves the order unpaid and says why.
TEST_F(PaymentTest, AFailedCheckoutAnswersFalse)
{
    const QString trade = placeOrder();
    fault(QStringLiteral("/edge-a/api/v1/user/order/checkout"), "status",
        {{"status", 400}, {"message", "Payment method is not available"}, {"count", 1}});
    // Method 1 would normally ask about a link; with the checkout refused, the payment ends
    // without any dialog being answered.
    startPaying(page, 1, trade);
    ASSERT_TRUE(awaitPaid());
    EXPECT_FALSE(*paid);
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Payment method is not available")});
    EXPECT_EQ(orderStatus(trade), 0);
}

// A link that is no web address fails only its own opening, shown.
TEST_F(PaymentTest, ALinkThatIsNoWebAddressShowsItsErrorAndKeepsWaiting)
{
    const QString trade = placeOrder();
    // The answer still has the form of a link, so it passes through the usual confirmation and
    // fails only when it is to be opened.
    fault(QStringLiteral("/edge-a/api/v1/user/order/checkout"), "body",
        {{"body", R"({"type": 1, "data": "httpx:/nowhere"})"}, {"count", 1}});
    startPaying(page, 1, trade);
    confirmMessage();
    ASSERT_NE(awaitShown(QStringLiteral("paymentReopen")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("paymentWaitText")), kPaymentPageNotOpened) << "nothing opened";
    EXPECT_TRUE(openedLinks.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return noticeTexts() == QStringList{QStringLiteral("Invalid URL: httpx:/nowhere")}; }))
        << noticeTexts().join(u'|').toStdString();
    // "Reopen" asks again.
    clickShown(QStringLiteral("paymentReopen"));
    EXPECT_NE(awaitShown(QStringLiteral("dialogMessage")), nullptr);
    // Declining here is not the same as declining the first time: the wait is already open and
    // stays, so Back is still needed to end the payment.
    click(awaitShown(QStringLiteral("dialogAction0")));
    window->settle(500);
    clickShown(QStringLiteral("paymentBack"));
    ASSERT_TRUE(awaitPaid());
    EXPECT_FALSE(*paid);
}

// On a desktop that cannot open links (its xdg-open finds no browser), "Go"
// ends in a notice that says why and copies the link; the wait never speaks
// of a page that opened, "Reopen" reports the same way, and once the desktop
// opens the page the wait says so.
TEST_F(PaymentTest, APaymentPageTheDesktopCannotOpenIsReportedWithItsLinkToCopy)
{
    // Set up before the payment starts. It refuses links until told otherwise and keeps a list of
    // those handed to it.
    test::DesktopLinkOpener desktop;
    const QString trade = placeOrder();
    const QString link = origin() + QStringLiteral("/pay/") + trade;
    // Used for both refusals, so "Reopen" must report in the very words of the first attempt.
    const std::pair<QString, Level> refused{test::DesktopLinkOpener::refusalNotice(link), Level::error};
    startPaying(page, 1, trade);
    ASSERT_NE(awaitShown(QStringLiteral("dialogMessage")), nullptr);
    confirmMessage();
    ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
    EXPECT_EQ(desktop.handed(), QStringList{link});
    EXPECT_EQ(textOf(QStringLiteral("paymentWaitText")), kPaymentPageNotOpened);
    EXPECT_EQ(kitHost->notices, (QList<std::pair<QString, Level>>{refused}));
    ASSERT_EQ(kitHost->noticeActions.size(), 1);
    EXPECT_EQ(kitHost->noticeActions[0].first, refused.first);
    EXPECT_EQ(kitHost->noticeActions[0].second.first, QStringLiteral("Copy link"));
    // Copied out of the list before it is called, because running it raises another notice through
    // the same host that owns the list.
    const std::function<void()> copy = kitHost->noticeActions[0].second.second;
    copy();
    EXPECT_EQ(clipboardText(), link);
    EXPECT_EQ(kitHost->notices.last(), (std::pair<QString, Level>{QStringLiteral("Link copied"), Level::success}));

    // The same open dialog is restyled, with the longer text of a page that did not open, to see
    // that it fits a narrow window in both languages.
    for (const char *locale : {"en", "zh_CN"}) {
        window->apply(test::ScreenLook{test::ScreenSize::mobile, QString::fromLatin1(locale)});
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(shown(QStringLiteral("dialogSurface"))).join(u'\n').toStdString(), "") << locale;
        window->screenshot(QStringLiteral("payment-wait"), QStringLiteral("link-not-opened"));
    }
    // Back to the default look, as the checks that follow compare English text.
    window->apply(test::ScreenLook{});
    window->settle(200);

    clickShown(QStringLiteral("paymentReopen"));
    ASSERT_NE(awaitShown(QStringLiteral("dialogMessage")), nullptr);
    confirmMessage();
    // Counted by notices that carry a button, since "Link copied" has been added to the plain list
    // in between.
    ASSERT_TRUE(waitUntil([&] { return kitHost->noticeActions.size() == 2; }));
    EXPECT_EQ(desktop.handed(), (QStringList{link, link}));
    EXPECT_EQ(kitHost->notices.last(), refused);
    EXPECT_EQ(kitHost->noticeActions[1].second.first, QStringLiteral("Copy link"));
    EXPECT_EQ(textOf(QStringLiteral("paymentWaitText")), kPaymentPageNotOpened);

    desktop.setRefusing(false);
    clickShown(QStringLiteral("paymentReopen"));
    ASSERT_NE(awaitShown(QStringLiteral("dialogMessage")), nullptr);
    confirmMessage();
    // Polled, because the dialog is already on screen with the other text and changes it only once
    // the link has opened.
    EXPECT_TRUE(waitUntil([&] { return textOf(QStringLiteral("paymentWaitText")) == kPaymentOnPage; }))
        << textOf(QStringLiteral("paymentWaitText")).toStdString();
    // Three attempts, three links handed over: the two refused and the one that opened.
    EXPECT_EQ(desktop.handed().size(), 3);
    EXPECT_EQ(kitHost->noticeActions.size(), 2) << "nothing more to report";

    clickShown(QStringLiteral("paymentBack"));
    ASSERT_TRUE(awaitPaid());
    EXPECT_FALSE(*paid);
}

TEST_F(PaymentTest, Screenshots)
{
    // Two methods, two languages and two sizes make eight payments. The four by link give two
    // pictures each and the four by copy one, so twelve in all.
    for (const int method : {1, 2}) {
        for (const char *locale : {"en", "zh_CN"}) {
            for (const test::ScreenSize size : {test::ScreenSize::mobile, test::ScreenSize::desktop}) {
                const QString trade = placeOrder();
                // `placeOrder` goes straight to the API, past the app's state, so the order list
                // is told by hand to load again.
                container().invalidate(tovrinOrdersProvider);
                paid.reset();
                window->apply(test::ScreenLook{size, QString::fromLatin1(locale)});
                startPaying(page, method, trade);
                if (method == 1) {
                    // The confirmation alone, then the wait alone.
                    ASSERT_NE(awaitShown(QStringLiteral("dialogMessage")), nullptr);
                    window->screenshot(QStringLiteral("payment-wait"), QStringLiteral("link-confirm"));
                    // Accepts the link, so that the wait dialog follows as it does for method 2.
                    click(awaitShown(QStringLiteral("dialogAction1")));
                }
                ASSERT_NE(awaitShown(QStringLiteral("paymentWaitText")), nullptr);
                EXPECT_EQ(test::textFitFaults(shown(QStringLiteral("dialogSurface"))).join(u'\n').toStdString(), "")
                    << locale;
                window->screenshot(
                    QStringLiteral("payment-wait"), method == 1 ? QStringLiteral("link") : QStringLiteral("copy"));
                clickShown(QStringLiteral("paymentBack"));
                ASSERT_TRUE(awaitPaid());
                // `paid` is set while the dialog may still be moving out; starting the next round
                // then would put its leaving frame into the next picture.
                awaitRest();
                ASSERT_EQ(shown(QStringLiteral("paymentWaitText")), nullptr);
            }
        }
    }
}

} // namespace
} // namespace tovrin
