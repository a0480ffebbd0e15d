/*
 * Republishes the metrics from above with a bottom that can lag behind them while the page is
 * covered. Changes of those metrics, of the window or its focus item, and of the enclosing route
 * or its state lead to rebuild. What it shows also depends on earlier runs, through held_ and
 * last_.
 */
#include "ui/navigator/keyboard_inset_hold.h"

#include "ui/navigator/back_scopes.h"
#include "ui/navigator/route.h"
#include "ui/scope/scope_tracker.h"

#include <QQuickWindow>

namespace tovrin {

KeyboardInsetHold::KeyboardInsetHold(QQuickItem *parent)
    : ViewMetrics(parent)
    , above_(new ViewMetricsAttached(this, this))
    , routeTracker_(new ScopeTracker(this, isRouteLayer, this))
{
    connect(above_, &ViewMetricsAttached::changed, this, &KeyboardInsetHold::rebuild);
    connect(routeTracker_, &ScopeTracker::scopeChanged, this, &KeyboardInsetHold::followRoute);
    followRoute();
    // Made under a parent already in a window, it heard of that window
    // before it was a hold (the base class placed it).
    followWindow();
}

void KeyboardInsetHold::itemChange(ItemChange change, const ItemChangeData &data)
{
    ViewMetrics::itemChange(change, data);
    if (change == ItemSceneChange) {
        followWindow();
    }
}

void KeyboardInsetHold::followWindow()
{
    disconnect(focusConnection_);
    if (QQuickWindow *w = window()) {
        focusConnection_ = connect(w, &QQuickWindow::activeFocusItemChanged, this, &KeyboardInsetHold::rebuild);
    }
    rebuild();
}

void KeyboardInsetHold::followRoute()
{
    disconnect(routeConnection_);
    // The cast holds because the tracker matches with isRouteLayer; outside a route the scope is
    // null and the page counts as current.
    const auto *layer = static_cast<RouteLayer *>(routeTracker_->scope());
    route_ = layer != nullptr ? layer->route() : nullptr;
    if (route_) {
        routeConnection_ = connect(route_, &Route::stateChanged, this, &KeyboardInsetHold::rebuild);
    }
    rebuild();
}

std::optional<KeyboardInsetHold::Bottom> KeyboardInsetHold::nextHeld(
    Bottom current, bool focusInside, bool active) const
{
    if (focusInside) {
        return std::nullopt;
    }
    // On going inactive, the bottom last shown is the one to keep. Say it had insets 0 and a
    // keyboard of 300 rises: 300 > 0, so 0 stays. Back in front with the keyboard still up, held_
    // keeps 0 until the keyboard falls or focus moves inside.
    const std::optional<Bottom> candidate = held_ ? held_ : (active ? std::nullopt : std::optional(last_));
    if (candidate && current.insets > candidate->insets) {
        // A keyboard rising for another page is not passed down.
        return candidate;
    }
    if (!active) {
        return current;
    }
    return std::nullopt;
}

void KeyboardInsetHold::rebuild()
{
    if (above_ == nullptr) {
        return;
    }
    const ViewMetricsData live = above_->data();
    const Bottom current{live.viewPadding.bottom(), live.viewInsets.bottom()};
    const QQuickItem *focus = window() != nullptr ? window()->activeFocusItem() : nullptr;
    const bool focusInside = focus != nullptr && isAncestorOf(focus);
    const bool active = (!route_ || route_->isCurrent()) && PageActivityScope::isActiveOf(this);
    held_ = nextHeld(current, focusInside, active);
    // Remembers what the children were given, not the live value, so a later hold starts from what
    // is on screen.
    last_ = held_.value_or(current);
    ViewMetricsData shown = live;
    if (held_) {
        shown.viewInsets.setBottom(held_->insets);
        shown.viewPadding.setBottom(held_->padding);
    }
    setMetrics(shown);
}

} // namespace tovrin
