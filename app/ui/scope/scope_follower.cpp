/*
 * Keeps a caller's signal connections tied to whichever scope is nearest: each scopeChanged runs
 * follow, which drops the old connections before it wires and updates.
 */
#include "ui/scope/scope_follower.h"

namespace tovrin {

ScopeFollower::ScopeFollower(
    QQuickItem *item, ScopeTracker::Test isScope, Wire wire, std::function<void()> update, QObject *parent)
    : QObject(parent)
    , wire_(std::move(wire))
    , update_(std::move(update))
{
    if (item != nullptr) {
        tracker_ = new ScopeTracker(item, std::move(isScope), this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &ScopeFollower::follow);
    }
    // The tracker's first search ran before the connect above, so the first scope is picked up
    // here.
    follow();
}

ScopeFollower::~ScopeFollower()
{
    for (const auto &c : connections_) {
        disconnect(c);
    }
}

void ScopeFollower::follow()
{
    for (const auto &c : connections_) {
        disconnect(c);
    }
    connections_.clear();
    if (QQuickItem *found = scope()) {
        connections_ = wire_(found);
    }
    update_();
}

} // namespace tovrin
