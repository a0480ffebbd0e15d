// The service state as the screens see it: typed values and lists through
// the singleton TovrinService, and operations that end done or with the text
// to show.

#include "service_state_fixture.h"

#include "state/provider_scope.h"
#include "tovrin/state/tovrin_qml.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically. These lines refer to their plugins, and without them
// the linker may drop the plugins and the imports in the account page would not resolve.
Q_IMPORT_QML_PLUGIN(Tovrin_StatePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ServicePlugin)

using namespace tovrin;
using namespace tovrin::test;

namespace qml_bridge_test {

/// Waits for an operation to end and hands back what a screen would show.
Shown ended(TovrinOperation *operation)
{
    // The operation arrives as a raw pointer and is owned here from now on. It is deleted on
    // return, so the text is copied into Shown first and the caller must not use the pointer
    // again.
    std::unique_ptr<TovrinOperation> owned(operation);
    // A function that returns a value cannot use the ASSERT form, so after a timeout the failure
    // is recorded and the result is built from whatever the operation holds.
    EXPECT_TRUE(waitUntil([&] { return !operation->running(); }));
    return operation->done() ? Shown{QStringLiteral("done")} : Shown{operation->errorText(), operation->authError()};
}

// The watch hands out a QVariant. If it held another type, the conversion would give a default
// QmlAsyncValue and no error.
QmlAsyncValue stateOf(const ProviderValue *value)
{
    return value->value().value<QmlAsyncValue>();
}

/// A page of the account screen: the signed-in user and the subscription,
/// read as their value types, and a sign-in.
constexpr auto accountPage = R"(
    import QtQml
    import Tovrin.State
    import Tovrin.Service

    QtObject {
        id: page
        readonly property ProviderValue authWatch: TovrinService.auth(page)
        readonly property ProviderValue subscribeWatch: TovrinService.subscribe(page)
        readonly property asyncValue auth: authWatch.value
        readonly property asyncValue subscription: subscribeWatch.value
        readonly property bool loaded: auth.status === AsyncValue.Data
        readonly property bool signedIn: loaded && auth.value !== undefined
        readonly property userInfo user: signedIn ? auth.value : emptyUser
        property userInfo emptyUser
        readonly property bool subscribed: subscription.status === AsyncValue.Data && subscription.value !== undefined
        readonly property subscribeInfo plan: subscribed ? subscription.value : emptySubscription
        property subscribeInfo emptySubscription
        readonly property double expiry: subscribed && plan.expiredAt !== undefined ? plan.expiredAt : -1
        property TovrinOperation attempt: null
        readonly property string shown: attempt && !attempt.running
            ? (attempt.done ? "done" : attempt.errorText + (attempt.authError ? " [auth]" : "")) : ""

        function signIn(password) { attempt = TovrinService.login("demo@tovrin.test", password) }
    }
)";

} // namespace qml_bridge_test

using namespace qml_bridge_test;

TEST_F(ServiceStateTest, ScreensWatchTypedValuesAndRunOperations)
{
    start();
    runTask(initTovrin(container()));
    TovrinQml bridge(container());
    // Declared after the bridge, so it is destroyed before it at the end of the test.
    QObject page;
    ProviderValue *auth = bridge.auth(&page);
    ProviderValue *subscription = bridge.subscribe(&page);
    ASSERT_TRUE(waitUntil([&] { return stateOf(auth).status == QmlAsyncValue::Data; }));
    // Signed out is a finished load with an invalid variant, not an error. The account page relies
    // on the same rule when it compares the value with undefined.
    EXPECT_FALSE(stateOf(auth).value.isValid()) << "signed out";

    // A wrong password: the service's text, no refused sign-in.
    EXPECT_EQ(ended(bridge.login(demoEmail, QStringLiteral("wrong"))), (Shown{"Incorrect email or password", false}));
    EXPECT_EQ(ended(bridge.login(demoEmail, demoPassword)), Shown{"done"});
    // Nothing asks for the subscription here. It has to load by itself as a result of the sign-in.
    ASSERT_TRUE(waitUntil([&] { return stateOf(subscription).status == QmlAsyncValue::Data; }));
    EXPECT_EQ(stateOf(auth).value.value<QmlUserInfo>().email(), demoEmail);
    const auto shown = stateOf(subscription).value.value<QmlSubscribeInfo>();
    ASSERT_TRUE(shown.plan().isValid());
    // The plan is nested in the subscription as a record of its own, and its id must be the one
    // the subscription names.
    EXPECT_EQ(shown.plan().value<QmlPlanItem>().id(), shown.planId().toLongLong());

    // The plans page opens signed in: its list model holds the plans, keyed by id.
    KeyedListModelBase *plans = bridge.planList(&page);
    // The model is handed out at once and filled later, so index 0 is valid only after this wait.
    ASSERT_TRUE(waitUntil([&] { return plans->rowCount() > 0; }));
    const QModelIndex first = plans->index(0);
    const QHash<int, QByteArray> roles = plans->roleNames();
    // The role number is looked up by name, which is how a QML delegate reaches it. The single
    // role and the whole record must describe the same plan.
    EXPECT_EQ(first.data(roles.key("name")).toString(),
        first.data(KeyedListModelBase::recordRole).value<QmlPlanItem>().record.name);
    EXPECT_FALSE(first.data(roles.key("availablePeriods")).toList().isEmpty());

    // A refused sign-in is told apart.
    fault(QStringLiteral("/edge-a/api/v1/user/info"), "forbidden", {{"message", "Expired"}});
    EXPECT_EQ(ended(bridge.refreshUser()), (Shown{"Expired", true}));
    // The refusal also ends the sign-in, so the watch goes back to the signed-out form: data with
    // an invalid value.
    ASSERT_TRUE(waitUntil([&] { return !stateOf(auth).value.isValid(); }));
    // Lets pending work finish while the page and the bridge still exist.
    drain();
}

// A state can carry an error together with the value it had before, and the conversion must pass
// on both, so that a screen can keep showing the old user beside the error text. The exception
// type alone sets authError.
TEST(TovrinQmlValues, AFailedStateKeepsItsValueAndTellsARefusal)
{
    const auto failed = AsyncValue<std::optional<UserInfo>>::error(
        std::make_exception_ptr(TovrinAuthException(QStringLiteral("Expired"))),
        std::optional<UserInfo>(UserInfo{QStringLiteral("a@b.c"), 5}));
    // The mapping function reads the user without a check, which holds because the failed state
    // above was built with one.
    const QmlAsyncValue shown = qmlAsyncValue(
        failed, [](const std::optional<UserInfo> &user) { return QVariant::fromValue(QmlUserInfo(*user)); });
    EXPECT_EQ(shown.status, QmlAsyncValue::Error);
    EXPECT_EQ(shown.error, QStringLiteral("Expired"));
    EXPECT_TRUE(shown.authError);
    EXPECT_EQ(shown.value.value<QmlUserInfo>().createdAt().toLongLong(), 5);
    // A loading state without a value gives the mapping function nothing to convert, and only the
    // status is left.
    EXPECT_EQ(
        qmlAsyncValue(AsyncValue<int>::loading(), [](int v) { return QVariant(v); }).status, QmlAsyncValue::Loading);
}

// Starts the app's service state and loads the account page in an engine of
// its own; null (with a failure recorded) when the page does not load.
std::unique_ptr<QObject> startWithAccountPage(ServiceStateTest &test, QQmlEngine &engine)
{
    test.start();
    runTask(initTovrin(test.container()));
    // Must come before the page is created, because the page's bindings call TovrinService as soon
    // as they are first evaluated.
    ProviderScope::install(engine, test.container());
    QQmlComponent component(&engine);
    component.setData(accountPage, QUrl());
    // A mistake in the QML text gives a null object here, and only the component still knows the
    // reason. That is why the error text is recorded before the function returns.
    std::unique_ptr<QObject> page(component.create());
    if (!page) {
        ADD_FAILURE() << component.errorString().toStdString();
    }
    return page;
}

TEST_F(ServiceStateTest, AScreenReadsTypedValuesThroughTheSingleton)
{
    // Stands before the page so that the page is destroyed first, also when an ASSERT leaves the
    // test early.
    QQmlEngine engine;
    std::unique_ptr<QObject> page = startWithAccountPage(*this, engine);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->property("loaded").toBool(); }));
    EXPECT_FALSE(page->property("signedIn").toBool());

    // The QML function has an untyped parameter, which Qt exposes as a QVariant. The argument has
    // to be passed as that type, or the call finds no matching method.
    QMetaObject::invokeMethod(page.get(), "signIn", Q_ARG(QVariant, QStringLiteral("wrong")));
    // The page leaves shown empty while the attempt runs, so any text means it has ended.
    ASSERT_TRUE(waitUntil([&] { return !page->property("shown").toString().isEmpty(); }));
    // The page would add [auth] for a refused sign-in. A wrong password has to come without that
    // mark.
    EXPECT_EQ(page->property("shown").toString(), QStringLiteral("Incorrect email or password"));

    QMetaObject::invokeMethod(page.get(), "signIn", Q_ARG(QVariant, demoPassword));
    ASSERT_TRUE(waitUntil([&] { return page->property("subscribed").toBool(); }));
    EXPECT_EQ(page->property("user").value<QmlUserInfo>().email(), demoEmail);
    const std::optional<SubscribeInfo> stored = *container().read(tovrinSubscribeProvider).value();
    // Without an expiry the page shows -1 and the comparison below would not test the conversion.
    ASSERT_TRUE(stored && stored->expiredAt);
    // The page holds the expiry as a double, which is exact for whole numbers up to 2 to the power
    // of 53, so a timestamp comes back unchanged.
    EXPECT_EQ(page->property("expiry").toLongLong(), *stored->expiredAt);
    EXPECT_EQ(page->property("plan").value<QmlSubscribeInfo>().record, *stored);
    page.reset();
    drain();
}

TEST_F(ServiceStateTest, TwoRunsInOneProcessShareNoState)
{
    // The engine and the page live inside the lambda and are gone when it returns, so the second
    // run cannot reach the first one's objects.
    const auto run = [this](const char *password) {
        QQmlEngine engine;
        std::unique_ptr<QObject> page = startWithAccountPage(*this, engine);
        if (!page) {
            // Any text that is not empty will do: both callers expect an empty address, so a page
            // that failed to load cannot pass for a signed-out one.
            return QStringLiteral("no page");
        }
        EXPECT_TRUE(waitUntil([&] { return page->property("loaded").toBool(); }));
        // Read before this run signs in. The page falls back to emptyUser when signed out, so an
        // address here could only come from an earlier run.
        const QString before = page->property("user").value<QmlUserInfo>().email();
        if (password != nullptr) {
            QMetaObject::invokeMethod(page.get(), "signIn", Q_ARG(QVariant, QString::fromUtf8(password)));
            EXPECT_TRUE(waitUntil([&] { return page->property("signedIn").toBool(); }));
        }
        page.reset();
        drain();
        // Waits for the remaining work before the caller replaces the stores that the work may
        // still use.
        waitUntil([this] { return !busy(); });
        return before;
    };
    EXPECT_EQ(run(standin::StandInService::demoPassword), QString()) << "the first run starts signed out";
    // A second run on a machine of its own: fresh stores, engine and container.
    secrets_ = std::make_shared<MemorySecretStore>();
    // The path is captured by value because the function may be called after this statement has
    // ended. The separate file name keeps the first run's saved settings out of the second.
    preferences_ = std::make_unique<Preferences>(
        [path = home_.filePath("prefs/second.ini")]() { return Preferences::openIniFile(path); }, secrets_);
    // The old container goes before the client is made anew, so no provider of the first run is
    // alive when the second begins.
    container_.reset();
    makeClient();
    // Null skips the sign-in, because only the state found at the start matters here.
    EXPECT_EQ(run(nullptr), QString()) << "the second run sees nothing of the first";
}
