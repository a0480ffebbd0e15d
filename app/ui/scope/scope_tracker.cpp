#include "ui/scope/scope_tracker.h"

namespace tovrin {

ScopeTracker::ScopeTracker(QQuickItem *item, Test isScope, QObject *parent)
    : QObject(parent)
    , item_(item)
    , isScope_(std::move(isScope))
{
    rewire();
}

QQuickItem *ScopeTracker::nearest(const QQuickItem *item, const Test &isScope)
{
    if (item == nullptr) {
        return nullptr;
    }
    for (QQuickItem *node = item->parentItem(); node != nullptr; node = node->parentItem()) {
        if (isScope(node)) {
            return node;
        }
    }
    return nullptr;
}

void ScopeTracker::scheduleRewire()
{
    // An item going away may be half destroyed: look again once it is gone.
    if (rewireQueued_) {
        return;
    }
    rewireQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            rewireQueued_ = false;
            rewire();
        },
        Qt::QueuedConnection);
}

void ScopeTracker::rewire()
{
    for (const auto &c : connections_) {
        disconnect(c);
    }
    connections_.clear();
    QQuickItem *found = nullptr;
    if (item_) {
        connections_.append(connect(item_, &QQuickItem::parentChanged, this, &ScopeTracker::rewire));
        for (QQuickItem *node = item_->parentItem(); node != nullptr; node = node->parentItem()) {
            connections_.append(connect(node, &QObject::destroyed, this, &ScopeTracker::scheduleRewire));
            if (isScope_(node)) {
                found = node;
                break;
            }
            connections_.append(connect(node, &QQuickItem::parentChanged, this, &ScopeTracker::rewire));
        }
    }
    if (found != scope_.data()) {
        scope_ = found;
        emit scopeChanged();
    }
}

} // namespace tovrin
