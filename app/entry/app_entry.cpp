#include "app_entry.h"

#include "base/common_print.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The engine lives as long as the window it renders into.
QQmlEngine *engineFor(QQuickWindow *window)
{
    auto *engine = new QQmlEngine(window);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

} // namespace

int tovrinAppMain(QQuickWindow *window)
{
    using namespace tovrin;
    if (window == nullptr) {
        commonPrint.log(QStringLiteral("tovrinAppMain failed: no window"));
        return 1;
    }
    QQmlEngine *engine = engineFor(window);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Main.qml")));
    QObject *root = component.create();
    auto *item = qobject_cast<QQuickItem *>(root);
    if (item == nullptr) {
        commonPrint.log(QStringLiteral("build scene failed: ") + component.errorString());
        delete root;
        return 2;
    }
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());
    item->setSize(window->size());
    QObject::connect(window, &QQuickWindow::widthChanged, item, [item, window] { item->setWidth(window->width()); });
    QObject::connect(window, &QQuickWindow::heightChanged, item, [item, window] { item->setHeight(window->height()); });
    window->setTitle(QStringLiteral("Tovrin VPN"));
    window->show();
    return 0;
}
