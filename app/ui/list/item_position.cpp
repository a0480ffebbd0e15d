/*
 * Classifies rows by their place in a section and hands that place, along with the drag proxy
 * mark, down the item tree to QML. The free functions turn an index and count into a position, and
 * a position into radii or a separator decision. The attached objects follow the nearest provider
 * through a ScopeTracker: a scope change reconnects them, a provider's signal makes them read
 * again, and they emit only when their cached value differs. C++ callers can instead ask once,
 * without tracking.
 */
#include "ui/list/item_position.h"

#include "ui/scope/scope_tracker.h"

#include <algorithm>

namespace tovrin {

namespace ItemPositionExt {

// The single-row test comes first because index 0 of 1 would otherwise be start. With a count of
// 3, indexes 0, 1 and 2 give start, middle and end.
ItemPosition of(int index, int count)
{
    if (count == 1) {
        return ItemPosition::startAndEnd;
    }
    if (index == 0) {
        return ItemPosition::start;
    }
    return index == count - 1 ? ItemPosition::end : ItemPosition::middle;
}

double topRadius(std::optional<ItemPosition> position)
{
    return position == ItemPosition::start || position == ItemPosition::startAndEnd ? 24 : 0;
}

double bottomRadius(std::optional<ItemPosition> position)
{
    return position == ItemPosition::end || position == ItemPosition::startAndEnd ? 24 : 0;
}

// An empty optional differs from both end values, so a row without a position is separated unless
// it is the proxy.
bool separated(std::optional<ItemPosition> position, bool proxy)
{
    return !proxy && position != ItemPosition::end && position != ItemPosition::startAndEnd;
}

} // namespace ItemPositionExt

namespace {

bool isPositionProvider(const QQuickItem *item)
{
    return qobject_cast<const ItemPositionProvider *>(item) != nullptr;
}

bool isProxyProvider(const QQuickItem *item)
{
    return qobject_cast<const ProxyDecoratorProvider *>(item) != nullptr;
}

} // namespace

// An attachee that is not a QQuickItem gets no tracker and keeps reporting None.
ItemPositionAttached::ItemPositionAttached(QObject *attachee)
    : QObject(attachee)
{
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isPositionProvider, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &ItemPositionAttached::follow);
    }
    follow();
}

void ItemPositionAttached::follow()
{
    // Dropped first, so a provider that is no longer the nearest cannot trigger updates here.
    disconnect(scopeConnection_);
    if (tracker_ != nullptr) {
        if (auto *scope = qobject_cast<ItemPositionProvider *>(tracker_->scope())) {
            scopeConnection_
                = connect(scope, &ItemPositionProvider::positionChanged, this, &ItemPositionAttached::update);
        }
    }
    update();
}

void ItemPositionAttached::update()
{
    const auto *scope = tracker_ != nullptr ? qobject_cast<ItemPositionProvider *>(tracker_->scope()) : nullptr;
    const int next = scope != nullptr ? scope->position() : int(ItemPositionQml::None);
    if (next != position_) {
        position_ = next;
        emit positionChanged();
    }
}

ItemPositionProvider::ItemPositionProvider(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void ItemPositionProvider::setPosition(int position)
{
    // None (-1) is stored as 0 and 7 as 3, so the stored value can be cast to ItemPosition in
    // of().
    const int next = std::clamp(position, 0, 3);
    if (next == position_) {
        return;
    }
    position_ = next;
    emit positionChanged();
}

std::optional<ItemPosition> ItemPositionProvider::of(const QQuickItem *item)
{
    const auto *scope = qobject_cast<const ItemPositionProvider *>(ScopeTracker::nearest(item, isPositionProvider));
    if (scope == nullptr) {
        return std::nullopt;
    }
    return static_cast<ItemPosition>(scope->position());
}

ItemPositionAttached *ItemPositionProvider::qmlAttachedProperties(QObject *object)
{
    return new ItemPositionAttached(object);
}

ProxyDecoratorAttached::ProxyDecoratorAttached(QObject *attachee)
    : QObject(attachee)
{
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isProxyProvider, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &ProxyDecoratorAttached::follow);
    }
    follow();
}

void ProxyDecoratorAttached::follow()
{
    disconnect(scopeConnection_);
    if (tracker_ != nullptr) {
        if (auto *scope = qobject_cast<ProxyDecoratorProvider *>(tracker_->scope())) {
            scopeConnection_
                = connect(scope, &ProxyDecoratorProvider::liftChanged, this, &ProxyDecoratorAttached::update);
        }
    }
    update();
}

void ProxyDecoratorAttached::update()
{
    const auto *scope = tracker_ != nullptr ? qobject_cast<ProxyDecoratorProvider *>(tracker_->scope()) : nullptr;
    const bool active = scope != nullptr && scope->active();
    // An inactive provider reads as lift 0, so lift changes made while it is off emit nothing
    // here.
    const double lift = active ? scope->lift() : 0.0;
    if (active != active_ || lift != lift_) {
        // Both fields are stored before the shared signal, so its handlers do not see a new active
        // with an old lift.
        active_ = active;
        lift_ = lift;
        emit changed();
    }
}

ProxyDecoratorProvider::ProxyDecoratorProvider(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void ProxyDecoratorProvider::setLift(double lift)
{
    if (lift == lift_) {
        return;
    }
    lift_ = lift;
    emit liftChanged();
}

void ProxyDecoratorProvider::setActive(bool active)
{
    if (active == active_) {
        return;
    }
    active_ = active;
    // liftChanged also announces active, since it is the provider signal that
    // ProxyDecoratorAttached::update listens to.
    emit liftChanged();
}

ProxyDecoratorAttached *ProxyDecoratorProvider::qmlAttachedProperties(QObject *object)
{
    return new ProxyDecoratorAttached(object);
}

} // namespace tovrin
