// The service client's state: start, sign-in, the expired sign-in rules, the
// update offer and the managed profile, against the stand-in service and
// the stand-in core.

#include "service_state_fixture.h"

#include "common/dialogs/dialog.h"
#include "common/net/profile_files.h"
#include "support/log_capture.h"
#include "support/notice_host.h"

#include <QFile>

using namespace tovrin;
using namespace tovrin::test;

// The fixture gives each test a new memory secret store, and this test never calls storeSignIn, so
// the client starts with no sign-in to load.
TEST_F(ServiceStateTest, StartingSignedOutShowsTheAccountPageAndAsksNothingOfTheAccount)
{
    start();
    runTask(initTovrin(container()));
    EXPECT_EQ(container().read(currentPageLabelProvider), PageLabel::account);
    const auto route = settled(tovrinRemoteConfigProvider);
    ASSERT_TRUE(route.hasValue());
    // The value is an optional within an optional: the outer one tells that the load finished, the
    // inner one whether it brought anything. A load that ended with nothing would pass the check
    // above and fail here.
    EXPECT_TRUE(route.value()->has_value()) << "the document was fetched";
    EXPECT_EQ(settled(tovrinAuthProvider).value(), loadedNone<UserInfo>());
    EXPECT_EQ(settled(tovrinSubscribeProvider).value(), loadedNone<SubscribeInfo>());
    // This looks at the request list after the three loads have settled; checked earlier, it could
    // miss an account request still to be sent.
    for (const QString &line : seen()) {
        EXPECT_FALSE(line.contains(QStringLiteral("/user/"))) << line.toStdString();
    }
}

TEST_F(ServiceStateTest, StartingSignedInWithoutARouteShowsTheNoRouteTextOnBoth)
{
    storeSignIn();
    // storeSignIn leaves edge-a behind as the active route. It is replaced before the restart, or
    // the new client could go on with that route and never need the document.
    runTask(config_->setActiveApi(QString()));
    // The wildcard covers both addresses that makeClient configures, bucket-a and bucket-b, so
    // neither copy of the document can supply a route. It is set before the start, which fetches
    // the document.
    fault(QStringLiteral("/bucket-*"), "status", {{"status", 500}, {"no_body", true}});
    // This replaces the client but keeps the preferences and the secret store, so the new one
    // knows just what storeSignIn saved, as after a restart.
    makeClient();
    start();
    // The handle keeps the subscription watched, as an open screen would. As a local it is
    // released when the body ends, before TearDown drops the container.
    auto screen = container().listen(tovrinSubscribeProvider, [](const auto &) {});
    runTask(initTovrin(container()));
    EXPECT_NE(container().read(currentPageLabelProvider), PageLabel::account);
    const auto user = settled(tovrinAuthProvider);
    ASSERT_TRUE(user.hasError());
    EXPECT_EQ(shownOf(user.errorPointer()), (Shown{TovrinApi::noRouteText()}));
    const auto subscription = settled(tovrinSubscribeProvider);
    ASSERT_TRUE(subscription.hasError());
    EXPECT_EQ(shownOf(subscription.errorPointer()), (Shown{TovrinApi::noRouteText()}));
    // The user's load is retried by the container; the subscription waits for it.
    EXPECT_EQ(retries_->delays, (std::vector<std::chrono::milliseconds>{200ms}));
    EXPECT_TRUE(storedSignIn());
    // One request, though both the user and the subscription failed for want of a route: the held
    // timer never fires, so no second attempt adds to the count.
    EXPECT_EQ(seenCount(QStringLiteral("GET /bucket-a/config.json")), 1);
}

TEST_F(ServiceStateTest, ARefusedSignInAtStartIsForgottenQuietlyAndTheManagedProfileStays)
{
    storeSignIn();
    fault(QStringLiteral("/edge-a/api/v1/user/info"), "forbidden", {{"message", "Token expired"}});
    makeClient();
    start();
    // The profile is put in place before initTovrin, so that it is there when the refused sign-in
    // is dropped. The drain that follows lets its database write finish.
    container().notifier(profilesProvider).put(Profile::normal(managedLabel, origin() + "/api/v1/client/subscribe"));
    drain();
    auto screen = container().listen(tovrinSubscribeProvider, [](const auto &) {});
    runTask(initTovrin(container()));
    EXPECT_EQ(settled(tovrinAuthProvider).value(), loadedNone<UserInfo>());
    EXPECT_EQ(settled(tovrinSubscribeProvider).value(), loadedNone<SubscribeInfo>());
    // The sign-in lives in two places, the credential store and the client's own memory. Both are
    // checked, since a copy left in either would count as signed in, now or after a restart.
    EXPECT_FALSE(storedSignIn());
    EXPECT_FALSE(config_->authData());
    drain();
    EXPECT_TRUE(profileLabelled(managedLabel));
    // A refused sign-in asks for no retry, unlike the missing route in the test above, which asked
    // for one after 200 ms.
    EXPECT_TRUE(retries_->delays.empty());
}

TEST_F(ServiceStateTest, ALogoutThatCannotRemoveTheSignInSaysSoAndStaysSignedOut)
{
    storeSignIn();
    makeClient();
    start();
    runTask(initTovrin(container()));
    ASSERT_TRUE(config_->isLoggedIn());
    // The start's subscription load ends before the sign-out: one still in
    // flight when the test ends would outlive its container.
    ASSERT_TRUE(settled(tovrinSubscribeProvider).hasValue());
    // The store starts refusing after the sign-in has been read and loaded, so what fails is the
    // removal and not the start.
    secrets_->setRefusing(true);
    // The failure comes out of logout as an exception with this text, yet the checks below find
    // the user, the subscription and the client's sign-in already cleared: the failed removal does
    // not undo the sign-out.
    EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).logout(true)),
        (Shown{"Signed out, but the saved sign-in could not be removed; it will be removed at the next start"}));
    EXPECT_EQ(settled(tovrinAuthProvider).value(), loadedNone<UserInfo>());
    EXPECT_EQ(settled(tovrinSubscribeProvider).value(), loadedNone<SubscribeInfo>());
    EXPECT_FALSE(config_->isLoggedIn());
    // The store must work again before the next lines, which read it and expect the leftover
    // sign-in to be removed from it.
    secrets_->setRefusing(false);

    // The next start finishes the removal instead of signing in again.
    EXPECT_TRUE(storedSignIn());
    // A second configuration store over the same preferences and secrets plays the next start
    // while config_ stays as it is. The leftover record is there before init() and gone after it,
    // so init() itself does the removal.
    TovrinConfig next(*preferences_, secrets_, serviceSettings());
    runTask(next.init());
    EXPECT_FALSE(next.isLoggedIn());
    EXPECT_FALSE(storedSignIn());
}

// Without a credential store the sign-in holds for this run only, and the
// user is told so; a sign-in that was stored says nothing.
TEST_F(ServiceStateTest, ASignInThatCannotBeStoredSaysItWillNotBeKept)
{
    auto host = std::make_shared<NoticeHost>();
    // dialogs is shared beyond this test, so the host set here is taken off again at the end;
    // otherwise notices of later tests would go to it.
    dialogs.setHost(host);
    start();
    auto screen = container().listen(tovrinSubscribeProvider, [](const auto &) {});
    runTask(initTovrin(container()));
    // The free account has no plan, so signing in brings no managed profile download into either
    // round.
    const auto signIn = [this] {
        return outcomeOf(container()
                             .notifier(tovrinAuthProvider)
                             .login(QString::fromLatin1(standin::StandInService::freeEmail),
                                 QString::fromLatin1(standin::StandInService::freePassword)));
    };
    // Each round ends with a logout, so the second one also begins signed out. The notices are
    // cleared at the top, so a text from one round cannot satisfy the other.
    for (const bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "no credential store" : "stored");
        host->notices.clear();
        secrets_->setRefusing(refusing);
        // The outcome is "done" in both rounds: a sign-in that cannot be stored still succeeds,
        // and the user learns of it through a notice instead of an exception.
        EXPECT_EQ(signIn(), (Shown{"done"}));
        // Refusing covers the sign-in alone. It ends before storedSignIn reads the store and
        // before the logout, which would otherwise report a failed removal.
        secrets_->setRefusing(false);
        EXPECT_TRUE(config_->isLoggedIn());
        EXPECT_EQ(storedSignIn(), !refusing);
        EXPECT_EQ(host->noticeTexts(),
            refusing ? QStringList{QStringLiteral("Signed in, but the sign-in could not be saved; you will need to "
                                                  "sign in again after the app restarts")}
                     : QStringList());
        (void)settled(tovrinSubscribeProvider);
        drain();
        EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).logout()), (Shown{"done"}));
    }
    dialogs.setHost(nullptr);
}

TEST_F(ServiceStateTest, ASignInWhoseUserLoadTimesOutIsUndoneAndKeepsTheEmail)
{
    start();
    runTask(initTovrin(container()));
    (void)settled(tovrinRemoteConfigProvider);
    // The sign-in itself must answer within the receive limit on a loaded
    // machine; the held answers come well after it.
    api_->httpClient().setLimits(5s, 3s);
    // Both edges hold their answer for 6000 ms, longer than either limit just set (5 s and 3 s),
    // so the user load times out whichever edge the client uses. The sign-in request has another
    // path and is answered normally.
    fault(QStringLiteral("/edge-a/api/v1/user/info"), "slow", {{"delay_ms", 6000}});
    fault(QStringLiteral("/edge-b/api/v1/user/info"), "slow", {{"delay_ms", 6000}});
    // The address is typed with a leading space and must be kept without it: the checks below
    // compare the remembered address with demoEmail itself.
    EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).login(QStringLiteral(" ") + demoEmail, demoPassword)),
        (Shown{QStringLiteral("Server timed out, please try again later")}));
    EXPECT_FALSE(storedSignIn());
    EXPECT_FALSE(config_->isLoggedIn());
    EXPECT_EQ(config_->userEmail(), demoEmail);
    // The address is kept in the preferences, apart from the sign-in in the credential store,
    // which is how it can outlast the undone sign-in and fill the form after a restart.
    EXPECT_EQ(runTask(preferences_->getText(QString::fromLatin1(TovrinConfig::userEmailKey))), demoEmail);
    // Read without waiting: by the time login has failed, the user state must already be back to
    // "none" and not still loading.
    EXPECT_EQ(container().read(tovrinAuthProvider).value(), loadedNone<UserInfo>());
}

TEST_F(ServiceStateTest, RefreshUserFollowsTheExpiredSignInRules)
{
    storeSignIn();
    makeClient();
    start();
    auto screen = container().listen(tovrinSubscribeProvider, [](const auto &) {});
    runTask(initTovrin(container()));
    ASSERT_TRUE(settled(tovrinSubscribeProvider).hasValue());
    auto &auth = container().notifier(tovrinAuthProvider);

    // Another failure keeps the user.
    fault(QStringLiteral("/edge-a/api/v1/user/info"), "status", {{"status", 500}, {"message", "Busy"}, {"count", 1}});
    EXPECT_EQ(outcomeOf(auth.refreshUser()), (Shown{QStringLiteral("Busy")}));
    // refreshUser passes the failure to its caller but leaves the loaded value in place, so a
    // passing server error does not empty the account page.
    EXPECT_EQ(container().read(tovrinAuthProvider).value()->value().email, demoEmail);
    EXPECT_TRUE(storedSignIn());

    // A refusal elsewhere only reaches the screen.
    fault(QStringLiteral("/edge-a/api/v1/user/getSubscribe"), "forbidden", {{"message", "Expired"}, {"count", 1}});
    // The refusal carries the auth mark, yet the sign-in stays stored. Only a refused load of the
    // user decides that the sign-in has expired, as the next step shows.
    EXPECT_EQ(outcomeOf(container().notifier(tovrinSubscribeProvider).syncSubscription()),
        (Shown{QStringLiteral("Expired"), true}));
    EXPECT_TRUE(storedSignIn());

    // A refusal of the user's reload signs out and keeps the profile.
    drain();
    // The profile arrives through a download after the start, so it is awaited first; without it
    // the later check that it survives would have nothing to find.
    ASSERT_TRUE(waitUntil([&] { return profileLabelled(managedLabel).has_value(); }));
    fault(QStringLiteral("/edge-a/api/v1/user/info"), "forbidden", {{"message", "Expired"}});
    // The caller still gets the refusal, while the stored sign-in and the user are cleared before
    // the task ends. The subscription follows by a reload, hence the settled() for it below.
    EXPECT_EQ(outcomeOf(auth.refreshUser()), (Shown{QStringLiteral("Expired"), true}));
    EXPECT_FALSE(storedSignIn());
    EXPECT_EQ(container().read(tovrinAuthProvider).value(), loadedNone<UserInfo>());
    EXPECT_EQ(settled(tovrinSubscribeProvider).value(), loadedNone<SubscribeInfo>());
    drain();
    EXPECT_TRUE(profileLabelled(managedLabel));

    // Signed out, a refresh only clears the value and sends nothing.
    service_->clearRequests();
    EXPECT_EQ(outcomeOf(auth.refreshUser()), (Shown{QStringLiteral("done")}));
    EXPECT_TRUE(seen().isEmpty());
}

TEST_F(ServiceStateTest, SigningInWithAPlanBringsTheManagedProfileInStepUntilLogout)
{
    // The capture starts before the container, so the token checks at the end cover the whole run,
    // from the start through both sign-ins.
    test::LogCapture log;
    start();
    auto screen = container().listen(tovrinSubscribeProvider, [](const auto &) {});
    runTask(initTovrin(container()));
    EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).login(demoEmail, demoPassword)), (Shown{"done"}));
    // login returns before the managed profile need be there, so the test waits for both the
    // profile and its selection.
    ASSERT_TRUE(waitUntil([&] { return profileLabelled(managedLabel) && currentProfileId(); }));
    // If the load brought no subscription, value_or gives an empty record, and the assertion on
    // the token stops the test there.
    const SubscribeInfo subscription = settled(tovrinSubscribeProvider).value()->value_or(SubscribeInfo{});
    ASSERT_FALSE(subscription.token.isEmpty());
    const Profile managed = *profileLabelled(managedLabel);
    // The address already has a query, so the flag is joined with "&" and goes last, by the same
    // rule that the ServiceProfileUrl cases pin down.
    EXPECT_EQ(managed.url, origin() + "/api/v1/client/subscribe?token=" + subscription.token + "&flag=meta");
    EXPECT_EQ(managed.type, ProfileType::url);
    EXPECT_EQ(currentProfileId(), managed.id);
    EXPECT_TRUE(managed.lastUpdateDate.has_value()) << "downloaded and validated";
    QFile file(runTask(ProfileExtension::getFile(managed, false)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("proxy-groups"));
    EXPECT_EQ(seenCount(QStringLiteral("GET /api/v1/client/subscribe")), 1);

    // Another profile chosen; the next load with the same address selects the
    // managed one again without downloading.
    Profile other = Profile::normal(QStringLiteral("Mine"));
    container().notifier(profilesProvider).put(other);
    container().notifier(currentProfileIdProvider).set(other.id);
    // The counts below must cover the reload alone, so the first download, counted just above, is
    // wiped before the reload is triggered.
    service_->clearRequests();
    // The wait that follows polls the selection and not the subscription, so the reload depends on
    // the listener held in `screen`.
    container().invalidate(tovrinSubscribeProvider);
    ASSERT_TRUE(waitUntil([&] { return currentProfileId() == managed.id; }));
    (void)settled(tovrinSubscribeProvider);
    drain();
    EXPECT_EQ(seenCount(QStringLiteral("GET /edge-a/api/v1/user/getSubscribe")), 1);
    EXPECT_EQ(seenCount(QStringLiteral("GET /api/v1/client/subscribe")), 0);

    // A forced synchronisation downloads again.
    EXPECT_EQ(outcomeOf(container().notifier(tovrinSubscribeProvider).syncSubscription()), (Shown{"done"}));
    // The unforced reload left this count at 0, so the one request belongs to the forced
    // synchronisation. The profile is updated in place: there are still two, "Mine" and the
    // managed one.
    EXPECT_EQ(seenCount(QStringLiteral("GET /api/v1/client/subscribe")), 1);
    EXPECT_EQ(profiles().size(), 2);

    // Logout deletes it.
    EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).logout()), (Shown{"done"}));
    drain();
    EXPECT_FALSE(profileLabelled(managedLabel));
    // The managed profile was selected when it was deleted, so the selection has to move to the
    // one that remains and not keep an id that no longer exists.
    EXPECT_EQ(currentProfileId(), other.id);
    EXPECT_FALSE(storedSignIn());

    // Created again at the next sign-in; renamed, it is still found by its
    // token and survives the logout.
    EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).login(demoEmail, demoPassword)), (Shown{"done"}));
    ASSERT_TRUE(waitUntil([&] { return profileLabelled(managedLabel).has_value(); }));
    drain();
    // This is a copy with the same id, so put() replaces the stored profile instead of adding one.
    // Its address, and with it the token, is unchanged.
    Profile renamed = *profileLabelled(managedLabel);
    renamed.label = QStringLiteral("My VPN");
    container().notifier(profilesProvider).put(renamed);
    EXPECT_EQ(outcomeOf(container().notifier(tovrinSubscribeProvider).syncSubscription()), (Shown{"done"}));
    EXPECT_EQ(profiles().size(), 2) << "no second managed profile";
    EXPECT_EQ(currentProfileId(), renamed.id);
    EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).logout()), (Shown{"done"}));
    drain();
    // Logout removes the managed profile by its label. Once renamed, it counts as the user's own
    // and stays, although the synchronisation still recognised it by its token.
    EXPECT_TRUE(profileLabelled(QStringLiteral("My VPN")));

    // The token is part of the profile's address, so a log line that printed the address would
    // fail here.
    EXPECT_FALSE(log.contains(subscription.token));
    EXPECT_FALSE(log.contains(signIn_.authData.isEmpty() ? QStringLiteral("\x01") : signIn_.authData));
}

TEST_F(ServiceStateTest, AnAccountWithoutAPlanGetsNoProfileAndAFailedUnforcedStepIsOnlyLogged)
{
    test::LogCapture log;
    start();
    auto screen = container().listen(tovrinSubscribeProvider, [](const auto &) {});
    runTask(initTovrin(container()));
    EXPECT_EQ(outcomeOf(container()
                            .notifier(tovrinAuthProvider)
                            .login(QString::fromLatin1(standin::StandInService::freeEmail),
                                QString::fromLatin1(standin::StandInService::freePassword))),
        (Shown{"done"}));
    const auto subscription = settled(tovrinSubscribeProvider);
    // An account without a plan still loads a subscription record. The empty profile list below
    // therefore comes from what the record says, not from a failed load.
    ASSERT_TRUE(subscription.hasValue() && subscription.value()->has_value());
    drain();
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_FALSE(currentProfileId());
    EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).logout()), (Shown{"done"}));

    // A download the core refuses: the subscription is shown anyway, the
    // failure is logged by label, and nothing is stored.
    fault(QStringLiteral("/api/v1/client/subscribe"), "body",
        {{"body", "proxies: [oops"}, {"content_type", "text/plain"}});
    // The body set above opens a YAML list and never closes it, so validation fails. The sign-in
    // still ends in "done", because a failure in this unforced step is not passed on to the
    // caller.
    EXPECT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).login(demoEmail, demoPassword)), (Shown{"done"}));
    const auto shown = settled(tovrinSubscribeProvider);
    ASSERT_TRUE(shown.hasValue() && shown.value()->has_value());
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("sync Tovrin VPN failed: ")); }));
    drain();
    EXPECT_TRUE(profiles().isEmpty());
    EXPECT_FALSE(log.contains(shown.value()->value().token));
}

TEST_F(ServiceStateTest, TheUpdateOfferComparesWithTheOwnVersion)
{
    // Parts are compared as numbers from the left: 1.0.1 against 1.2 is decided at 0 < 2, so the
    // longer version is not the newer one. With equal parts the number after "+" decides, 7 over
    // 6. An offer with a part that is not a number, such as "abc" or "1.x", is never shown.
    const struct {
        const char *offered;
        const char *own;
        bool shown;
    } cases[] = {
        {"1.0.1", "1.0.0", true},
        {"1.0.1", "1.0.1", false},
        {"1.0.1", "1.2", false},
        {"2.0+7", "2.0+6", true},
        {"abc", "1.0.0", false},
        {"1.x", "1.0.0", false},
    };
    storeSignIn();
    makeClient();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " against " + c.own);
        service_->setAppVersion(c.offered, service_->origin() + "/download/TovrinVPN.dmg");
        // Built by hand because start() fixes the own version at 1.0.0. Assigning it also destroys
        // the container of the previous case, whose loads were awaited at the end of that round.
        container_ = std::make_unique<ProviderContainer>(std::vector<BuildOverride>{
            tovrinClientProvider.overrideWithBuild(TovrinClient{config_.get(), api_.get()}),
            profileDatabaseProvider.overrideWithBuild(database_.get()), coreHandlerProvider.overrideWithBuild(core_),
            packageVersionProvider.overrideWithBuild(QString::fromLatin1(c.own))});
        auto screen = container().listen(tovrinAppUpdateProvider, [](const auto &) {});
        const auto offer = settled(tovrinAppUpdateProvider);
        ASSERT_TRUE(offer.hasValue());
        EXPECT_EQ(offer.value()->has_value(), c.shown);
        // The offer can settle while other loads it set off are still running; they must end
        // before the next round replaces the container.
        ASSERT_TRUE(waitUntil([&] { return !busy(); }));
        drain();
    }
    // Signed out: no token, no offer, no request.
    runTask(config_->clearAuthData());
    start();
    // Cleared after start() and before the update state is first read, so a request made by that
    // read would show up.
    service_->clearRequests();
    EXPECT_EQ(settled(tovrinAppUpdateProvider).value(), loadedNone<AppVersionInfo>());
    EXPECT_TRUE(seen().isEmpty());
}

TEST_F(ServiceStateTest, EveryBuildStillWaitingWhenTheContainerGoesEndsAndFreesItsNotifier)
{
    storeSignIn();
    // The container goes at start, while the builds wait for the stores and
    // the route, then once signed in, while they wait for late answers.
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in, answers on their way" : "at start");
        makeClient();
        // The baseline is taken before the container exists, so the difference counts just the
        // builds this round starts, and the count must come back to exactly this number.
        const int before = runningAsyncBuilds();
        start();
        const auto reading = [this](const auto &provider) { (void)container().read(provider); };
        if (signedIn) {
            ASSERT_TRUE(settled(tovrinAuthProvider).hasValue());
            (void)settled(tovrinSubscribeProvider);
            ASSERT_TRUE(waitUntil([&] { return !busy(); }));
        }
        fault(QStringLiteral("/*"), "slow", {{"delayMs", 300}});
        reading(tovrinRemoteConfigProvider);
        reading(tovrinAuthProvider);
        reading(tovrinKeptSignInProvider);
        reading(tovrinSubscribeProvider);
        reading(tovrinAppUpdateProvider);
        reading(tovrinGuestConfigProvider);
        reading(tovrinNoticesProvider);
        reading(tovrinPlansProvider);
        reading(tovrinPaymentMethodsProvider);
        reading(tovrinOrdersProvider);
        reading(tovrinInviteProvider);
        reading(clashProvidersProvider);
        reading(scriptsProvider);
        reading(iconSetsProvider);
        reading(globalRulesProvider);
        if (signedIn) {
            // The subscription has already settled in this round, and reading a settled state
            // starts nothing. Invalidating it puts a load in flight again.
            container().invalidate(tovrinSubscribeProvider);
        }
        const int running = runningAsyncBuilds() - before;
        // Without this lower bound the final wait could pass with no build running at all. The
        // signed-in round expects fewer, since the route, the user and the subscription were
        // loaded before the reads.
        EXPECT_GE(running, signedIn ? 6 : 11);
        container_.reset();
        // Each build ends once its wait does, dropping its result; none
        // waits for ever on something that went with the container.
        EXPECT_TRUE(spinUntil([&] { return runningAsyncBuilds() == before; }, 20s))
            << runningAsyncBuilds() - before << " of " << running << " builds still wait";
        service_->clearFaults();
    }
}

TEST(ServiceProfileUrl, FlagMetaIsAddedLastUnlessAFlagIsThere)
{
    // A repeated name keeps its first place and takes its last value, so a=1&b=2&a=3 becomes
    // a=3&b=2. Escapes, host case, port and fragment come through unchanged. A flag that is bare
    // or empty still counts as present, and a "?" after "#" belongs to the fragment, so the flag
    // goes in before the "#".
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"https://s.example/sub", "https://s.example/sub?flag=meta"},
        {"https://s.example/sub?", "https://s.example/sub?flag=meta"},
        {"https://s.example/sub?token=abc", "https://s.example/sub?token=abc&flag=meta"},
        {"https://s.example/sub?b=2&a=1&c=%20x+y", "https://s.example/sub?b=2&a=1&c=%20x+y&flag=meta"},
        {"https://s.example/sub?a=1&b=2&a=3", "https://s.example/sub?a=3&b=2&flag=meta"},
        {"https://u:p@S.example:8443/p/a%2Fb?t=1#frag", "https://u:p@S.example:8443/p/a%2Fb?t=1&flag=meta#frag"},
        {"https://s.example/sub?flag=clash", "https://s.example/sub?flag=clash"},
        {"https://s.example/sub?token=1&flag", "https://s.example/sub?token=1&flag"},
        {"https://s.example/sub?flag=&x=1", "https://s.example/sub?flag=&x=1"},
        {"https://s.example/sub#x?y", "https://s.example/sub?flag=meta#x?y"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TovrinSubscribeNotifier::profileUrl(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(ServiceProfileUrl, AnUnparsableAddressThrowsWithoutRepeatingIt)
{
    // The three fail for different reasons: an unclosed IPv6 bracket, a space in the host and a
    // bad percent escape. The second carries "secret-token", so it is the one that shows whether
    // the message repeats the address.
    for (const char *bad : {"http://[::1", "https://exa mple.com/secret-token", "http://%zz/"}) {
        try {
            (void)TovrinSubscribeNotifier::profileUrl(QString::fromLatin1(bad));
            // ADD_FAILURE records the failure without leaving the loop, so the remaining addresses
            // are still tried.
            ADD_FAILURE() << bad << " was accepted";
        } catch (const std::exception &error) {
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("secret-token")));
        }
    }
}
