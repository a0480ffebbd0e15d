#include "ui/scroll/page_storage.h"

#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"
#include "ui/scope/scope_tracker.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>

#include <algorithm>

namespace tovrin {

namespace {

/// What the views of one route keep: a child of the route, so it goes when
/// the route does.
class RouteStorage : public QObject {
public:
    using QObject::QObject;
    QHash<QString, QVariant> values;
};

RouteStorage *storageOf(Route *route, bool make)
{
    for (QObject *child : route->children()) {
        if (auto *storage = dynamic_cast<RouteStorage *>(child)) {
            return storage;
        }
    }
    return make ? new RouteStorage(route) : nullptr;
}

} // namespace

PageStorageAttached::PageStorageAttached(QObject *attachee)
    : QObject(attachee)
    , view_(qobject_cast<QQuickItem *>(attachee))
{
    if (view_ == nullptr) {
        return;
    }
    // The view may be built before its page is placed in a route: the
    // position comes back once the route is there.
    tracker_ = new ScopeTracker(view_, isRouteLayer, this);
    connect(tracker_, &ScopeTracker::scopeChanged, this, &PageStorageAttached::follow);
    watch("contentY", "store()");
    watch("contentHeight", "settle()");
    watch("height", "settle()");
    const int moved = view_->metaObject()->indexOfSignal("movementStarted()");
    if (moved >= 0) {
        connect(view_, view_->metaObject()->method(moved), this,
            metaObject()->method(metaObject()->indexOfMethod("userMoved()")));
    }
}

void PageStorageAttached::watch(const char *property, const char *slot)
{
    const QMetaObject *meta = view_->metaObject();
    const QMetaProperty watched = meta->property(meta->indexOfProperty(property));
    if (watched.hasNotifySignal()) {
        connect(view_, watched.notifySignal(), this, metaObject()->method(metaObject()->indexOfMethod(slot)));
    }
}

void PageStorageAttached::setKey(const QString &key)
{
    if (key == key_) {
        return;
    }
    key_ = key;
    readFrom_ = nullptr;
    pending_.reset();
    follow();
    emit keyChanged();
}

Route *PageStorageAttached::route() const
{
    return view_ != nullptr ? Navigator::routeOf(view_) : nullptr;
}

void PageStorageAttached::follow()
{
    Route *now = route();
    if (now == nullptr || now == readFrom_ || key_.isEmpty()) {
        return;
    }
    readFrom_ = now;
    const RouteStorage *storage = storageOf(now, false);
    const QVariant kept = storage != nullptr ? storage->values.value(key_) : QVariant();
    if (kept.isValid()) {
        pending_ = kept.toDouble();
        settle();
    }
}

void PageStorageAttached::settle()
{
    if (!pending_ || view_ == nullptr) {
        return;
    }
    // While the content grows into place, the position follows it up to
    // the kept one; once the content reaches it, the view is on its own.
    const double most = std::max(0.0, view_->property("contentHeight").toDouble() - view_->height());
    const double target = *pending_;
    if (most >= target) {
        pending_.reset();
    }
    view_->setProperty("contentY", std::min(target, most));
}

void PageStorageAttached::userMoved()
{
    pending_.reset();
}

void PageStorageAttached::store()
{
    Route *now = route();
    // Moves before the view has read its route's value, or while the
    // content is still growing to it, are the layout's, not the user's.
    if (now == nullptr || now != readFrom_ || pending_) {
        return;
    }
    storageOf(now, true)->values.insert(key_, view_->property("contentY"));
}

PageStorageAttached *PageStorage::qmlAttachedProperties(QObject *object)
{
    return new PageStorageAttached(object);
}

} // namespace tovrin
