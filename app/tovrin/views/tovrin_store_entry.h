#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQmlIntegration/qqmlintegration.h>

namespace tovrin {

/// `openTovrinStore`: pushes the plans page `TovrinPlansPage` on the
/// nearest navigator of `context`.
void openTovrinStore(QQuickItem *context);

/// @brief The store's entry for QML, the singleton TovrinStore:
/// `TovrinStore.openTovrinStore(context)`.
class TovrinStoreQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TovrinStore)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void openTovrinStore(QQuickItem *context);
};

} // namespace tovrin
