#include "enum/enum.h"
#include "l10n/app_localizations.h"
#include "payment_screen_fixture.h"
#include "providers/actions/common_action.h"
#include "providers/actions/setup_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/setup.h"
#include "tovrin/views/nodes/tovrin_nodes.h"
#include "tovrin/views/tovrin_connection_toggle.h"
#include "tovrin/views/tovrin_home_view_state.h"
#include "ui/manual_animation_driver.h"
#include "ui/theme/theme_controller.h"

#include <QColor>
#include <QDateTime>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::ScreenLook;
using test::waitUntil;

const QUrl kPowerHome(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinHomeView.qml"));
const QString kPowerHomeSubscribePath = QStringLiteral("/edge-a/api/v1/user/getSubscribe");

TEST(PowerHomeRules, TheCaptionFollowsBothFlags)
{
    // "running" is the state a change starts from and "connecting" means a change is under way.
    // Both set therefore reads "Disconnecting", not "Connecting".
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
    // A run time is given here too, and still the change under way wins over it. The next line
    // passes the same 5000 without the flag: milliseconds, shown as 00:00:05.
    EXPECT_EQ(statusChipText(true, true, 5000), QStringLiteral("Connecting"));
    EXPECT_EQ(statusChipText(false, true, 5000), QStringLiteral("Connected  00:00:05"));
    EXPECT_EQ(statusChipText(false, false, std::nullopt), QStringLiteral("Not connected"));
    AppLocalizations::load(Locale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    EXPECT_EQ(statusChipText(false, true, 5000), QStringLiteral("已连接  00:00:05"));
    AppLocalizations::resetForTests();
}

// The power-button home as the root navigator's first page, over the
// stand-in service and core.
class PowerHomeTest : public test::PaymentScreenTest {
protected:
    // The base set-up runs first, because service_ comes from the base fixture and is used right
    // after.
    void SetUp() override
    {
        test::PaymentScreenTest::SetUp();
        service_->setAppVersion("", "");
    }
    void TearDown() override
    {
        // Stops a connection a test left running while the base fixture is still whole; after the
        // base TearDown() it would be too late.
        stopRunning();
        test::PaymentScreenTest::TearDown();
    }

    // Returns null when the page could not be shown or has no state of this type, so callers check
    // it with ASSERT_NE before use.
    TovrinHomeViewState *showHome(const ScreenLook &look = ScreenLook{})
    {
        QQuickItem *home = showPage(kPowerHome, look);
        if (home == nullptr) {
            return nullptr;
        }
        window->settle();
        return home->property("homeState").value<TovrinHomeViewState *>();
    }
    // Where the app would navigate to, read from the provider. The tests compare this label, not
    // the page on screen.
    [[nodiscard]] PageLabel page() { return container().read(currentPageLabelProvider); }
    /// The demo's Starter subscription of 100 GB with the percentage used,
    /// as the service sends it.
    [[nodiscard]] std::string subscriptionUsing(std::int64_t usedPercent) const
    {
        // With a 100 GB allowance one percent is exactly one gigabyte, so the percentage times
        // this constant is the traffic used in bytes. 95 gives 102,005,473,280, which needs 64
        // bits.
        constexpr std::int64_t gigabyte = 1024LL * 1024 * 1024;
        const standin::JsonValue plan
            = {{"id", 1}, {"name", "Starter"}, {"transfer_enable", 100}, {"month_price", 1500}};
        // The expiry is reckoned from the current time, 10 days or 864,000 seconds ahead, so the
        // plan is never already expired when the test runs.
        const standin::JsonValue data = {{"plan_id", 1}, {"token", "fault"}, {"u", usedPercent * gigabyte}, {"d", 0},
            {"transfer_enable", 100 * gigabyte}, {"plan", plan},
            {"expired_at", QDateTime::currentSecsSinceEpoch() + 10 * 24 * 3600},
            {"subscribe_url", service_->subscribeUrl(standin::StandInService::demoEmail)}};
        return standin::JsonValue{{"data", data}}.dump();
    }
};

TEST_F(PowerHomeTest, SignedOutShowsOnlyTheWelcome)
{
    TovrinHomeViewState *state = showHome();
    ASSERT_NE(state, nullptr);
    EXPECT_NE(shown(QStringLiteral("welcome")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("powerHomeContent")), nullptr);
    // Signed out, the connection does not listen either, besides not being shown.
    EXPECT_FALSE(state->connection()->listening());
}

// Without a profile the button switches the navigation: to the account
// page signed out, to the store without a plan; with a plan it only tells
// the user to wait while the profile comes back. The node pill leads to
// the server list.
TEST_F(PowerHomeTest, WithoutAProfileTheButtonSwitchesTheNavigation)
{
    // The label is put on home before each step, so that a changed label afterwards can only come
    // from the button.
    container().notifier(currentPageLabelProvider).set(PageLabel::home);
    TovrinHomeViewState *state = showHome();
    ASSERT_NE(state, nullptr);
    state->toggle();
    EXPECT_EQ(page(), PageLabel::account);

    // The free account is signed in but holds no plan, which turns the same button from the
    // account page to the store.
    signIn(QString::fromLatin1(standin::StandInService::freeEmail),
        QString::fromLatin1(standin::StandInService::freePassword));
    drain();
    window->settle();
    container().notifier(currentPageLabelProvider).set(PageLabel::home);
    press(QStringLiteral("powerButton"));
    EXPECT_EQ(page(), PageLabel::store);

    press(QStringLiteral("nodePill"));
    EXPECT_EQ(page(), PageLabel::servers);
    // Without a profile there is no node to name, so the pill shows the automatic choice with a
    // globe badge.
    EXPECT_EQ(textOf(QStringLiteral("nodePillName")), QStringLiteral("Auto select"));
    EXPECT_NE(shown(QStringLiteral("badgeGlobe")), nullptr);
}

TEST_F(PowerHomeTest, WithAPlanButNoProfileItSyncsAndStays)
{
    signInDemo();
    // The first sync has to have brought the profile, since the deletion below reads its id
    // without a further check.
    ASSERT_TRUE(waitUntil([&] { return profileLabelled(test::managedLabel).has_value(); }, 30s));
    drain();
    // Takes the profile away while the plan stays, the state in which the button can neither
    // connect nor has a reason to send the user to the store.
    test::runTask(container().notifier(profilesProvider).del(profileLabelled(test::managedLabel)->id));
    drain();
    container().notifier(currentPageLabelProvider).set(PageLabel::home);
    TovrinHomeViewState *state = showHome();
    ASSERT_NE(state, nullptr);
    press(QStringLiteral("powerButton"));
    EXPECT_EQ(page(), PageLabel::home);
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Syncing your subscription, try again in a moment")});
    // The profile comes back without another press, which is what the notice promises.
    EXPECT_TRUE(waitUntil([&] { return profileLabelled(test::managedLabel).has_value(); }, 20s));
    drain();
}

TEST_F(PowerHomeTest, TheChipShowsTheRunTime)
{
    signInDemo();
    TovrinHomeViewState *state = showHome();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(textOf(QStringLiteral("statusChipText")), QStringLiteral("Not connected"));
    // The run time alone decides: setting it turns both the chip and the button's caption to the
    // connected wording, though nothing was started.
    container().notifier(runTimeProvider).set(5000);
    window->settle(50);
    EXPECT_EQ(textOf(QStringLiteral("statusChipText")), QStringLiteral("Connected  00:00:05"));
    EXPECT_EQ(textOf(QStringLiteral("powerCaption")), QStringLiteral("Disconnect"));
    // Puts the idle state back, as no real connection stands behind the run time set above.
    container().notifier(runTimeProvider).set(std::nullopt);
}

// The halos breathe half a period apart while active, driven frame by
// frame; at rest the pulse stays at 0.
TEST_F(PowerHomeTest, TheHalosBreatheWhileActive)
{
    signInDemo();
    // Made before the page, so that its animations advance by the driver's steps and not by the
    // clock. Otherwise the exact values below could not be checked.
    test::ManualAnimationDriver driver;
    TovrinHomeViewState *state = showHome();
    ASSERT_NE(state, nullptr);
    QQuickItem *button = shown(QStringLiteral("powerButtonView"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->property("pulseRunning").toBool());
    EXPECT_EQ(button->property("pulse").toDouble(), 0.0);
    // At rest the outer size of 230 is scaled by 0.92, giving 211.6.
    EXPECT_NEAR(shown(QStringLiteral("halo0"))->width(), 230 * 0.92, 1e-9);

    container().notifier(runTimeProvider).set(1000);
    driver.advanceBy(450);
    EXPECT_TRUE(button->property("pulseRunning").toBool());
    // 450 ms bring the pulse to a quarter. The first halo then stands at 216.2, which is 230 *
    // 0.94, so it has grown from its 211.6 at rest.
    EXPECT_NEAR(button->property("pulse").toDouble(), 0.25, 1e-9);
    EXPECT_NEAR(shown(QStringLiteral("halo0"))->width(), 216.2, 1e-6);
    EXPECT_NEAR(shown(QStringLiteral("halo1"))->width(), 184.828, 1e-6);

    container().notifier(runTimeProvider).set(std::nullopt);
    // One short step is enough: the pulse drops straight to 0 and does not run its period to the
    // end.
    driver.advanceBy(20);
    EXPECT_FALSE(button->property("pulseRunning").toBool());
    EXPECT_EQ(button->property("pulse").toDouble(), 0.0);
}

// Under the mode switch, the plan held, as the account page shows it: the
// demo's plan with its traffic and "Renew"; usage above 90 % in the error
// colour; the column at most 440 wide.
TEST_F(PowerHomeTest, TheSubscriptionCardShowsThePlanHeld)
{
    signInDemo();
    ASSERT_NE(showHome(), nullptr);
    // The subscription loads on its own after the page is up, so the card appears later than the
    // page.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("subscriptionCard")) != nullptr; }, 20s));
    window->settle();
    EXPECT_EQ(textOf(QStringLiteral("subscriptionPlan")), QStringLiteral("Starter"));
    // The amount and its suffix are separate items, and the two spaces belong to the suffix. The
    // figures add up: 95.5 remaining and 4.5 used make 100.
    EXPECT_EQ(
        textOf(QStringLiteral("subscriptionRemainingAmount")) + textOf(QStringLiteral("subscriptionRemainingSuffix")),
        QStringLiteral("95.5GB  remaining"));
    EXPECT_EQ(textOf(QStringLiteral("subscriptionUsed")), QStringLiteral("Used 4.5GB / 100GB"));
    EXPECT_TRUE(textOf(QStringLiteral("subscriptionValidity")).endsWith(QStringLiteral(" · 29 days left")))
        << textOf(QStringLiteral("subscriptionValidity")).toStdString();
    EXPECT_EQ(shown(QStringLiteral("subscriptionStore"))->property("label").toString(), QStringLiteral("Renew"));
    EXPECT_EQ(shown(QStringLiteral("subscriptionHint")), nullptr);
    // Read once and used again at the end of the test. That works because the looks applied in
    // between name only a size and a locale; a change of theme would make this colour stale.
    const QColor error = ThemeController::instance().theme().colorScheme.error();
    EXPECT_NE(shown(QStringLiteral("subscriptionRemainingAmount"))->property("color").value<QColor>(), error);

    // The desktop window is wide enough for the column to reach its limit, which the smaller
    // default look need not show.
    window->apply(ScreenLook{.size = test::ScreenSize::desktop});
    window->settle();
    EXPECT_EQ(shown(QStringLiteral("subscriptionCard"))->width(), 440);
    EXPECT_EQ(shown(QStringLiteral("powerCaption"))->width(), 440);
    // The card follows a change of language at once.
    window->apply(ScreenLook{.size = test::ScreenSize::desktop, .locale = QStringLiteral("zh_CN")});
    window->settle(50);
    EXPECT_EQ(textOf(QStringLiteral("subscriptionUsed")), QStringLiteral("已用 4.5GB / 100GB"));
    EXPECT_TRUE(textOf(QStringLiteral("subscriptionValidity")).endsWith(QStringLiteral(" 到期 · 剩余 29 天")))
        << textOf(QStringLiteral("subscriptionValidity")).toStdString();
    window->apply(ScreenLook{.size = test::ScreenSize::desktop});
    window->settle(50);
    EXPECT_EQ(textOf(QStringLiteral("subscriptionUsed")), QStringLiteral("Used 4.5GB / 100GB"));

    // The replaced answer only affects later requests, so the provider is invalidated to make it
    // load again. 95 % of 100 GB used leaves the 5GB waited for.
    fault(kPowerHomeSubscribePath, "body", {{"body", subscriptionUsing(95)}});
    container().invalidate(tovrinSubscribeProvider);
    EXPECT_TRUE(waitUntil([&] { return textOf(QStringLiteral("subscriptionRemainingAmount")) == u"5GB"; }, 20s));
    window->settle(50);
    // 95 is above the limit of 90, so the amount and the usage bar both change colour; at 4.5 used
    // the amount did not.
    EXPECT_EQ(shown(QStringLiteral("subscriptionRemainingAmount"))->property("color").value<QColor>(), error);
    EXPECT_EQ(shown(QStringLiteral("subscriptionUsageBar"))->property("color").value<QColor>(), error);
}

// Without a plan the card offers one, and its button opens the store.
TEST_F(PowerHomeTest, TheSubscriptionCardOffersAPlanWithoutOne)
{
    signIn(QString::fromLatin1(standin::StandInService::freeEmail),
        QString::fromLatin1(standin::StandInService::freePassword));
    ASSERT_NE(showHome(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("subscriptionCard")) != nullptr; }, 20s));
    window->settle();
    EXPECT_EQ(textOf(QStringLiteral("subscriptionPlan")), QStringLiteral("No subscription"));
    EXPECT_EQ(textOf(QStringLiteral("subscriptionHint")), QStringLiteral("Buy a plan to connect with one tap"));
    // Without a plan these rows are absent from the page, not shown empty.
    EXPECT_EQ(shown(QStringLiteral("subscriptionRemaining")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("subscriptionValidity")), nullptr);
    QQuickItem *store = shown(QStringLiteral("subscriptionStore"));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->property("label").toString(), QStringLiteral("Buy a plan"));
    // The named item is only the holder; the tap goes to the gradient button inside it.
    click(test::ScreenWindow::findIn(store, QStringLiteral("filledGradientButton")));
    EXPECT_NE(awaitShown(QStringLiteral("plansPage")), nullptr);
}

// A subscription that could not be loaded leaves the card out.
TEST_F(PowerHomeTest, WithoutASubscriptionValueThereIsNoCard)
{
    // Planted before signing in, so that no good answer is loaded first and the provider ends in
    // an error without an earlier value.
    fault(kPowerHomeSubscribePath, "status", {{"status", 500}, {"message", "Subscription service down"}});
    signInDemo();
    TovrinHomeViewState *state = showHome();
    ASSERT_NE(state, nullptr);
    // Waits for the error itself. A card missing while the request is still under way would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return container().read(tovrinSubscribeProvider).hasError(); }, 20s));
    window->settle();
    EXPECT_NE(shown(QStringLiteral("powerHomeContent")), nullptr);
    EXPECT_FALSE(state->subscription().isValid());
    EXPECT_EQ(shown(QStringLiteral("subscriptionCard")), nullptr);
}

// Against the core: "Global mode" sets global mode and makes "GLOBAL" the
// current group; in direct mode rule mode shows and its tap does nothing.
TEST_F(PowerHomeTest, TheModeSwitchChangesTheMode)
{
    signInDemo();
    // Three things must hold: the managed profile exists, has been downloaded at least once, and
    // is the current one. The order matters, as the later parts read through the optional.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<Profile> managed = profileLabelled(test::managedLabel);
            return managed && managed->lastUpdateDate && currentProfileId() == managed->id;
        },
        30s));
    drain();
    // Runs to its end before the page is shown, so the mode changes below meet a profile that is
    // already applied.
    ASSERT_TRUE(test::runTask(container().notifier(setupActionProvider).applyProfile(true), 30s));
    TovrinHomeViewState *state = showHome();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->globalMode());
    press(QStringLiteral("globalModeSegment"));
    EXPECT_EQ(container().read(patchClashConfigProvider).mode, Mode::global);
    EXPECT_TRUE(state->globalMode());
    // The mode changes at once, but the group is stored with the profile a little later, so it is
    // polled. Each round drains pending work first and reads the profile afresh, because an
    // earlier copy would not show the change.
    EXPECT_TRUE(waitUntil(
        [&] {
            drain();
            const std::optional<Profile> managed = profileLabelled(test::managedLabel);
            return managed && managed->currentGroupName == u"GLOBAL";
        },
        10s));

    // Direct mode is set through the action, not the switch. The page has to follow a mode it did
    // not choose itself, and globalMode() must be false for it.
    container().notifier(setupActionProvider).changeMode(Mode::direct);
    window->settle(50);
    EXPECT_FALSE(state->globalMode());
    QQuickItem *rule = shown(QStringLiteral("ruleModeSegment"));
    ASSERT_NE(rule, nullptr);
    EXPECT_FALSE(rule->isEnabled());
    // A real mouse click at the segment's centre, mapped to scene coordinates. Qt Quick gives no
    // mouse events to a disabled item, so the mode must still be direct afterwards.
    QTest::mouseClick(&window->view(), Qt::LeftButton, {},
        rule->mapToScene(QPointF(rule->width() / 2, rule->height() / 2)).toPoint());
    EXPECT_EQ(container().read(patchClashConfigProvider).mode, Mode::direct) << "the shown segment has no tap";
    drain();
}

// The page in every look: signed out, idle, connecting (taken the moment
// the switch is asked for) and running.
TEST_F(PowerHomeTest, Screenshots)
{
    const QString screen = QStringLiteral("power-home");
    // The same page and state object serve the whole test; signing in further down changes the
    // page in place.
    TovrinHomeViewState *state = showHome();
    ASSERT_NE(state, nullptr);
    // Checks that the texts fit before taking each picture, and names the state and the locale
    // when they don't.
    const auto shoot = [&](const QString &name) {
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList())
            << name.toStdString() << " " << window->look().locale.toStdString();
        window->screenshot(screen, name);
    };
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        shoot(QStringLiteral("signed-out"));
    }
    signInDemo();
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<Profile> managed = profileLabelled(test::managedLabel);
            return managed && managed->lastUpdateDate && currentProfileId() == managed->id;
        },
        30s));
    drain();
    // Applied once before the first toggle, so that each round below starts from a profile ready
    // to connect.
    applyCurrentProfile();
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        shoot(QStringLiteral("idle"));
        // The handler runs inside toggle(), at the moment the flag changes, which is the only sure
        // time to catch this brief state. The signal also comes when the flag falls, hence the
        // check in the handler.
        QMetaObject::Connection taken = QObject::connect(state, &TovrinHomeState::connectingChanged, state, [&] {
            if (state->connecting()) {
                shoot(QStringLiteral("connecting"));
            }
        });
        state->toggle();
        // Cut off before the waiting starts, or the second toggle() below, which disconnects,
        // would take another picture under the same name.
        QObject::disconnect(taken);
        // Both must hold: the app counts itself as started and the listener really is up. Either
        // one alone could be early.
        ASSERT_TRUE(waitUntil([&] { return started() && listenerUp(); }, 30s));
        window->settle(400);
        shoot(QStringLiteral("running"));
        state->toggle();
        // The round must end fully stopped. Otherwise the next look's "idle" picture would show a
        // running page, and its first toggle() would stop the connection instead of starting it.
        ASSERT_TRUE(waitUntil([&] { return !started() && !listenerUp(); }, 30s));
        window->settle(200);
    }
}

} // namespace
} // namespace tovrin
