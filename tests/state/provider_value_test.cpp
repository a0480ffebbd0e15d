/*
 * Checks that ProviderValue carries a provider's state into QML and that bindings follow later
 * changes. In each test a container holds the notifier, an adapter made from the container and the
 * provider exposes the state as value, and the test changes that state through
 * container.notifier(). Two tests read the result from a property bound in a QML component, the
 * other reads value() directly. A converter given to create() decides the form in which the state
 * appears.
 */
#include "state/provider_value.h"
#include "state/qml_async_value.h"

#include <QCoreApplication>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

// Pulls in the statically linked QML plugin so that "import Tovrin.State" in the components below
// can be resolved.
Q_IMPORT_QML_PLUGIN(Tovrin_StatePlugin)

using namespace tovrin;

namespace {

class Width : public Notifier<double> {
public:
    double build() override { return 120.0; }
    void set(double width) { setState(width); }
};

const NotifierProvider<Width> widthProvider(QStringLiteral("widthProvider"), ProviderLifetime::autoDispose);

} // namespace

TEST(ProviderValue, AQmlItemBoundThroughTheAdapterFollowsTheProvider)
{
    ProviderContainer container;
    QQmlEngine engine;
    auto *adapter = ProviderValue::create(container, widthProvider, &engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tovrin.State\nItem { required property ProviderValue viewWidth; width: "
                      "viewWidth.value; height: 10 }",
        QUrl());
    // viewWidth is a required property, so it has to be supplied during creation; a plain create()
    // would fail and return null.
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"viewWidth", QVariant::fromValue(adapter)}}));
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(root.get());
    ASSERT_NE(item, nullptr);
    EXPECT_DOUBLE_EQ(item->width(), 120.0);

    int changes = 0;
    // Connected after the first read of 120, so the count covers just the two set() calls below:
    // the first changes the value, the equal second must not signal again.
    QObject::connect(adapter, &ProviderValue::valueChanged, [&] { ++changes; });
    container.notifier(widthProvider).set(480.5);
    EXPECT_DOUBLE_EQ(item->width(), 480.5);
    container.notifier(widthProvider).set(480.5);
    EXPECT_EQ(changes, 1);
}

TEST(ProviderValue, ConvertsRecordsForQml)
{
    ProviderContainer container;
    std::unique_ptr<ProviderValue> adapter(
        ProviderValue::create(container, widthProvider, [](double width) { return QVariant(QString::number(width)); }));
    // QString::number prints the double 120.0 without a decimal part.
    EXPECT_EQ(adapter->value().toString(), QStringLiteral("120"));
    container.notifier(widthProvider).set(7);
    EXPECT_EQ(adapter->value().toString(), QStringLiteral("7"));
}

namespace {

class Loading : public AsyncNotifier<QString> {
public:
    QCoro::Task<QString> build() override { co_return QStringLiteral("first"); }
    void fail()
    {
        // Passes the present value along with the error, so "first" can still be shown in the
        // failed state.
        setState(AsyncValue<QString>::error(std::make_exception_ptr(std::runtime_error("down")), state().value()));
    }
};

const NotifierProvider<Loading> loadingProvider(QStringLiteral("loadingProvider"), ProviderLifetime::autoDispose);

} // namespace

TEST(ProviderValue, QmlComparesAnAsyncStatusWithTheRegisteredEnum)
{
    ProviderContainer container;
    QQmlEngine engine;
    auto *adapter = ProviderValue::create(
        container, loadingProvider,
        [](const AsyncValue<QString> &state) {
            return QVariant::fromValue(QmlAsyncValue::from(
                state, [](const QString &text) { return QVariant(text); },
                [](std::exception_ptr) {
                    // Both values are fixed here: the exception itself is ignored, and the true
                    // surfaces in QML as authError.
                    return QmlAsyncValue::ShownError{QStringLiteral("down"), true};
                }));
        },
        &engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Tovrin.State
        QtObject {
            required property ProviderValue watch
            readonly property asyncValue state: watch.value
            readonly property string shown: state.status === AsyncValue.Loading ? "loading"
                : state.status === AsyncValue.Data ? "data " + state.value
                : "error " + state.error + (state.authError ? " [auth] " : " ") + state.value
        }
    )",
        QUrl());
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"watch", QVariant::fromValue(adapter)}}));
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(root->property("shown").toString(), QStringLiteral("data first"));
    container.notifier(loadingProvider).fail();
    // No events are processed after fail(), so the binding must already have updated: "error " +
    // "down" + " [auth] " + "first".
    EXPECT_EQ(root->property("shown").toString(), QStringLiteral("error down [auth] first"));
}
