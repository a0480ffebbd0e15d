#include "base/app_version.h"
#include "l10n/app_localizations.h"
#include "payment_screen_fixture.h"
#include "providers/seams/root_navigator.h"
#include "tovrin/views/tovrin_account_state.h"
#include "tovrin/views/tovrin_kit.h"
#include "ui/navigator/base_navigator.h"

#include <QColor>
#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::ScreenLook;
using test::waitUntil;

// In seconds, because expired_at is built from the clock's epoch seconds.
constexpr std::int64_t kAccountViewHour = 3600;
// 1073741824 bytes. The 64-bit type matters in the products below: 100 of these no longer fit in
// 32 bits.
constexpr std::int64_t kAccountGigabyte = 1024LL * 1024 * 1024;

// --- the page against the stand-in service ---

const QUrl kAccountView(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinAccountView.qml"));
// Stands below the account page in the log-out test, so that there is a pushed page to unwind.
const QUrl kAccountFirstPage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinOrdersPage.qml"));
const QString kAccountSubscribePath = QStringLiteral("/edge-a/api/v1/user/getSubscribe");
const QString kAccountUserPath = QStringLiteral("/edge-a/api/v1/user/info");

/// The root navigator as the shell hands it over: whichever navigator is the root.
class AccountRootNavigator : public RootNavigator {
public:
    // A fresh RootNavigatorAccess is made for each call and no navigator is kept between calls.
    // That lets this object exist as a fixture member before a page is shown, and stay valid when
    // a test replaces the page.
    [[nodiscard]] bool canPop() const override { return RootNavigatorAccess().canPop(); }
    void popToFirst() override { RootNavigatorAccess().popToFirst(); }
    void pop() override { RootNavigatorAccess().pop(); }
    bool maybePop() override { return RootNavigatorAccess().maybePop(); }
};

class AccountViewTest : public test::PaymentScreenTest {
protected:
    // The time zone and the override come before the base set-up, so whatever that set-up starts
    // runs after both are in place. Without the fixed zone, a date such as "Joined 2023-11-14"
    // could shift by a day with the machine's own zone.
    void SetUp() override
    {
        // Dates read as the service writes them.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The provider is lent the address of a fixture member. The cast turns it into a pointer
        // to the interface before it is handed over.
        extraOverrides_.push_back(rootNavigatorProvider.overrideWithBuild(static_cast<RootNavigator *>(&root_)));
        test::PaymentScreenTest::SetUp();
    }

    QQuickItem *showAccount(const ScreenLook &look = ScreenLook{})
    {
        // The page may still be loading when this returns, so callers wait with awaitCard or
        // awaitShown before they read what depends on the service.
        QQuickItem *page = showPage(kAccountView, look);
        window->settle();
        return page;
    }
    /// The demo's subscription with the usage and the expiry given, as the
    /// service would send it (in place of any answer set before: the first
    /// fault on a path wins).
    void subscriptionAnswers(std::int64_t used, std::optional<std::int64_t> expiresIn)
    {
        // No path is named here, so a test that wants a further fault has to set it after calling
        // this method.
        service_->clearFaults();
        // The plan states its allowance as 100, the data below as 100 * kAccountGigabyte: the same
        // amount, once in gigabytes and once in bytes.
        standin::JsonValue plan = {{"id", 1}, {"name", "Starter"}, {"transfer_enable", 100}, {"month_price", 1500}};
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        // The whole usage goes into "u" with "d" at 0, so the sum of both is exactly the value
        // passed in: 95 GB used of 100 leaves 5GB on the card. expired_at is an absolute time, now
        // plus expiresIn; without expiresIn the field carries an empty JSON value instead of a
        // number.
        standin::JsonValue data
            = {{"plan_id", 1}, {"token", "fault"}, {"u", used}, {"d", 0}, {"transfer_enable", 100 * kAccountGigabyte},
                {"plan", plan}, {"expired_at", expiresIn ? standin::JsonValue(now + *expiresIn) : standin::JsonValue()},
                {"subscribe_url", service_->subscribeUrl(standin::StandInService::demoEmail)}};
        // The fault sends this text as the response body, with the payload wrapped in "data".
        fault(kAccountSubscribePath, "body", {{"body", standin::JsonValue{{"data", data}}.dump()}});
    }
    [[nodiscard]] QString shownText(const char *name) const
    {
        // A missing item gives an empty string, so the method can be polled inside waitUntil while
        // the page is still loading.
        QQuickItem *item = shown(QString::fromLatin1(name));
        return item != nullptr ? item->property("text").toString() : QString();
    }
    [[nodiscard]] QColor colorOf(const char *name) const
    {
        // A missing item gives an invalid colour, and two invalid colours compare equal. A test
        // for equal colours therefore means something only while both items are shown.
        QQuickItem *item = shown(QString::fromLatin1(name));
        return item != nullptr ? item->property("color").value<QColor>() : QColor();
    }
    /// Waits for the subscription card once the subscription has loaded.
    QQuickItem *awaitCard()
    {
        // Gives the subscription up to 20 seconds to load, then looks the card up again after
        // settling instead of keeping a pointer from the wait. The result is null after a timeout,
        // which is why the tests assert on it before going on.
        EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("subscriptionCard")) != nullptr; }, 20s));
        window->settle();
        return shown(QStringLiteral("subscriptionCard"));
    }
    void goBack()
    {
        // Pops through the same object the page gets from rootNavigatorProvider, then settles so
        // that the page has time to leave before the next lookup.
        root_.pop();
        window->settle(600);
    }

    AccountRootNavigator root_;
};

// At the window's minimum size, in both languages, the signed-in page
// scrolls with its bar: every text fits and "Log out" comes fully into view.
TEST_F(AccountViewTest, LogOutIsReachableAtTheMinimumSize)
{
    signInDemo();
    showAccount(ScreenLook{test::ScreenSize::minimum});
    ASSERT_NE(awaitCard(), nullptr);
    QQuickItem *list = shown(QStringLiteral("pageList"));
    ASSERT_NE(list, nullptr);
    // The language changes on the page that is already open, so the translated texts must fit
    // without the page being shown again.
    for (const char *locale : {"en", "zh_CN"}) {
        window->apply(ScreenLook{test::ScreenSize::minimum, QString::fromLatin1(locale)});
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << locale;
        EXPECT_EQ(test::unbarredScrollers(window->root()), QStringList()) << locale;
        // Checked before the scrolling: on a page that fits the window, "Log out" would be in view
        // anyway and the next check would prove nothing.
        EXPECT_GT(list->property("contentHeight").toReal(), list->height()) << "taller than the window";
        EXPECT_TRUE(test::scrollsIntoWindow(shown(QStringLiteral("accountLogOut")))) << locale;
        window->settle(100);
        window->screenshot(QStringLiteral("account"), QStringLiteral("log-out"));
    }
}

TEST_F(AccountViewTest, TheDemoUserWithItsPlan)
{
    signInDemo();
    showAccount();
    ASSERT_NE(awaitCard(), nullptr);
    EXPECT_EQ(shownText("scaffoldTitle"), QStringLiteral("My account"));
    EXPECT_EQ(shownText("userAvatarLetter"), QStringLiteral("D"));
    EXPECT_EQ(shownText("userEmail"), QStringLiteral("demo@tovrin.test"));
    EXPECT_EQ(shownText("userJoined"), QStringLiteral("Joined 2023-11-14"));
    EXPECT_EQ(shownText("subscriptionPlan"), QStringLiteral("Starter"));
    // The amount and its suffix are two separate text items. Joined they read as one phrase, and
    // 100GB less the 4.5GB used gives 95.5GB.
    EXPECT_EQ(shownText("subscriptionRemainingAmount") + shownText("subscriptionRemainingSuffix"),
        QStringLiteral("95.5GB  remaining"));
    EXPECT_EQ(shownText("subscriptionUsed"), QStringLiteral("Used 4.5GB / 100GB"));
    // Compares only the ending with the day count; on a mismatch the whole line is printed.
    EXPECT_TRUE(shownText("subscriptionValidity").endsWith(QStringLiteral(" · 29 days left")))
        << shownText("subscriptionValidity").toStdString();
    EXPECT_EQ(shown(QStringLiteral("subscriptionHint")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("subscriptionStore"))->property("label").toString(), QStringLiteral("Renew"));
    // The build's own version: never the bare "v" of an unset one.
    ASSERT_FALSE(appVersion().isEmpty());
    EXPECT_EQ(shownText("accountVersionText"), QStringLiteral("v") + appVersion());
    // The log-out text serves these tests as the sample of the error colour. With 4.5 of 100GB
    // used, the remaining amount must look different from it.
    EXPECT_NE(colorOf("subscriptionRemainingAmount"), colorOf("accountLogOutText"));
}

// Part days are cut off, not rounded: 36 hours are 1.5 days and read as 1, 20 hours read as 0.
// Both values lie hours away from a full day, so the seconds that pass between the answer and the
// display can't change the count.
TEST_F(AccountViewTest, DaysLeftAreWholeDays)
{
    const struct {
        std::int64_t ahead;
        const char *suffix;
    } cases[] = {
        {36 * kAccountViewHour, " · 1 days left"},
        {20 * kAccountViewHour, " · 0 days left"},
    };
    signInDemo();
    showAccount();
    for (const auto &c : cases) {
        subscriptionAnswers(kAccountGigabyte, c.ahead);
        // Comes after the new answer is set; the other way round, the reload could still fetch the
        // old expiry.
        container().invalidate(tovrinSubscribeProvider);
        // Polls because the reload runs on its own and the line may show the former count until it
        // ends.
        EXPECT_TRUE(
            waitUntil([&] { return shownText("subscriptionValidity").endsWith(QString::fromUtf8(c.suffix)); }, 20s))
            << shownText("subscriptionValidity").toStdString();
    }
}

TEST_F(AccountViewTest, UsageAbove90PercentTakesTheErrorColour)
{
    // Set before the sign-in, so that the first load of the subscription already finds 90 of 100GB
    // used.
    subscriptionAnswers(90 * kAccountGigabyte, 10 * 24 * kAccountViewHour);
    signInDemo();
    showAccount();
    ASSERT_NE(awaitCard(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return shownText("subscriptionRemainingAmount") == QStringLiteral("10GB"); }, 20s));
    // Taken once the card reads "10GB", so the colour belongs to the 90 % answer. It must differ
    // from the error colour, which starts above the limit and not on it.
    const QColor normal = colorOf("subscriptionRemainingAmount");
    EXPECT_NE(normal, colorOf("accountLogOutText")) << "exactly 90 % is not above it";

    service_->clearFaults();
    subscriptionAnswers(95 * kAccountGigabyte, 10 * 24 * kAccountViewHour);
    container().invalidate(tovrinSubscribeProvider);
    EXPECT_TRUE(waitUntil([&] { return shownText("subscriptionRemainingAmount") == QStringLiteral("5GB"); }, 20s));
    // The text may change ahead of the colours, so the page settles before the amount and the
    // usage bar are compared with the log-out text.
    window->settle();
    EXPECT_EQ(colorOf("subscriptionRemainingAmount"), colorOf("accountLogOutText"));
    EXPECT_EQ(colorOf("subscriptionUsageBar"), colorOf("accountLogOutText"));
}

TEST_F(AccountViewTest, TheFreeUserIsOfferedAPlan)
{
    signIn(QStringLiteral("free@tovrin.test"), QStringLiteral("tovrin-free"));
    showAccount();
    ASSERT_NE(awaitCard(), nullptr);
    EXPECT_EQ(shownText("subscriptionPlan"), QStringLiteral("No subscription"));
    EXPECT_EQ(shown(QStringLiteral("subscriptionStore"))->property("label").toString(), QStringLiteral("Buy a plan"));
    EXPECT_EQ(shownText("subscriptionHint"), QStringLiteral("Buy a plan to connect with one tap"));
    // These two are looked up as items and not as texts: without a plan they must not be shown at
    // all, which an empty string would not prove.
    EXPECT_EQ(shown(QStringLiteral("subscriptionRemaining")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("subscriptionValidity")), nullptr);

    // The click goes to the button inside the store item, which is found by its own object name.
    click(
        test::ScreenWindow::findIn(shown(QStringLiteral("subscriptionStore")), QStringLiteral("filledGradientButton")));
    EXPECT_NE(awaitShown(QStringLiteral("plansPage")), nullptr);
}

TEST_F(AccountViewTest, TheRowsOpenTheirPages)
{
    signInDemo();
    showAccount();
    ASSERT_NE(awaitCard(), nullptr);
    const struct {
        const char *row;
        const char *page;
    } cases[] = {
        {"accountOrders", "ordersAsync"},
        {"accountReferrals", "inviteAsync"},
        {"accountAdvanced", "toolsView"},
    };
    for (const auto &c : cases) {
        clickShown(QString::fromLatin1(c.row));
        EXPECT_NE(awaitShown(QString::fromLatin1(c.page)), nullptr) << c.row;
        goBack();
        // The opened page has to be gone before the next round presses another row of the account
        // page.
        EXPECT_TRUE(waitUntil([&] { return shown(QString::fromLatin1(c.page)) == nullptr; }, 10s)) << c.row;
    }
    EXPECT_EQ(shown(QStringLiteral("toolsView")), nullptr);
}

// The confirmed log-out removes the managed profile and leaves no page of
// the signed-in user open.
TEST_F(AccountViewTest, TheConfirmedLogOutRemovesTheProfileAndUnwinds)
{
    signInDemo();
    // The profile arrives some time after the sign-in. Without this wait, the later check that it
    // is gone could pass because it had not been there yet.
    ASSERT_TRUE(waitUntil([&] { return profileLabelled(test::managedLabel).has_value(); }, 30s));
    QQuickItem *first = showPage(kAccountFirstPage);
    ASSERT_NE(first, nullptr);
    // Built in the window's own engine and handed to the push by address, so it has to stay alive
    // while the pushed page is in use.
    QQmlComponent component(window->view().engine(), kAccountView);
    // Pushed over the orders page on purpose: as the sole page, the account page would leave the
    // log-out nothing to unwind.
    BaseNavigator::push(first, PageSpec{&component, {}}, [](const QVariant &) {});
    ASSERT_NE(awaitShown(QStringLiteral("accountPage")), nullptr);
    ASSERT_NE(awaitCard(), nullptr);

    clickShown(QStringLiteral("accountLogOut"));
    EXPECT_EQ(awaitShown(QStringLiteral("dialogMessage"))->property("text").toString(),
        QStringLiteral("Logging out removes the subscription from this device. Log out?"));
    confirmMessage();
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("accountPage")) == nullptr; }, 20s));
    EXPECT_FALSE(root_.canPop());
    // The profile's removal may end after the pages have gone, so it gets a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return !profileLabelled(test::managedLabel).has_value(); }, 20s));
    EXPECT_FALSE(storedSignIn());
}

TEST_F(AccountViewTest, ACancelledLogOutChangesNothing)
{
    signInDemo();
    showAccount();
    ASSERT_NE(awaitCard(), nullptr);
    clickShown(QStringLiteral("accountLogOut"));
    clickShown(QStringLiteral("dialogAction0"));
    // Nothing signals that a log-out did not happen. The pause gives one started by mistake time
    // to show before the sign-in is checked.
    window->settle(500);
    EXPECT_NE(shown(QStringLiteral("signedIn")), nullptr);
    EXPECT_TRUE(storedSignIn());
}

TEST_F(AccountViewTest, SignedOutTheWelcomeStandsInItsPlace)
{
    showAccount();
    EXPECT_NE(awaitShown(QStringLiteral("welcome")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("signedIn")), nullptr);
    // Signs in while the page is open, so the same page has to swap the welcome for the signed-in
    // content.
    signInDemo();
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("signedIn")) != nullptr; }, 20s));
    EXPECT_EQ(shown(QStringLiteral("welcome")), nullptr);
}

TEST_F(AccountViewTest, Screenshots)
{
    signInDemo();
    showAccount();
    ASSERT_NE(awaitCard(), nullptr);
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        window->screenshot(QStringLiteral("account"));
    }
}

TEST_F(AccountViewTest, ScreenshotsWithoutAPlan)
{
    signIn(QStringLiteral("free@tovrin.test"), QStringLiteral("tovrin-free"));
    showAccount();
    ASSERT_NE(awaitCard(), nullptr);
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        window->screenshot(QStringLiteral("account"), QStringLiteral("free"));
    }
}

// A sign-in kept from an earlier run, whose managed profile is in the
// database, and a first look at the user that fails.
class AccountErrorTest : public AccountViewTest {
protected:
    // Plays two runs over the same storage. The first has its own container, stores a sign-in and
    // lets initTovrin bring in the managed profile; then that container is dropped and a new
    // client made. The screens thus start with a kept sign-in and profile but with freshly made
    // providers.
    void beforeScreens() override
    {
        storeSignIn();
        makeClient();
        start();
        // The listener keeps the subscription provider in use while the first run goes on. It is
        // closed before its container is reset.
        ProviderSubscription watch = container().listen(tovrinSubscribeProvider, [](const auto &) {});
        test::runTask(initTovrin(container()));
        // A labelled profile alone is not enough: lastUpdateDate must be set too, which shows that
        // the profile has been updated once.
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<Profile> managed = profileLabelled(test::managedLabel);
                return managed && managed->lastUpdateDate;
            },
            30s));
        drain();
        watch.close();
        // The profile's apply asked the core: its answers end before the
        // container goes.
        try {
            (void)test::runTask(core_->getProxiesGroups(QString(), {}, {}, ProxiesSortType::none), 15s);
        } catch (...) {
        }
        // The core's answer itself is of no interest, so an error or a timeout from it is
        // swallowed above. What still waits in the queue is run here, before the container is
        // reset.
        drain();
        container_.reset();
        drain();
        makeClient();
        // Set after the first run, which would otherwise use it up. With a count of 1 the first
        // user request fails and the next one succeeds, as the retry test needs.
        fault(kAccountUserPath, "status", {{"status", 500}, {"message", "User service down"}, {"count", 1}});
    }

    void awaitError()
    {
        showAccount();
        ASSERT_NE(awaitShown(QStringLiteral("sessionError")), nullptr);
        QQuickItem *banner = shown(QStringLiteral("sessionErrorBanner"));
        ASSERT_NE(banner, nullptr);
        // The page puts its own words in front of the message that the service sent with the
        // failure.
        EXPECT_EQ(banner->property("message").toString(), QStringLiteral("Could not load account: User service down"));
    }
};

TEST_F(AccountErrorTest, RetryLoadsTheAccount)
{
    awaitError();
    EXPECT_EQ(shown(QStringLiteral("signedIn")), nullptr);
    // The single failure is spent by now, so this second request gets the real user.
    clickShown(QStringLiteral("sessionRetry"));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("signedIn")) != nullptr; }, 20s));
    EXPECT_EQ(shown(QStringLiteral("sessionError")), nullptr);
}

TEST_F(AccountErrorTest, LoggingOutThereKeepsTheProfile)
{
    awaitError();
    clickShown(QStringLiteral("sessionLogOut"));
    EXPECT_NE(awaitShown(QStringLiteral("welcome")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogMessage")), nullptr) << "asks nothing";
    EXPECT_FALSE(storedSignIn());
    // Lets pending work finish first, so that a removal still on its way would be noticed. Logging
    // out from the signed-in page does remove the profile; from the error state it stays.
    drain();
    EXPECT_TRUE(profileLabelled(test::managedLabel).has_value());
}

TEST_F(AccountErrorTest, TheRouteCanBeSwitched)
{
    awaitError();
    clickShown(QStringLiteral("sessionSwitchRoute"));
    EXPECT_NE(awaitShown(QStringLiteral("apiSelector")), nullptr);
}

TEST_F(AccountErrorTest, Screenshots)
{
    awaitError();
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        window->screenshot(QStringLiteral("account"), QStringLiteral("failed"));
    }
}

} // namespace
} // namespace tovrin
