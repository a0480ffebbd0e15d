// The service state as the screens see it: watchable maps and operations
// that end done or with the text to show.

#include "service_state_fixture.h"

#include "tovrin/state/tovrin_qml.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

using namespace tovrin;
using namespace tovrin::test;

namespace qml_bridge_test {

/// Waits for an operation to end and hands back what a screen would show.
QVariantMap ended(TovrinOperation *operation)
{
    std::unique_ptr<TovrinOperation> owned(operation);
    EXPECT_TRUE(waitUntil([&] { return !operation->running(); }));
    return {{"done", operation->done()}, {"errorText", operation->errorText()}, {"authError", operation->authError()}};
}

} // namespace qml_bridge_test

using namespace qml_bridge_test;

TEST_F(ServiceStateTest, ScreensWatchMapsAndRunOperations)
{
    start();
    runTask(initTovrin(container()));
    TovrinQml bridge(container());
    QObject page;
    ProviderValue *auth = bridge.auth(&page);
    ProviderValue *subscription = bridge.subscribe(&page);
    ASSERT_TRUE(waitUntil([&] { return auth->value().toMap().value("status") == "data"; }));
    EXPECT_FALSE(auth->value().toMap().value("value").isValid()) << "signed out";

    // A wrong password: the service's text, no refused sign-in.
    EXPECT_EQ(ended(bridge.login(demoEmail, QStringLiteral("wrong"))),
        (QVariantMap{{"done", false}, {"errorText", "Incorrect email or password"}, {"authError", false}}));

    EXPECT_EQ(ended(bridge.login(demoEmail, demoPassword)),
        (QVariantMap{{"done", true}, {"errorText", QString()}, {"authError", false}}));
    ASSERT_TRUE(waitUntil([&] { return subscription->value().toMap().value("status") == "data"; }));
    const QVariantMap user = auth->value().toMap().value("value").toMap();
    EXPECT_EQ(user.value("email"), demoEmail);
    const QVariantMap shown = subscription->value().toMap().value("value").toMap();
    for (const char *getter : {"usagePercent", "remainingTraffic", "isExpired", "isLifetime", "planId", "plan"}) {
        EXPECT_TRUE(shown.contains(getter)) << getter;
    }
    EXPECT_EQ(shown.value("plan").toMap().value("id").toLongLong(), shown.value("planId").toLongLong());

    // The plans page opens signed in.
    ProviderValue *plans = bridge.plans(&page);
    ASSERT_TRUE(waitUntil([&] { return plans->value().toMap().value("status") == "data"; }));
    const QVariantList list = plans->value().toMap().value("value").toList();
    ASSERT_FALSE(list.isEmpty());
    for (const char *getter : {"availablePeriods", "lowestPrice", "features", "name"}) {
        EXPECT_TRUE(list.first().toMap().contains(getter)) << getter;
    }

    // A refused sign-in is told apart.
    fault(QStringLiteral("/edge-a/api/v1/user/info"), "forbidden", {{"message", "Expired"}});
    EXPECT_EQ(
        ended(bridge.refreshUser()), (QVariantMap{{"done", false}, {"errorText", "Expired"}, {"authError", true}}));
    ASSERT_TRUE(waitUntil([&] { return !auth->value().toMap().value("value").isValid(); }));
    drain();
}

TEST(TovrinQmlMaps, AFailedStateKeepsItsValueAndTellsARefusal)
{
    const auto failed = AsyncValue<std::optional<UserInfo>>::error(
        std::make_exception_ptr(TovrinAuthException(QStringLiteral("Expired"))),
        std::optional<UserInfo>(UserInfo{QStringLiteral("a@b.c"), 5}));
    const QVariantMap map = asyncStateMap(
        failed, [](const std::optional<UserInfo> &user) { return user ? QVariant(toVariantMap(*user)) : QVariant(); });
    EXPECT_EQ(map.value("status"), "error");
    EXPECT_EQ(map.value("error"), "Expired");
    EXPECT_EQ(map.value("authError"), true);
    EXPECT_EQ(map.value("value").toMap().value("email"), "a@b.c");
    EXPECT_EQ(asyncStateMap(AsyncValue<int>::loading(), [](int v) { return QVariant(v); }).value("status"), "loading");
}

TEST_F(ServiceStateTest, AScreenInQmlWatchesAndCallsThroughTheBridge)
{
    start();
    runTask(initTovrin(container()));
    TovrinQml bridge(container());
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("tovrin"), &bridge);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            id: page
            property var user: tovrin.auth(page)
            property var attempt: null
            property string shown: attempt && !attempt.running
                ? (attempt.done ? "done" : attempt.errorText + (attempt.authError ? " [auth]" : "")) : ""
            property string email: user.value.value ? user.value.value.email : ""
            function signIn(password) { attempt = tovrin.login("demo@tovrin.test", password) }
        }
    )",
        QUrl());
    std::unique_ptr<QObject> page(component.create());
    ASSERT_TRUE(page) << component.errorString().toStdString();

    QMetaObject::invokeMethod(page.get(), "signIn", Q_ARG(QVariant, QStringLiteral("wrong")));
    ASSERT_TRUE(waitUntil([&] { return !page->property("shown").toString().isEmpty(); }));
    EXPECT_EQ(page->property("shown").toString(), QStringLiteral("Incorrect email or password"));

    QMetaObject::invokeMethod(page.get(), "signIn", Q_ARG(QVariant, demoPassword));
    ASSERT_TRUE(waitUntil([&] { return page->property("shown").toString() == QStringLiteral("done"); }));
    ASSERT_TRUE(waitUntil([&] { return page->property("email").toString() == demoEmail; }));
    page.reset();
    drain();
}
