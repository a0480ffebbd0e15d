/*
 * Tells an item whether the nearest route scope above it is still arriving. The attached object
 * keeps that answer live: a tracker reports when the item's scope changes, follow() moves the
 * signal connection to the new scope, and update() recomputes the cached flag. isRouteArriving()
 * answers the same question once, without tracking.
 */
#include "ui/env/route_scope.h"

#include "ui/scope/scope_tracker.h"

namespace tovrin {

namespace {

bool isRouteScope(const QQuickItem *item)
{
    return qobject_cast<const RouteScope *>(item) != nullptr;
}

} // namespace

RouteScopeAttached::RouteScopeAttached(QObject *attachee)
    : QObject(attachee)
{
    // An attachee that is not an item gets no tracker, so its flag stays false.
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isRouteScope, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &RouteScopeAttached::follow);
    }
    follow();
}

void RouteScopeAttached::follow()
{
    // Without this a scope the item has left would keep triggering updates.
    disconnect(scopeConnection_);
    if (tracker_ != nullptr) {
        if (auto *scope = qobject_cast<RouteScope *>(tracker_->scope())) {
            scopeConnection_ = connect(scope, &RouteScope::arrivingChanged, this, &RouteScopeAttached::update);
        }
    }
    // The new scope may differ from the old one without sending a signal itself.
    update();
}

void RouteScopeAttached::update()
{
    const auto *scope = tracker_ != nullptr ? qobject_cast<RouteScope *>(tracker_->scope()) : nullptr;
    const bool next = scope != nullptr && scope->arriving();
    if (next != arriving_) {
        arriving_ = next;
        emit arrivingChanged();
    }
}

RouteScope::RouteScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void RouteScope::setArriving(bool arriving)
{
    if (arriving == arriving_) {
        return;
    }
    arriving_ = arriving;
    emit arrivingChanged();
}

RouteScopeAttached *RouteScope::qmlAttachedProperties(QObject *object)
{
    return new RouteScopeAttached(object);
}

bool isRouteArriving(const QQuickItem *item)
{
    const auto *scope = qobject_cast<RouteScope *>(ScopeTracker::nearest(item, isRouteScope));
    return scope != nullptr && scope->arriving();
}

} // namespace tovrin
