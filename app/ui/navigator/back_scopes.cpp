/*
 * Ties items in a page to the back handling of the route they sit in. Trackers report when the
 * enclosing route changes, and the scopes then move their registration from the old route to the
 * new one. One scope registers a pop guard, which turns a refused pop into a question to the
 * page's handler and pops on a true answer. Another registers a local history entry after a frame
 * and emits exit when the route removes that entry, but not when the scope takes it back itself.
 * The activity flag is a further input that makes this second scope register anew.
 */
#include "ui/navigator/back_scopes.h"

#include "common/async/run_after_frame.h"
#include "ui/navigator/navigator.h"
#include "ui/scope/scope_tracker.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace tovrin {

namespace {

bool isPageActivityScope(const QQuickItem *item)
{
    return qobject_cast<const PageActivityScope *>(item) != nullptr;
}

Route *routeAt(const ScopeTracker *tracker)
{
    // The cast is unchecked, so the tracker passed in must have been built with isRouteLayer, as
    // those of both scopes below are.
    const auto *layer = static_cast<RouteLayer *>(tracker != nullptr ? tracker->scope() : nullptr);
    return layer != nullptr ? layer->route() : nullptr;
}

/// Carries an asynchronous onPop's answer back to its scope, if the scope
/// is still there when it comes.
class PopAnswer : public QObject {
    Q_OBJECT

public:
    explicit PopAnswer(CommonPopScope *scope)
        : scope_(scope)
    {
    }
    Q_INVOKABLE void resolve(bool leave)
    {
        if (scope_) {
            scope_->answer(leave);
        }
    }

private:
    QPointer<CommonPopScope> scope_;
};

// The handler is taken by value so that the coroutine keeps its captures while it waits, even if
// the scope is destroyed or given another handler meanwhile. The scope is looked at again only
// after the wait.
QCoro::Task<> awaitHandler(QPointer<CommonPopScope> scope, CommonPopScope::Handler handler)
{
    auto asked = handler();
    const bool leave = co_await asked;
    if (scope) {
        scope->answer(leave);
    }
}

} // namespace

PageActivityScope::PageActivityScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void PageActivityScope::setActive(bool active)
{
    if (active != active_) {
        active_ = active;
        emit activeChanged();
    }
}

bool PageActivityScope::isActiveOf(const QQuickItem *item)
{
    const auto *scope = static_cast<PageActivityScope *>(ScopeTracker::nearest(item, isPageActivityScope));
    return scope == nullptr || scope->active();
}

CommonPopScope::CommonPopScope(QQuickItem *parent)
    : QQuickItem(parent)
    , tracker_(new ScopeTracker(this, isRouteLayer, this))
{
    connect(tracker_, &ScopeTracker::scopeChanged, this, &CommonPopScope::follow);
    // The connection reports changes from here on, so the present route has to be picked up by
    // hand.
    follow();
}

CommonPopScope::~CommonPopScope()
{
    // The guard's functions capture this, so they must leave a route that outlives the scope.
    if (route_) {
        route_->removePopGuard(guard_);
    }
}

void CommonPopScope::setOnPop(const QJSValue &handler)
{
    onPop_ = handler;
    emit onPopChanged();
}

void CommonPopScope::setHandler(Handler handler)
{
    handler_ = std::move(handler);
}

void CommonPopScope::follow()
{
    Route *route = routeAt(tracker_);
    if (route == route_) {
        return;
    }
    if (route_) {
        route_->removePopGuard(guard_);
    }
    route_ = route;
    if (route == nullptr) {
        return;
    }
    // Both functions look at the handler when they are called, so setting or clearing one later
    // needs no new registration. An open layer counts as permission here, which lets the route
    // close it by itself.
    guard_ = route->addPopGuard(PopGuard{
        [this] { return !hasHandler() || (route_ && route_->willHandlePopInternally()); },
        [this](bool didPop, const QVariant &) {
            if (!didPop && hasHandler()) {
                blocked();
            }
        },
    });
}

void CommonPopScope::blocked()
{
    if (route_ && route_->willHandlePopInternally()) {
        // An open layer goes first, without asking the page.
        if (Navigator *navigator = route_->navigator()) {
            navigator->pop();
        }
        return;
    }
    // A C++ handler wins over the QML one if both are set. The task may be dropped, as a QCoro
    // task starts at once and runs on without its Task object.
    if (handler_) {
        (void)awaitHandler(QPointer<CommonPopScope>(this), handler_);
        return;
    }
    QJSValue answer = QJSValue(onPop_).call();
    if (answer.isBool()) {
        this->answer(answer.toBool());
        return;
    }
    QJSEngine *engine = qjsEngine(this);
    QJSValue then = answer.property(QStringLiteral("then"));
    // A plain value that is not a promise is judged by its truthiness: a handler that returns
    // nothing gives undefined, which reads as false, and the page stays.
    if (engine == nullptr || !then.isCallable()) {
        this->answer(answer.toBool());
        return;
    }
    // The engine owns the carrier, and the closure made below keeps it from being collected until
    // the promise settles. Only a resolve callback is passed on, so a rejected promise leaves the
    // page open.
    QJSValue carrier = engine->newQObject(new PopAnswer(this));
    QJSValue resolve
        = engine->evaluate(QStringLiteral("(function(carrier) { return function(v) { carrier.resolve(!!v); }; })"))
              .call({carrier});
    then.callWithInstance(answer, {resolve});
}

void CommonPopScope::answer(bool leave)
{
    // Only the page the question was about leaves, and only while it is in front.
    if (leave && route_ && route_->isCurrent() && route_->navigator() != nullptr) {
        route_->navigator()->pop();
    }
}

BackLayerScope::BackLayerScope(QQuickItem *parent)
    : QQuickItem(parent)
    , routeTracker_(new ScopeTracker(this, isRouteLayer, this))
    , activityTracker_(new ScopeTracker(this, isPageActivityScope, this))
{
    connect(routeTracker_, &ScopeTracker::scopeChanged, this, &BackLayerScope::dependenciesChanged);
    connect(activityTracker_, &ScopeTracker::scopeChanged, this, [this] {
        if (auto *scope = static_cast<PageActivityScope *>(activityTracker_->scope())) {
            // The unique connection keeps a scope that is found again from calling twice for one
            // change.
            connect(scope, &PageActivityScope::activeChanged, this, &BackLayerScope::dependenciesChanged,
                Qt::UniqueConnection);
        }
        dependenciesChanged();
    });
    dependenciesChanged();
}

BackLayerScope::~BackLayerScope()
{
    // Outdates a registration that is still waiting for its frame.
    ++generation_;
    detach();
}

void BackLayerScope::dependenciesChanged()
{
    Route *route = routeAt(routeTracker_);
    const bool active = PageActivityScope::isActiveOf(this);
    if (known_ && route == route_.data() && active == active_) {
        return;
    }
    known_ = true;
    detach();
    route_ = route;
    active_ = active;
    // Two changes before the next frame hand out generations 1 and 2; the callback holding 1 sees
    // the mismatch and returns, so one entry is registered.
    const int generation = ++generation_;
    runAfterNextFrame([self = QPointer<BackLayerScope>(this), generation] {
        if (!self || self->generation_ != generation || !self->route_) {
            return;
        }
        auto entry = std::make_shared<LocalHistoryEntry>();
        entry->impliesAppBarDismissal = false;
        entry->onRemove = [self] {
            if (self) {
                self->handleRemove();
            }
        };
        self->entry_ = entry;
        self->route_->addLocalHistoryEntry(entry);
    });
}

void BackLayerScope::detach()
{
    if (entry_ == nullptr) {
        return;
    }
    // The member is cleared first, so a nested call finds nothing to detach, while the local
    // pointer keeps the entry alive through the removal.
    const std::shared_ptr<LocalHistoryEntry> entry = std::exchange(entry_, nullptr);
    removing_ = true;
    if (route_) {
        route_->removeLocalHistoryEntry(entry);
    }
    removing_ = false;
}

void BackLayerScope::handleRemove()
{
    entry_ = nullptr;
    // The flag is set while detach runs; without this test, closing the layer by its own control
    // would emit exit as well.
    if (!removing_) {
        emit exit();
    }
}

} // namespace tovrin

#include "back_scopes.moc"
