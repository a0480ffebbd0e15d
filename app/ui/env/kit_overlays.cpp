#include "ui/env/kit_overlays.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace tovrin {

KitOverlays &KitOverlays::instance()
{
    static KitOverlays *overlays = new KitOverlays();
    return *overlays;
}

KitOverlays *KitOverlays::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void KitOverlays::setImplementation(QObject *implementation)
{
    if (implementation == implementation_) {
        return;
    }
    implementation_ = implementation;
    emit implementationChanged();
}

QObject *KitOverlays::of(QQuickItem *context)
{
    if (implementation_) {
        return implementation_;
    }
    QQmlEngine *engine = context != nullptr ? qmlEngine(context) : nullptr;
    if (engine == nullptr) {
        return nullptr;
    }
    QPointer<QObject> &standIn = standIns_[engine];
    if (!standIn) {
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Ui/StandInKitOverlays.qml")));
        standIn = component.create();
        if (standIn) {
            standIn->setParent(engine);
            QQmlEngine::setObjectOwnership(standIn, QQmlEngine::CppOwnership);
        } else {
            qWarning("KitOverlays: %s", qPrintable(component.errorString()));
        }
    }
    return standIn;
}

} // namespace tovrin
