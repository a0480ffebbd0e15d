// The application's route tracker and outbound-IP probe, wired to the
// runtime and settings state, and the core's route events reaching them.

#include "core/core_event_manager.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/outbound_ip_probe.h"
#include "route_fixture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

/// A container seeded as after start-up (started, core connected), on the
/// Wi-Fi "Home", which the user excluded, over a core the test answers.
class AppRouteTest : public RouteFixture {
public:
    // All seeds go into one list before the container is made: the app state, then the config,
    // then the controller that stands for the core. The tests start from these values and change
    // single ones afterwards.
    void SetUp() override
    {
        AppState start;
        start.init = true;
        start.coreStatus = CoreStatus::connected;
        Config config;
        config.excludeSSIDs = {QStringLiteral("Home")};
        std::vector<BuildOverride> seeds = buildAppStateOverrides(start);
        for (BuildOverride &seed : buildConfigOverrides(config)) {
            seeds.push_back(std::move(seed));
        }
        seeds.push_back(coreHandlerProvider.overrideWithBuild(&controller));
        container = std::make_unique<ProviderContainer>(seeds);
        // The empty listener is held until TearDown, so the seeded settings have a listener for
        // the whole test.
        keepSettings = container->listen(configProvider, [](const Config &) {});
    }

    void TearDown() override
    {
        // The subscription was taken on the container, so it is closed before the base fixture
        // takes its own parts down.
        keepSettings.close();
        RouteFixture::TearDown();
    }

    RouteTracker &appTracker() { return container->notifier(routeTrackerProvider); }
    RouteState appRoute() { return container->read(routeTrackerProvider); }
    OutboundIpProbe &appProbe() { return container->notifier(outboundIpProbeProvider); }

    ProviderSubscription keepSettings;
};

TEST_F(AppRouteTest, TheTrackerFollowsTheApplicationState)
{
    appTracker().attach();
    settle();
    // An ASSERT, since the next line answers this subscription and needs it to exist.
    ASSERT_EQ(subscriptions().size(), 1);
    answerSubscription(4, 2, Json{{"G", "P"}});
    EXPECT_TRUE(appRoute().synced);
    EXPECT_FALSE(appRoute().proxied);

    // Running proxies; running on an excluded Wi-Fi does not.
    container->notifier(runTimeProvider).set(1000);
    settle();
    EXPECT_TRUE(appRoute().proxied);
    container->notifier(currentSSIDProvider).set(QStringLiteral("Home"));
    settle();
    EXPECT_FALSE(appRoute().proxied);
    // The run time is still 1000, so clearing the Wi-Fi name is enough to bring proxying back.
    container->notifier(currentSSIDProvider).set(std::nullopt);
    settle();
    EXPECT_TRUE(appRoute().proxied);

    // Hiding the window releases the subscription; showing it subscribes again.
    container->notifier(appVisibleProvider).set(false);
    settle();
    EXPECT_EQ(releases().size(), 1);
    EXPECT_FALSE(appRoute().live);
    container->notifier(appVisibleProvider).set(true);
    settle();
    // The count is cumulative: one from the first attach and one from showing the window again.
    EXPECT_EQ(subscriptions().size(), 2);

    // Losing the core drops the picture.
    answerSubscription(4, 3);
    // The second subscription has just been answered, so the false below comes from the lost core
    // and not from an outstanding reply.
    container->notifier(coreStatusProvider).set(CoreStatus::disconnected);
    settle();
    EXPECT_FALSE(appRoute().synced);
}

TEST_F(AppRouteTest, NothingIsSentBeforeStartUpHasFinished)
{
    // SetUp seeds init as true, so it is cleared before anything attaches to the tracker.
    container->notifier(initProvider).set(false);
    appTracker().attach();
    settle();
    EXPECT_TRUE(subscriptions().isEmpty());
    // Nothing attaches again here; the attach made earlier leads to the subscription once init
    // turns true.
    container->notifier(initProvider).set(true);
    settle();
    EXPECT_EQ(subscriptions().size(), 1);
}

TEST_F(AppRouteTest, TheProbeAsksThroughTheApplicationTrackerAndFacade)
{
    // The test never attaches to the tracker itself, so the count of 1 below comes from the
    // probe's watch.
    appProbe().watch(QString());
    settle();
    EXPECT_EQ(appTracker().attached(), 1);
    answerSubscription(1, 1, Json{{"G", "P"}});
    const auto lookups = core.callsOf(CoreMethod::outboundIp);
    ASSERT_EQ(lookups.size(), 1);
    // No run time was set, so the route is not proxied and the lookup names DIRECT, not the pick
    // P.
    EXPECT_EQ(lookups.last()->arguments["proxy-name"], "DIRECT");
    // Takes the same key as watch and gives the tracker attachment back.
    appProbe().unwatch(QString());
    EXPECT_EQ(appTracker().attached(), 0);
}

TEST_F(AppRouteTest, RouteChangedEventsReachTheTrackerWhileTheListenerLives)
{
    CoreEventManager events;
    // The core epoch stays 7 throughout, so the events differ only in their version and pick.
    const auto send = [&events](std::int64_t picksVersion, const char *pick) {
        events.sendEvent(CoreEvent{CoreEventType::routeChanged,
            Json{{"core-epoch", 7}, {"picks-version", picksVersion}, {"picks", Json{{"G", pick}}}}});
        settle();
    };
    {
        // The inner block ends the listener's life while the container and the event manager live
        // on.
        RouteChangeListener listener(*container, events);
        // Taken with no subscription held.
        send(1, "P");
        EXPECT_TRUE(appRoute().synced);
        EXPECT_EQ(appRoute().coreEpoch, 7);
        EXPECT_EQ(appRoute().picksVersion, 1);
        EXPECT_TRUE(subscriptions().isEmpty());
        send(2, "Q");
        EXPECT_EQ(appRoute().picksVersion, 2);
    }
    // Version 3 is newer than the 2 already held, so the unchanged state shows that the event no
    // longer arrives.
    send(3, "R");
    EXPECT_EQ(appRoute().picksVersion, 2);
}

} // namespace
