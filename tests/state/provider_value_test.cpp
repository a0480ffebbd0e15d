#include "state/provider_value.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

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
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"viewWidth", QVariant::fromValue(adapter)}}));
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(root.get());
    ASSERT_NE(item, nullptr);
    EXPECT_DOUBLE_EQ(item->width(), 120.0);

    int changes = 0;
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
    EXPECT_EQ(adapter->value().toString(), QStringLiteral("120"));
    container.notifier(widthProvider).set(7);
    EXPECT_EQ(adapter->value().toString(), QStringLiteral("7"));
}
