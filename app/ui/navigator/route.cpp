/*
 * Keeps one route's state in a navigator's stack: its pop guards, local history, layer, animations
 * and result. The clock runs from `install`, which builds the layer and controller, through
 * `didAdd` (shown at once) or `didPush` (animated in), to `didPop`, which completes the result and
 * runs the clock backwards, and `dispose`, which deletes the layer. Whether the route is current,
 * active or first is asked of the navigator each time, so all three are false while none is set.
 */
#include "ui/navigator/route.h"

#include "ui/navigator/navigator.h"

#include <algorithm>

namespace tovrin {

Route::Route(QObject *parent)
    : QObject(parent)
    , secondary_(new ProxyAnimation(nullptr, this))
{
}

Route::~Route() = default;

Navigator *Route::navigator() const
{
    return navigator_;
}

void Route::setNavigator(Navigator *navigator)
{
    navigator_ = navigator;
}

bool Route::isCurrent() const
{
    return navigator_ != nullptr && navigator_->currentRoute() == this;
}

bool Route::isActive() const
{
    return navigator_ != nullptr && navigator_->isPresent(this);
}

bool Route::isFirst() const
{
    return navigator_ != nullptr && navigator_->firstRoute() == this;
}

void Route::setOffstage(bool offstage)
{
    if (offstage != offstage_) {
        offstage_ = offstage;
        emit stateChanged();
    }
}

// A route without a controller, such as the first page, reads as fully arrived, so callers need no
// null check.
AnimationValue *Route::animation() const
{
    return controller_ != nullptr ? static_cast<AnimationValue *>(controller_) : AnimationValue::alwaysComplete();
}

// Ids only count up, so removing a guard twice cannot hit a later one.
int Route::addPopGuard(PopGuard guard)
{
    const int id = ++nextGuardId_;
    guards_.emplace_back(id, std::move(guard));
    return id;
}

void Route::removePopGuard(int id)
{
    std::erase_if(guards_, [id](const auto &entry) { return entry.first == id; });
}

// Order matters: one refusing guard wins over everything, then internal handling gives `pop` even
// on the first route, which otherwise bubbles.
PopDisposition Route::popDisposition() const
{
    for (const auto &[id, guard] : guards_) {
        if (guard.canPop && !guard.canPop()) {
            return PopDisposition::doNotPop;
        }
    }
    if (willHandlePopInternally()) {
        return PopDisposition::pop;
    }
    return isFirst() ? PopDisposition::bubble : PopDisposition::pop;
}

void Route::onPopInvoked(bool didPop, const QVariant &result)
{
    // A guard may remove itself (or others) while it is told.
    const auto guards = guards_;
    for (const auto &[id, guard] : guards) {
        if (guard.onPopInvoked) {
            guard.onPopInvoked(didPop, result);
        }
    }
}

bool Route::localHistoryImpliesDismissal() const
{
    return std::any_of(localHistory_.begin(), localHistory_.end(),
        [](const std::shared_ptr<LocalHistoryEntry> &entry) { return entry->impliesAppBarDismissal; });
}

void Route::addLocalHistoryEntry(const std::shared_ptr<LocalHistoryEntry> &entry)
{
    localHistory_.push_back(entry);
    emit localHistoryChanged();
}

void Route::removeLocalHistoryEntry(const std::shared_ptr<LocalHistoryEntry> &entry)
{
    const auto it = std::find(localHistory_.begin(), localHistory_.end(), entry);
    if (it == localHistory_.end()) {
        return;
    }
    // Erased before `onRemove` runs, so a callback that removes the same entry again finds nothing
    // and returns.
    localHistory_.erase(it);
    if (entry->onRemove) {
        entry->onRemove();
    }
    emit localHistoryChanged();
}

void Route::install(QQuickItem *level)
{
    layer_ = new RouteLayer(this, level);
    layer_->setSize(level->size());
    // Must come before `buildContent`, which in `PageRoute` connects to the controller and reads
    // its value.
    controller_ = createAnimationController();
    buildContent(layer_);
}

void Route::didAdd()
{
    if (controller_ != nullptr) {
        controller_->setValue(controller_->upperBound());
    }
}

void Route::didPush()
{
    if (controller_ != nullptr) {
        controller_->forward();
    }
}

void Route::didChangePrevious(Route *)
{
}

// A null `next`, or one this route does not move for (a popup over a `PageRoute`), detaches the
// secondary animation.
void Route::didChangeNext(Route *next)
{
    secondary_->setParentAnimation(next != nullptr && canTransitionTo(next) ? next->animation() : nullptr);
}

bool Route::canTransitionTo(const Route *) const
{
    return true;
}

void Route::didPopNext(Route *)
{
}

// Each call takes off one local entry first: with two entries, two calls return false and the
// third completes the route and returns true.
bool Route::didPop(const QVariant &result)
{
    if (!localHistory_.empty()) {
        // A copy, since a reference into the list would dangle once the entry is erased.
        const std::shared_ptr<LocalHistoryEntry> entry = localHistory_.back();
        removeLocalHistoryEntry(entry);
        return false;
    }
    didComplete(result);
    if (controller_ != nullptr) {
        controller_->reverse();
    }
    return true;
}

void Route::didComplete(const QVariant &result)
{
    popped_.complete(result.isNull() ? currentResult() : result);
}

void Route::dispose()
{
    if (controller_ != nullptr) {
        controller_->stop();
    }
    if (layer_) {
        // Whatever the page holds goes with it, now: a page dropped without
        // a pop must hear of it before the next frame.
        delete layer_.data();
    }
}

bool isRouteLayer(const QQuickItem *item)
{
    return qobject_cast<const RouteLayer *>(item) != nullptr;
}

RouteLayer::RouteLayer(Route *route, QQuickItem *parent)
    : QQuickItem(parent)
    , route_(route)
{
    setParentItem(parent);
}

} // namespace tovrin
