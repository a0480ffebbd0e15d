/*
 * Walks up the parent chain from the watched item and stops at the first item that passes the
 * test. links_ holds that walk in order, nearest parent first, with the scope last when one is
 * found. A reparenting signal cuts the list and walks again at once, while a destroyed item queues
 * one new walk from the bottom.
 */
#include "ui/scope/scope_tracker.h"

#include <algorithm>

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
        // Several items destroyed in one go share the walk already queued.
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
    disconnect(itemParentChanged_);
    if (item_) {
        itemParentChanged_ = connect(item_, &QQuickItem::parentChanged, this, &ScopeTracker::rewire);
    }
    walkFrom(0, item_ ? item_->parentItem() : nullptr);
}

void ScopeTracker::rewireAbove(QQuickItem *node)
{
    // The walk below the node stands; the node's link stays too.
    for (qsizetype i = 0; i < links_.size(); ++i) {
        if (links_[i].node == node) {
            // If B moves in a walk A, B, S, links 0 and 1 stay and the walk resumes at B's new
            // parent.
            walkFrom(i + 1, node->parentItem());
            return;
        }
    }
}

void ScopeTracker::walkFrom(qsizetype first, QQuickItem *from)
{
    for (qsizetype i = first; i < links_.size(); ++i) {
        disconnect(links_[i].destroyed);
        disconnect(links_[i].parentChanged);
    }
    links_.resize(std::min(first, links_.size()));
    QQuickItem *found = nullptr;
    // With the watched item gone, the links are dropped and the scope becomes null.
    if (item_) {
        for (QQuickItem *node = from; node != nullptr; node = node->parentItem()) {
            Link link{node, connect(node, &QObject::destroyed, this, &ScopeTracker::scheduleRewire), {}};
            if (isScope_(node)) {
                links_.append(link);
                found = node;
                break;
            }
            link.parentChanged = connect(node, &QQuickItem::parentChanged, this, [this, node] { rewireAbove(node); });
            links_.append(link);
        }
    }
    // Finding the same scope by another route emits nothing.
    if (found != scope_.data()) {
        scope_ = found;
        emit scopeChanged();
    }
}

} // namespace tovrin
