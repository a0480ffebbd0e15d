/*
 * Taps the connection toggle in each state an account can be in and checks what follows: a request
 * for sign-in or plans, a notice with a new sync, or a start or stop of the core. The fixture
 * wires the toggle to the application's providers, and the tests bring about the state by signing
 * in, deleting a profile or signing out. Work continues after a tap returns, so later effects are
 * awaited with a time limit and background work is drained between steps. Timers fire by hand, so
 * the 15 second fallback costs no waiting.
 */
#include "common/dialogs/dialog.h"
#include "enum/enum.h"
#include "providers/actions/common_action.h"
#include "providers/setup.h"
#include "service_state/service_state_fixture.h"
#include "support/hand_fired_timers.h"
#include "support/notice_host.h"
#include "tovrin/views/tovrin_connection_toggle.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Timers = test::HandFiredTimers<OneShotTimers>;
using test::runTask;
using test::waitUntil;

const QString kSyncing = QStringLiteral("Syncing your subscription, try again in a moment");

// The toggle of a page over the application's providers, with the stand-in
// service and core.
class ConnectionToggle : public test::ServiceStateTest {
protected:
    // The order matters: the notice host is in place before anything starts, and the toggle is
    // built last, over a container that is already listened to and initialised.
    void SetUp() override
    {
        test::ServiceStateTest::SetUp();
        dialogs.setHost(notices);
        start();
        // The callbacks do nothing; the subscriptions are kept in fields so that both providers
        // stay listened to during the test.
        screen = container().listen(tovrinSubscribeProvider, [](const auto &) {});
        running = container().listen(isStartProvider, [](bool) {});
        runTask(initTovrin(container()));
        toggle = std::make_unique<TovrinConnectionToggle>(container(), page.get(), timers);
    }
    void TearDown() override
    {
        toggle.reset();
        // A switch's apply may still wait on the core, and its action goes
        // with the container.
        settleBackground();
        dialogs.setHost(nullptr);
        test::ServiceStateTest::TearDown();
    }

    /// Taps; which of sign-in and plans it asked for.
    QStringList tap()
    {
        // Both callbacks write to this local list by reference, so the result covers what was
        // asked for before toggleConnection returned. An empty list means that no page was asked
        // for.
        QStringList asked;
        toggle->toggleConnection(
            [&asked] { asked << QStringLiteral("login"); }, [&asked] { asked << QStringLiteral("plan"); });
        return asked;
    }
    void signIn(const char *email, const char *password)
    {
        // A failed assertion leaves only this helper, not the calling test, so each test also
        // checks the state it relies on.
        ASSERT_EQ(test::outcomeOf(container()
                                      .notifier(tovrinAuthProvider)
                                      .login(QString::fromLatin1(email), QString::fromLatin1(password))),
            (test::Shown{QStringLiteral("done")}));
        (void)settled(tovrinSubscribeProvider);
    }
    bool started() { return container().read(isStartProvider); }

    std::shared_ptr<test::NoticeHost> notices = std::make_shared<test::NoticeHost>();
    std::shared_ptr<Timers> timers = std::make_shared<Timers>();
    std::unique_ptr<QObject> page = std::make_unique<QObject>();
    // Declared after the page it is given, so it is destroyed before it; TearDown also resets it
    // ahead of the container.
    std::unique_ptr<TovrinConnectionToggle> toggle;
    ProviderSubscription screen;
    ProviderSubscription running;
};

TEST_F(ConnectionToggle, WithoutAProfileSignedOutAsksForTheSignInOnly)
{
    EXPECT_EQ(tap(), QStringList{QStringLiteral("login")});
    EXPECT_TRUE(notices->notices.isEmpty());
    // No timer was ever started, so the tap did not begin a connection attempt.
    EXPECT_TRUE(timers->started.isEmpty());
    EXPECT_FALSE(toggle->connecting());
}

TEST_F(ConnectionToggle, AnAccountWithoutAPlanIsSentToThePlans)
{
    signIn(standin::StandInService::freeEmail, standin::StandInService::freePassword);
    drain();
    // The missing profile is what leads to the plans; with one present a tap would switch the
    // proxy instead.
    ASSERT_TRUE(profiles().isEmpty());
    EXPECT_EQ(tap(), QStringList{QStringLiteral("plan")});
    EXPECT_TRUE(notices->notices.isEmpty());
}

TEST_F(ConnectionToggle, ASubscriptionWithoutItsProfileIsSyncedBack)
{
    signIn(standin::StandInService::demoEmail, standin::StandInService::demoPassword);
    ASSERT_TRUE(waitUntil([&] { return profileLabelled(test::managedLabel).has_value(); }));
    drain();
    // The wait above guarantees the profile exists, so its id can be read. Deleting it leaves an
    // account with a subscription but nothing to connect with.
    runTask(container().notifier(profilesProvider).del(profileLabelled(test::managedLabel)->id));
    drain();
    ASSERT_TRUE(profiles().isEmpty());

    EXPECT_TRUE(tap().isEmpty()) << "no page opens";
    EXPECT_EQ(notices->noticeTexts(), QStringList{kSyncing});
    EXPECT_EQ(notices->notices.value(0).second, MessageLevel::error);
    // Syncing is not connecting: the tap reports an error level notice and leaves the flag alone,
    // while the profile comes back in the background.
    EXPECT_FALSE(toggle->connecting());
    EXPECT_TRUE(waitUntil([&] { return profileLabelled(test::managedLabel).has_value(); }, 20s));
    drain();
}

// Signed out with the profile kept: a tap really starts the core, and the
// running flag clears `connecting`; the fallback timer and a dispose do too.
TEST_F(ConnectionToggle, AProfileSwitchesTheProxy)
{
    signIn(standin::StandInService::demoEmail, standin::StandInService::demoPassword);
    // Being listed is not enough: the profile must also have an update date and a current profile
    // must be chosen before the tap can start the core.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Profile> managed = profileLabelled(test::managedLabel);
        return managed && managed->lastUpdateDate && currentProfileId();
    })) << "downloaded";
    drain();
    ASSERT_EQ(test::outcomeOf(container().notifier(tovrinAuthProvider).logout(true)), (test::Shown{"done"}));
    drain();
    // The sign-out must leave the profile in place, or the tap would ask for the sign-in as in the
    // first test.
    ASSERT_FALSE(profiles().isEmpty());

    toggle->listenConnection();
    toggle->listenConnection(); // replaces the first listener
    // Records the flag's value at each signal, so a repeated or missing change shows up in the
    // final comparison with true, then false.
    QList<bool> changes;
    QObject::connect(toggle.get(), &TovrinConnectionToggle::connectingChanged, toggle.get(),
        [&] { changes.append(toggle->connecting()); });
    EXPECT_TRUE(tap().isEmpty());
    ASSERT_EQ(timers->started.size(), 1);
    EXPECT_EQ(timers->started.at(0).delay, 15000ms);
    ASSERT_TRUE(waitUntil([&] { return started(); }, 30s)) << notices->noticeTexts().join(u'|').toStdString();
    EXPECT_FALSE(toggle->connecting());
    drain();
    // Checked again after the drain, so a start that is undone by later background work fails
    // here.
    EXPECT_TRUE(started());
    EXPECT_TRUE(notices->notices.isEmpty()) << notices->noticeTexts().join(u'|').toStdString();
    EXPECT_EQ(timers->pending(), 0) << "the flag's change cancels the timer";
    EXPECT_EQ(changes, (QList<bool>{true, false}));

    // The fallback timer, fired by hand, clears `connecting` when the flag
    // does not change in time.
    toggle->dispose();
    // The core is running, so this tap stops it. The toggle was disposed first, which leaves the
    // clearing of the flag to the timer.
    EXPECT_TRUE(tap().isEmpty());
    ASSERT_TRUE(toggle->connecting());
    // The last timer belongs to this tap; the first one was cancelled earlier.
    timers->started.last().fire();
    EXPECT_FALSE(toggle->connecting());
    // Clearing the flag does not call off the switch: the core still stops.
    ASSERT_TRUE(waitUntil([&] { return !started(); }, 30s));

    // A dispose while connecting leaves no timer behind.
    EXPECT_TRUE(tap().isEmpty());
    ASSERT_TRUE(toggle->connecting());
    toggle->dispose();
    EXPECT_EQ(timers->pending(), 0);
    // Dispose drops the timer but not the start already under way, so the core still comes up.
    ASSERT_TRUE(waitUntil([&] { return started(); }, 30s));
    // Stops the core through the common action, so that the test does not end with it running.
    container().notifier(commonActionProvider).toggleRunning();
    ASSERT_TRUE(waitUntil([&] { return !started(); }, 30s));
    drain();
}

} // namespace
} // namespace tovrin
