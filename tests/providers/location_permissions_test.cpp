/*
 * Checks how the location permission notifier combines checks, automatic requests and direct
 * requests, using a scripted Wi-Fi client inside a real provider container. A refresh asks the
 * client for the current permission and may follow a denial with one automatic request while
 * network names are excluded. The tests change the script between calls, then compare the stored
 * state, the request count and the two flags for "already asked" and "in flight".
 */
#include "providers/config.h"
#include "providers/fakes/wifi_ssid_manager_fake.h"
#include "providers/on_demand/location_permissions.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;
using namespace tovrin::test;
using Failure = ScriptedWifiSsidManager::Failure;

namespace {

struct LocationPermissionsTest : ::testing::Test {
    // One excluded name is the default, so the automatic request is possible unless a test empties
    // the list. The client already exists when this body runs, because member initialisers come
    // first, and the container receives the same object that the tests script.
    explicit LocationPermissionsTest(QStringList excluded = {QStringLiteral("Office")})
    {
        Config config;
        config.excludeSSIDs = std::move(excluded);
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(wifiSsidManagerProvider.overrideWithBuild(std::shared_ptr<WifiSsidManager>(wifi)));
        container = std::make_unique<ProviderContainer>(overrides);
    }
    LocationPermissions &permissions() { return container->notifier(locationPermissionsProvider); }
    WifiSsidPermission state() { return container->read(locationPermissionsProvider); }
    void setExcluded(QStringList names) { container->notifier(excludeSSIDsProvider).set(std::move(names)); }

    std::shared_ptr<ScriptedWifiSsidManager> wifi = std::make_shared<ScriptedWifiSsidManager>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(LocationPermissionsTest, RefreshStoresTheCheckedPermission)
{
    struct Case {
        WifiSsidPermission before;
        WifiSsidPermission checked;
        WifiSsidPermission want;
    };
    const Case cases[] = {
        {WifiSsidPermission::denied, WifiSsidPermission::granted, WifiSsidPermission::granted},
        {WifiSsidPermission::granted, WifiSsidPermission::permanentlyDenied, WifiSsidPermission::permanentlyDenied},
        // A check never downgrades a known permanent denial...
        {WifiSsidPermission::permanentlyDenied, WifiSsidPermission::denied, WifiSsidPermission::permanentlyDenied},
        // ...but a grant replaces it.
        {WifiSsidPermission::permanentlyDenied, WifiSsidPermission::granted, WifiSsidPermission::granted},
    };
    setExcluded({}); // no automatic request in these rows
    for (const Case &c : cases) {
        // Seeds the state directly, so a row does not depend on the result of the row before it.
        // In the third row permanentlyDenied meets a check of denied and has to stay
        // permanentlyDenied.
        permissions().setState(c.before);
        wifi->checkAnswer = c.checked;
        runTask(permissions().refresh());
        EXPECT_EQ(state(), c.want);
    }
    EXPECT_EQ(wifi->requests, 0);
}

TEST_F(LocationPermissionsTest, ADeniedPermissionIsAskedForOnceWhileNamesAreExcluded)
{
    wifi->checkAnswer = WifiSsidPermission::denied;
    wifi->requestAnswer = WifiSsidPermission::denied; // the user said no
    runTask(permissions().refresh());
    EXPECT_EQ(wifi->requests, 1);
    EXPECT_TRUE(permissions().autoRequested());

    // The check says denied again and a name is still excluded, so only the remembered first
    // request keeps the count at 1.
    runTask(permissions().refresh());
    EXPECT_EQ(wifi->requests, 1);

    // Emptying the list arms it again.
    setExcluded({});
    runTask(permissions().refresh());
    setExcluded({QStringLiteral("Cafe")});
    // The count may rise by just one over the last two refreshes, from 1 to 2.
    runTask(permissions().refresh());
    EXPECT_EQ(wifi->requests, 2);
}

TEST_F(LocationPermissionsTest, NoRequestUnlessTheCheckSaysDenied)
{
    // The default excluded name stays in place, so the check's answer alone has to prevent the
    // request.
    for (WifiSsidPermission checked : {WifiSsidPermission::granted, WifiSsidPermission::permanentlyDenied}) {
        wifi->checkAnswer = checked;
        runTask(permissions().refresh());
    }
    EXPECT_EQ(wifi->requests, 0);
}

TEST_F(LocationPermissionsTest, AFailedCheckIsLoggedAndChangesNothing)
{
    LogCapture log;
    // Granted differs from the client's default check answer, denied, so a refresh that stored an
    // answer despite the failure would show up below.
    permissions().setState(WifiSsidPermission::granted);
    wifi->checkFailure = Failure::platform;
    runTask(permissions().refresh());
    EXPECT_EQ(state(), WifiSsidPermission::granted);
    EXPECT_EQ(wifi->requests, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("checkPermission error PlatformException(DENIED_BY_HOST, check refused")));
}

TEST_F(LocationPermissionsTest, APlatformFailureOfTheAutomaticRequestIsLoggedAndTriedAgain)
{
    LogCapture log;
    wifi->checkAnswer = WifiSsidPermission::denied;
    wifi->requestFailure = Failure::platform;
    runTask(permissions().refresh());
    EXPECT_TRUE(log.contains(QStringLiteral("requestPermission error PlatformException(DENIED_BY_HOST")));
    // The flag must stay unset after this failure, or the next refresh would not ask again. The
    // count of 2 below is the failed attempt plus the one that was granted.
    EXPECT_FALSE(permissions().autoRequested());
    EXPECT_FALSE(permissions().requestInFlight());

    wifi->requestFailure = Failure::none;
    runTask(permissions().refresh());
    EXPECT_EQ(wifi->requests, 2);
    EXPECT_EQ(state(), WifiSsidPermission::granted);
}

TEST_F(LocationPermissionsTest, AnotherFailureOfTheAutomaticRequestReachesTheCaller)
{
    wifi->checkAnswer = WifiSsidPermission::denied;
    wifi->requestFailure = Failure::other;
    // Unlike a platform failure, this one is not swallowed by refresh, but the in-flight mark
    // still has to be cleared on the way out.
    EXPECT_THROW(runTask(permissions().refresh()), std::runtime_error);
    EXPECT_FALSE(permissions().requestInFlight());
}

// A free coroutine: a lambda's captures would not outlive the statement.
QCoro::Task<> keepRequestAnswer(
    LocationPermissions *permissions, std::optional<std::optional<WifiSsidPermission>> *answer)
{
    *answer = co_await permissions->request();
}

TEST_F(LocationPermissionsTest, ASecondRequestWhileOneIsInFlightAnswersNone)
{
    wifi->holdRequests = true;
    wifi->requestAnswer = WifiSsidPermission::permanentlyDenied;
    // The outer optional is empty until the coroutine ends; the inner one is the answer itself,
    // where none means the request was turned away.
    std::optional<std::optional<WifiSsidPermission>> first;
    // A QCoro task starts running at once, so the request has already reached the held client when
    // this line returns. The task must be kept, since it is awaited further down.
    QCoro::Task<> pending = keepRequestAnswer(&permissions(), &first);
    EXPECT_TRUE(permissions().requestInFlight());

    // It returns without waiting for the held request, and the count of 1 below shows that it
    // never reached the client.
    EXPECT_EQ(runTask(permissions().request()), std::nullopt);
    // A refresh meanwhile finds the request in flight: it stays unarmed.
    wifi->checkAnswer = WifiSsidPermission::denied;
    runTask(permissions().refresh());
    EXPECT_FALSE(permissions().autoRequested());
    EXPECT_EQ(wifi->requests, 1);
    EXPECT_TRUE(permissions().requestInFlight());

    // The signal resumes the first request, and awaiting its task makes sure that the answer and
    // the state are stored before they are checked.
    wifi->answerRequest();
    runTask(std::move(pending));
    EXPECT_EQ(first, std::optional<WifiSsidPermission>(WifiSsidPermission::permanentlyDenied));
    EXPECT_EQ(state(), WifiSsidPermission::permanentlyDenied);
    EXPECT_FALSE(permissions().requestInFlight());
}

TEST_F(LocationPermissionsTest, ARequestFailureClearsTheMarkAndPropagates)
{
    wifi->requestFailure = Failure::platform;
    // A direct request passes the platform failure on to its caller, whereas the automatic one in
    // refresh logs it.
    EXPECT_THROW(runTask(permissions().request()), PlatformException);
    EXPECT_FALSE(permissions().requestInFlight());
    // The client's default request answer is granted, so denied here shows that no answer was
    // stored.
    EXPECT_EQ(state(), WifiSsidPermission::denied);
}

} // namespace
