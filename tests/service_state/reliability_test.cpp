// Every fault the stand-in service can put on the wire, against every
// operation of the service state: a failure never signs the user out or
// loses the managed profile, except where a refused sign-in says so, and
// what reaches the screen is the client's own text.

#include "service_state_fixture.h"

#include "common/net/request.h"
#include "support/log_capture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace reliability_test {

struct FaultKind {
    const char *name;
    const char *kind;
    standin::JsonValue extra;
    Shown shown; ///< what a record-reading call shows
};

// A new operation also needs a text in opName, its paths in faultPaths, a place in the ops array
// and a case in AgainstEveryOperation.
enum class Op { startUp, login, loginUserLoad, refreshUser, syncSubscription, refreshInfo, lookup, routeRefresh };

const char *opName(Op op)
{
    switch (op) {
    case Op::startUp:
        return "start-up user load";
    case Op::login:
        return "login";
    case Op::loginUserLoad:
        return "login, then its user load";
    case Op::refreshUser:
        return "refreshUser";
    case Op::syncSubscription:
        return "syncSubscription";
    case Op::refreshInfo:
        return "refreshInfo";
    case Op::lookup:
        return "plans lookup";
    case Op::routeRefresh:
        return "route refresh";
    }
    return "?";
}

/// The paths an operation's fault is put on.
QStringList faultPaths(Op op)
{
    switch (op) {
    case Op::startUp:
    case Op::refreshUser:
    case Op::syncSubscription:
    case Op::refreshInfo:
    case Op::lookup:
        return {QStringLiteral("/edge-a/api/v1/user/*")};
    case Op::login:
        return {QStringLiteral("/edge-a/api/v1/passport/*")};
    case Op::loginUserLoad:
        // Narrower than the login case: the password check succeeds and only the user load after
        // it fails.
        return {QStringLiteral("/edge-a/api/v1/user/info")};
    case Op::routeRefresh:
        // Both the places that hold the document and the routes themselves are hit, so a refresh
        // finds neither a new document nor a working route.
        return {QStringLiteral("/bucket-*"), QStringLiteral("/edge-*")};
    }
    return {};
}

class ReliabilityTest : public ServiceStateTest {
public:
    /// Signed in, the route known and cached, the managed profile stored
    /// and the user and subscription loaded: the state each row starts from.
    void arrange()
    {
        // Rows of one test share the fixture, so a fault left over from the previous row would
        // break the setup of this one.
        service_->clearFaults();
        storeSignIn();
        (void)runTask(config_->fetchRemoteConfig());
        runTask(config_->setActiveApi(base()));
        makeClient();
        start();
        drain();
        // Only the first row has to add the profile. Adding it again would leave two with the same
        // label, and the count of 1 at the end of each row would fail.
        if (!profileLabelled(managedLabel)) {
            container()
                .notifier(profilesProvider)
                .put(Profile::normal(managedLabel, origin() + "/api/v1/client/subscribe?token=x&flag=meta"));
            drain();
        }
        // Both stored texts are kept as they are before the fault, and the rows compare with these
        // copies at the end.
        cachedDocument_ = runTask(preferences_->getText(QString::fromLatin1(TovrinConfig::cachedRemoteConfigKey)));
        activeApi_ = runTask(preferences_->getText(QString::fromLatin1(TovrinConfig::activeApiKey)));
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(cachedDocument_ && !cachedDocument_->isEmpty());
        ASSERT_EQ(activeApi_, base());
    }

    // The normal first load with a healthy service. The start-up row leaves it out, because there
    // the first load is what the fault must hit.
    void load()
    {
        // Kept in a member so that the subscription is still being watched after this function
        // returns, as it is while a screen is open.
        screen_ = container().listen(tovrinSubscribeProvider, [](const auto &) {});
        runTask(initTovrin(container()));
        const auto subscription = settled(tovrinSubscribeProvider);
        ASSERT_TRUE(subscription.hasValue() && subscription.value()->has_value());
        ASSERT_TRUE(container().read(tovrinAuthProvider).value()->has_value());
        (void)settled(tovrinRemoteConfigProvider);
        drain();
    }

    // The error is checked first because a state may hold an earlier value beside it. A failed
    // refresh therefore counts as the error and not as data.
    template <typename T> Shown stateShown(const AsyncValue<T> &state)
    {
        if (state.hasError()) {
            return shownOf(state.errorPointer());
        }
        return {QStringLiteral("data")};
    }

    std::optional<QString> cachedDocument_;
    std::optional<QString> activeApi_;
    // The tests close it before they reset the container it belongs to.
    ProviderSubscription screen_;
};

} // namespace reliability_test

using namespace reliability_test;

namespace reliability_test {

/// Each fault is a test of its own: the rows of one fault already take a
/// while, and a single test of every fault left one shard with most of the
/// suite's time.
class ReliabilityFaultTest : public ReliabilityTest, public ::testing::WithParamInterface<FaultKind> { };

// The client's own texts for faults that bring no message with them. The auth flag stays unset,
// since none of them is a refused sign-in.
const Shown timedOut{QStringLiteral("Server timed out, please try again later")};
const Shown unreachable{QStringLiteral("Cannot reach the server. Check your network or switch routes")};
const Shown malformed{QStringLiteral("The server returned malformed data")};

} // namespace reliability_test

// A message from the service is shown word for word, and a bare status becomes a text with its
// number. Of all rows only expired_sign_in expects the auth flag, and it is the only one that may
// sign the user out through a plain refresh.
INSTANTIATE_TEST_SUITE_P(Faults, ReliabilityFaultTest,
    ::testing::Values(FaultKind{"refusal_with_a_message", "status", {{"status", 500}, {"message", "Busy, try later"}},
                          {QStringLiteral("Busy, try later")}},
        FaultKind{"refusal_without_a_body", "status", {{"status", 502}, {"no_body", true}},
            {QStringLiteral("Request failed (502)")}},
        FaultKind{"body_that_is_not_json", "body", {{"body", "{oops"}}, malformed},
        // Well past the receive limit below, which leaves a loaded machine
        // ample time for every answer that is not held back.
        FaultKind{"slow_answer", "slow", {{"delay_ms", 6000}}, timedOut},
        FaultKind{"dropped_connection", "drop", standin::JsonValue::object(), unreachable},
        FaultKind{"data_false", "data-false", standin::JsonValue::object(), malformed},
        FaultKind{"expired_sign_in", "forbidden", {{"message", "Sign-in expired"}},
            {QStringLiteral("Sign-in expired"), true}}),
    [](const ::testing::TestParamInfo<FaultKind> &info) { return std::string(info.param.name); });

// Each operation runs as a row with a fresh container. The switch performs the operation and
// adjusts three expectations: what is shown, whether the sign-in survives and whether the loaded
// user does. The checks after the switch then apply to every operation alike.
TEST_P(ReliabilityFaultTest, AgainstEveryOperation)
{
    test::LogCapture log;
    const FaultKind &fault = GetParam();
    const Op ops[] = {Op::startUp, Op::login, Op::loginUserLoad, Op::refreshUser, Op::syncSubscription, Op::refreshInfo,
        Op::lookup, Op::routeRefresh};

    for (const Op op : ops) {
        SCOPED_TRACE(opName(op));
        arrange();
        if (op != Op::startUp) {
            load();
        }
        const bool refused = std::string(fault.kind) == "forbidden";
        // Set after the setup, so arrange and load are not held to these limits. The slow answer
        // takes 6 seconds and overruns both values here as well as the 4 seconds for the race
        // between routes.
        api_->httpClient().setLimits(5s, 3s);
        config_->httpClient().setLimits(5s, 3s);
        config_->setRaceLimit(4s);
        for (const QString &path : faultPaths(op)) {
            // The local variable fault hides the fixture's method of the same name, so the call
            // needs this.
            this->fault(path, fault.kind, fault.extra);
        }
        const auto userBefore = container().read(tovrinAuthProvider).value();

        Shown shown;
        Shown expected = fault.shown;
        bool keepsSignIn = true;
        bool keepsUser = true;
        switch (op) {
        case Op::startUp: {
            screen_ = container().listen(tovrinSubscribeProvider, [](const auto &) {});
            runTask(initTovrin(container()));
            const auto user = settled(tovrinAuthProvider);
            // No user had been loaded before the start, so there is none that could be kept.
            keepsUser = false;
            if (refused) {
                // Forgotten quietly: signed out, nothing shown.
                keepsSignIn = false;
                expected = {QStringLiteral("data")};
                EXPECT_EQ(user.value(), loadedNone<UserInfo>());
            }
            shown = stateShown(user);
            const auto subscription = settled(tovrinSubscribeProvider);
            EXPECT_EQ(stateShown(subscription), expected) << "the subscription follows the user";
            break;
        }
        case Op::login:
            // The refused request is the new login and not the stored sign-in. Even the forbidden
            // fault must therefore leave the earlier sign-in and user in place.
            shown = outcomeOf(container().notifier(tovrinAuthProvider).login(demoEmail, demoPassword));
            break;
        case Op::loginUserLoad:
            shown = outcomeOf(container().notifier(tovrinAuthProvider).login(demoEmail, demoPassword));
            // Here every fault ends without a stored sign-in, not only a refusal, because a login
            // whose user load fails is taken back. The auth state still keeps the user it had
            // before the attempt.
            keepsSignIn = false;
            break;
        case Op::refreshUser:
            shown = outcomeOf(container().notifier(tovrinAuthProvider).refreshUser());
            // Only a refusal signs out. With the other faults the old user stays beside the error.
            if (refused) {
                keepsSignIn = false;
                keepsUser = false;
                EXPECT_EQ(container().read(tovrinAuthProvider).value(), loadedNone<UserInfo>());
            }
            break;
        case Op::syncSubscription:
            // A forbidden answer is shown with its auth flag but does not sign out here. The same
            // holds for refreshInfo and the plans lookup below, where both keep flags also stay
            // true.
            shown = outcomeOf(container().notifier(tovrinSubscribeProvider).syncSubscription());
            break;
        case Op::refreshInfo:
            // The operation itself ends done even when the load fails. The failure is found in the
            // provider's state.
            EXPECT_EQ(outcomeOf(container().notifier(tovrinSubscribeProvider).refreshInfo()), (Shown{"done"}));
            shown = stateShown(container().read(tovrinSubscribeProvider));
            break;
        case Op::lookup: {
            // Keeps a listener on the plans until their state has been read.
            auto watch = container().listen(tovrinPlansProvider, [](const auto &) {});
            shown = stateShown(settled(tovrinPlansProvider));
            if (std::string(fault.kind) == "data-false") {
                expected = {QStringLiteral("data")}; // no list reads as an empty one
            }
            break;
        }
        case Op::routeRefresh: {
            // Every fault, the forbidden one included, has to end in done and data, because the
            // cached document takes the place of the one that could not be fetched.
            EXPECT_EQ(outcomeOf(container().notifier(tovrinRemoteConfigProvider).refresh()), (Shown{"done"}));
            const auto route = container().read(tovrinRemoteConfigProvider);
            shown = stateShown(route);
            expected = {QStringLiteral("data")};
            ASSERT_TRUE(route.hasValue());
            EXPECT_TRUE(route.value()->has_value()) << "the cached document stays the value";
            break;
        }
        }
        EXPECT_EQ(shown, expected);

        // The faults go first, so work that is still pending finishes against a healthy service
        // before the final state is checked.
        service_->clearFaults();
        drain();
        // The stored sign-in and the one the client holds in memory must agree. If they did not,
        // the next start would differ from the running session.
        EXPECT_EQ(storedSignIn(), keepsSignIn);
        EXPECT_EQ(config_->authData().has_value(), keepsSignIn);
        if (keepsUser) {
            EXPECT_EQ(container().read(tovrinAuthProvider).value(), userBefore);
        }
        // No failure may replace or empty the cached document or the active route, as the next
        // start depends on both.
        EXPECT_EQ(
            runTask(preferences_->getText(QString::fromLatin1(TovrinConfig::cachedRemoteConfigKey))), cachedDocument_);
        EXPECT_EQ(runTask(preferences_->getText(QString::fromLatin1(TovrinConfig::activeApiKey))), activeApi_);
        EXPECT_EQ(config_->activeApi(), base());
        EXPECT_EQ(countLabelled(managedLabel), 1) << "the managed profile is never deleted, nor made twice";
        // The watch is closed while its container still exists, and the next row builds a
        // container of its own.
        screen_.close();
        container_.reset();
        drain();
    }
    // Checked once after all operations, so the log of every row is covered: the sign-in data must
    // not turn up in it.
    EXPECT_FALSE(log.contains(signIn_.authData));
}

TEST_F(ReliabilityTest, AFailedProfileDownloadKeepsTheSignInAndTheProfile)
{
    const char *kinds[] = {"status", "body", "slow", "drop"};
    for (const char *kind : kinds) {
        SCOPED_TRACE(kind);
        arrange();
        load();
        // The managed profile has to be the current one before the fault is set, so that each row
        // begins from the same settled state. arrange has made sure that the profile exists.
        ASSERT_TRUE(waitUntil([&] { return currentProfileId() == profileLabelled(managedLabel)->id; }));
        // The profile is fetched through request(), which has a limit of its own. The slow row
        // holds the answer for 5000 ms against these 1500 ms.
        request().setTimeLimit(1500ms);
        // Only the download path is hit, so the API calls still succeed. The body row sends YAML
        // with an unclosed list: it arrives complete but cannot be parsed.
        fault(QStringLiteral("/api/v1/client/subscribe"), kind,
            std::string(kind) == "body" ? standin::JsonValue{{"body", "proxies: [oops"}}
                                        : standin::JsonValue{{"delay_ms", std::string(kind) == "slow" ? 5000 : 0}});
        // The text differs with the kind of fault, so the check is only that the sync does not
        // report success.
        EXPECT_NE(outcomeOf(container().notifier(tovrinSubscribeProvider).syncSubscription()), (Shown{"done"}));
        service_->clearFaults();
        drain();
        EXPECT_TRUE(storedSignIn());
        EXPECT_EQ(countLabelled(managedLabel), 1);
        EXPECT_TRUE(container().read(tovrinSubscribeProvider).hasValue());
        screen_.close();
        container_.reset();
        drain();
    }
    // The limit was set on an object that is not rebuilt with each row, so it is put back for
    // whatever uses it next.
    request().setTimeLimit(Request::kDefaultTimeLimit);
}

// Only the document is damaged here while the routes keep working. The refresh must notice that
// the content is unusable and stay with the cached document.
TEST_F(ReliabilityTest, EveryDocumentFaultAgainstTheRouteRefresh)
{
    for (const char *kind : {"wrong-tag", "wrong-key", "truncated", "plain", "empty-api"}) {
        SCOPED_TRACE(kind);
        arrange();
        load();
        fault(QStringLiteral("/bucket-*"), kind);
        // arrange has already fetched the document once. Without this the count below would be met
        // even if the refresh sent no request.
        service_->clearRequests();
        EXPECT_EQ(outcomeOf(container().notifier(tovrinRemoteConfigProvider).refresh()), (Shown{"done"}));
        // Shows that the refresh really asked for the damaged document and did not simply answer
        // from the cache.
        EXPECT_GE(seenCount(QStringLiteral("GET /bucket-a/config.json")), 1);
        const auto route = container().read(tovrinRemoteConfigProvider);
        ASSERT_TRUE(route.hasValue() && route.value()->has_value());
        // Matters most for the empty-api row: a document without any route must not take the place
        // of one that has some.
        EXPECT_FALSE(route.value()->value().api.isEmpty());
        service_->clearFaults();
        drain();
        EXPECT_TRUE(storedSignIn());
        EXPECT_EQ(container().read(tovrinAuthProvider).value()->value().email, demoEmail);
        // The route in use, the stored route and the stored document are checked separately,
        // because a bad document could change one of them and leave the others as they were.
        EXPECT_EQ(config_->activeApi(), base());
        EXPECT_EQ(runTask(preferences_->getText(QString::fromLatin1(TovrinConfig::activeApiKey))), activeApi_);
        EXPECT_EQ(
            runTask(preferences_->getText(QString::fromLatin1(TovrinConfig::cachedRemoteConfigKey))), cachedDocument_);
        EXPECT_EQ(countLabelled(managedLabel), 1);
        screen_.close();
        container_.reset();
        drain();
    }
}
