#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class ScopeTracker;

/// @brief `RouteScope.arriving` of an item: whether the route that holds it
/// is still transitioning in; false without a route scope above.
class RouteScopeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool arriving READ arriving NOTIFY arrivingChanged)

public:
    explicit RouteScopeAttached(QObject *attachee);
    [[nodiscard]] bool arriving() const { return arriving_; }

signals:
    void arrivingChanged();

private:
    void follow();
    void update();

    ScopeTracker *tracker_ = nullptr;
    QMetaObject::Connection scopeConnection_;
    bool arriving_ = false;
};

/// @brief Wraps a route's page; the navigator sets `arriving` while the
/// route is offstage or its transition runs.
class RouteScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::RouteScopeAttached)
    Q_PROPERTY(bool arriving READ arriving WRITE setArriving NOTIFY arrivingChanged)

public:
    explicit RouteScope(QQuickItem *parent = nullptr);
    [[nodiscard]] bool arriving() const { return arriving_; }
    void setArriving(bool arriving);

    static RouteScopeAttached *qmlAttachedProperties(QObject *object);

signals:
    void arrivingChanged();

private:
    bool arriving_ = false;
};

/// Whether the route holding the item is arriving (false without one).
[[nodiscard]] bool isRouteArriving(const QQuickItem *item);

} // namespace tovrin
