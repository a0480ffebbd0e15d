/*
 * Pushes the store's plans page from C++ or QML. Both ways use one component, found again by
 * object name among the engine's children, so the page's file is loaded once per engine. If
 * `context` is null or has no QML engine, a warning is logged and nothing is pushed.
 */
#include "tovrin/views/tovrin_store_entry.h"

#include "ui/navigator/base_navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqml.h>

namespace tovrin {

namespace {

const QUrl kStorePlansPage(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinPlansPage.qml"));

// One component per engine, kept by the engine: every push makes its page
// from it.
QQmlComponent *storePlansComponent(QQuickItem *context)
{
    QQmlEngine *engine = context != nullptr ? qmlEngine(context) : nullptr;
    if (engine == nullptr) {
        qWarning("TovrinStore: the plans page needs an item made by QML to open from");
        return nullptr;
    }
    const QString key = QStringLiteral("tovrinStore:plans");
    if (auto *kept = engine->findChild<QQmlComponent *>(key, Qt::FindDirectChildrenOnly)) {
        return kept;
    }
    auto *component = new QQmlComponent(engine, kStorePlansPage, engine);
    component->setObjectName(key);
    if (component->isError()) {
        qWarning("TovrinStore: %s", qPrintable(component->errorString()));
    }
    return component;
}

} // namespace

void openTovrinStore(QQuickItem *context)
{
    QQmlComponent *component = storePlansComponent(context);
    if (component == nullptr) {
        return;
    }
    BaseNavigator::push(context, PageSpec{component, {}}, [](const QVariant &) {});
}

void TovrinStoreQml::openTovrinStore(QQuickItem *context)
{
    // The qualified name reaches the free function; a bare openTovrinStore(context) would find
    // this method first and call itself without end.
    tovrin::openTovrinStore(context);
}

} // namespace tovrin
