#include "ui/navigator/navigator.h"

#include "ui/navigator/page_route.h"
#include "ui/scope/scope_tracker.h"

#include <QQuickWindow>

#include <vector>

namespace tovrin {

namespace {

bool isNavigator(const QQuickItem *item)
{
    return qobject_cast<const Navigator *>(item) != nullptr;
}

QPointer<Navigator> &rootNavigator()
{
    static QPointer<Navigator> root;
    return root;
}

} // namespace

Navigator::Navigator(QQuickItem *parent)
    : QQuickItem(parent)
{
}

Navigator::~Navigator()
{
    // Top first, so a page dropped here hears of it while those below stand.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->route) {
            it->route->dispose();
            it->route->setNavigator(nullptr);
        }
    }
    // A route that goes without popping completes with null, as its result
    // promises: whatever awaits it (a sheet left open when the window goes)
    // ends instead of waiting for ever. After the pages have gone, so that a
    // page dropped with its navigator is known as dropped first.
    std::vector<RouteResult> unfinished;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->route) {
            unfinished.push_back(it->route->popped());
        }
        delete it->route.data();
    }
    entries_.clear();
    for (RouteResult &result : unfinished) {
        result.complete(QVariant());
    }
}

void Navigator::setInitialPage(QQmlComponent *page)
{
    if (page == initialPage_) {
        return;
    }
    initialPage_ = page;
    emit initialPageChanged();
}

void Navigator::setTickerMode(bool enabled)
{
    if (enabled == tickerMode_) {
        return;
    }
    tickerMode_ = enabled;
    emit tickerModeChanged();
}

bool Navigator::isRoot() const
{
    return rootNavigator() == this;
}

void Navigator::setIsRoot(bool isRoot)
{
    if (isRoot == this->isRoot()) {
        return;
    }
    QPointer<Navigator> &root = rootNavigator();
    Navigator *previous = isRoot ? root.data() : nullptr;
    root = isRoot ? this : nullptr;
    // One root at a time: a newer one takes the place over.
    if (previous != nullptr) {
        emit previous->isRootChanged();
    }
    emit isRootChanged();
}

Navigator *Navigator::root()
{
    return rootNavigator();
}

void Navigator::componentComplete()
{
    QQuickItem::componentComplete();
    if (initialPage_ && entries_.empty()) {
        add(new PageRoute(PageRoute::Kind::first, PageSpec{initialPage_, {}}));
    }
}

void Navigator::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    for (const Entry &entry : entries_) {
        entry.level->setSize(size());
        if (entry.route && entry.route->layer() != nullptr) {
            entry.route->layer()->setSize(size());
        }
    }
}

int Navigator::indexOf(const Route *route) const
{
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        if (entries_[i].route == route) {
            return i;
        }
    }
    return -1;
}

Route *Navigator::presentNeighbour(int index, int step) const
{
    for (int i = index + step; i >= 0 && i < static_cast<int>(entries_.size()); i += step) {
        if (entries_[i].present && entries_[i].route) {
            return entries_[i].route;
        }
    }
    return nullptr;
}

bool Navigator::isPresent(const Route *route) const
{
    const int i = indexOf(route);
    return i >= 0 && entries_[i].present;
}

Route *Navigator::currentRoute() const
{
    return presentNeighbour(static_cast<int>(entries_.size()), -1);
}

Route *Navigator::firstRoute() const
{
    return presentNeighbour(-1, 1);
}

QList<Route *> Navigator::history() const
{
    QList<Route *> routes;
    for (const Entry &entry : entries_) {
        if (entry.present && entry.route) {
            routes.append(entry.route);
        }
    }
    return routes;
}

void Navigator::insert(Route *route)
{
    route->setParent(this);
    route->setNavigator(this);
    auto *level = new QQuickItem(this);
    level->setParentItem(this);
    level->setSize(size());
    if (!entries_.empty()) {
        entries_.back().level->setParentItem(level);
    }
    Route *previous = currentRoute();
    entries_.push_back(Entry{route, level, true});
    route->install(level);
    connect(route->animation(), &AnimationValue::statusChanged, this, [this, route] {
        updateLevels();
        if (!isPresent(route) && route->animation()->status() == AnimationStatus::dismissed) {
            // Not from inside the controller's own tick: finalising deletes it.
            QMetaObject::invokeMethod(
                this,
                [this, guard = QPointer<Route>(route)] {
                    if (guard) {
                        finalize(guard);
                    }
                },
                Qt::QueuedConnection);
        }
    });
    route->didChangePrevious(previous);
    if (previous != nullptr) {
        previous->didChangeNext(route);
    }
}

void Navigator::push(Route *route)
{
    Route *previous = currentRoute();
    insert(route);
    route->didPush();
    updateLevels();
    emit historyChanged();
    if (previous != nullptr) {
        emit previous->stateChanged();
    }
    emit route->stateChanged();
}

void Navigator::add(Route *route)
{
    insert(route);
    route->didAdd();
    updateLevels();
    emit historyChanged();
    emit route->stateChanged();
}

bool Navigator::canPop() const
{
    const QList<Route *> routes = history();
    return routes.size() > 1 || (!routes.isEmpty() && routes.first()->willHandlePopInternally());
}

bool Navigator::pop(const QVariant &result)
{
    Route *route = currentRoute();
    if (route == nullptr || (route->isFirst() && !route->willHandlePopInternally())) {
        return false;
    }
    if (!route->didPop(result)) {
        return false;
    }
    const int index = indexOf(route);
    entries_[index].present = false;
    route->onPopInvoked(true, result);
    Route *below = presentNeighbour(index, -1);
    if (below != nullptr) {
        below->didPopNext(route);
        emit below->stateChanged();
    }
    emit route->stateChanged();
    emit historyChanged();
    updateLevels();
    if (route->animation()->status() == AnimationStatus::dismissed) {
        QMetaObject::invokeMethod(
            this,
            [this, guard = QPointer<Route>(route)] {
                if (guard) {
                    finalize(guard);
                }
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool Navigator::maybePop()
{
    Route *route = currentRoute();
    if (route == nullptr) {
        return false;
    }
    switch (route->popDisposition()) {
    case PopDisposition::bubble:
        return false;
    case PopDisposition::pop: {
        // A route that gives up a layer answers false from pop itself.
        const bool layer = route->willHandlePopInternally();
        return pop() || layer;
    }
    case PopDisposition::doNotPop: {
        // A guard that answers at once may pop its page while it is told.
        const QPointer<Route> asked(route);
        route->onPopInvoked(false, {});
        return asked.isNull() || !isPresent(asked.data());
    }
    }
    return false;
}

void Navigator::popToFirst()
{
    while (history().size() > 1) {
        Route *route = currentRoute();
        // A route that handles the pop itself gives up its layers first.
        while (route->willHandlePopInternally()) {
            pop();
        }
        pop();
    }
}

void Navigator::removeRoute(Route *route)
{
    const int index = indexOf(route);
    if (index < 0 || !entries_[index].present) {
        return;
    }
    entries_[index].present = false;
    route->popped_.complete(QVariant());
    emit route->stateChanged();
    emit historyChanged();
    finalize(route);
}

namespace {

/// The outermost focus scope below `item` that remembers a focused item: a
/// page that held the keyboard before a route covered it.
QQuickItem *rememberingScope(QQuickItem *item)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible()) {
            continue;
        }
        if (child->isFocusScope() && child->scopedFocusItem() != nullptr) {
            return child;
        }
        if (QQuickItem *found = rememberingScope(child)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

void Navigator::finalize(Route *route)
{
    const int index = indexOf(route);
    if (index < 0) {
        return;
    }
    // A dialog or sheet that goes with the keyboard focus gives it back to
    // the page it covered, to the row that had it, rather than leaving the
    // window with no focus at all.
    QQuickWindow *shown = window();
    QQuickItem *focused = shown != nullptr ? shown->activeFocusItem() : nullptr;
    const bool focusGoes = shown != nullptr
        && (focused == nullptr || focused == shown->contentItem()
            || (route->layer() != nullptr && route->layer()->isAncestorOf(focused)));
    Route *below = presentNeighbour(index, -1);
    Route *above = presentNeighbour(index, 1);
    const QPointer<QQuickItem> opener = route->keysTakenFrom();
    // The level below this route's moves up into the level above (or onto
    // the navigator); the first level holds nothing below it.
    QQuickItem *level = entries_[index].level;
    if (index > 0) {
        QQuickItem *lower = entries_[index - 1].level;
        if (index + 1 < static_cast<int>(entries_.size())) {
            const Entry &next = entries_[index + 1];
            lower->setParentItem(next.level);
            if (next.route && next.route->layer() != nullptr) {
                lower->stackBefore(next.route->layer());
            }
        } else {
            lower->setParentItem(this);
        }
    }
    entries_.erase(entries_.begin() + index);
    if (below != nullptr) {
        below->didChangeNext(above);
    }
    if (above != nullptr) {
        above->didChangePrevious(below);
    }
    route->dispose();
    route->setNavigator(nullptr);
    delete level;
    route->deleteLater();
    updateLevels();
    if (focusGoes) {
        Route *top = currentRoute();
        QQuickItem *scope = top != nullptr && top->layer() != nullptr ? rememberingScope(top->layer()) : nullptr;
        // A page that took the keys from a row of the page now on top
        // hands them back to that row.
        if (opener && opener->isVisible() && top != nullptr && top->layer() != nullptr
            && top->layer()->isAncestorOf(opener)) {
            scope = opener;
        }
        if (scope != nullptr) {
            scope->forceActiveFocus(Qt::PopupFocusReason);
        }
    }
    if (below != nullptr) {
        emit below->stateChanged();
    }
}

void Navigator::updateLevels()
{
    for (std::size_t k = 1; k < entries_.size(); ++k) {
        const Entry &entry = entries_[k];
        const bool covers = entry.present && entry.route && entry.route->opaque()
            && entry.route->animation()->status() == AnimationStatus::completed;
        entries_[k - 1].level->setVisible(!covers);
    }
}

void Navigator::didStartUserGesture()
{
    if (++gestures_ == 1) {
        emit userGestureInProgressChanged();
    }
}

void Navigator::didStopUserGesture()
{
    if (gestures_ > 0 && --gestures_ == 0) {
        emit userGestureInProgressChanged();
    }
}

QQuickItem *Navigator::backdropOf(Route *route) const
{
    const int index = indexOf(route);
    return index > 0 ? entries_[index - 1].level : nullptr;
}

Navigator *Navigator::of(const QQuickItem *item)
{
    return static_cast<Navigator *>(ScopeTracker::nearest(item, isNavigator));
}

Route *Navigator::routeOf(const QQuickItem *item)
{
    if (item == nullptr) {
        return nullptr;
    }
    const auto *layer = qobject_cast<const RouteLayer *>(item);
    if (layer == nullptr) {
        layer = static_cast<RouteLayer *>(ScopeTracker::nearest(item, isRouteLayer));
    }
    return layer != nullptr ? layer->route() : nullptr;
}

} // namespace tovrin
