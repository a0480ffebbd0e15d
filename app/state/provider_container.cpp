/*
 * Keeps a graph of lazily built state elements current: it builds them, rebuilds dependents after
 * a change, tells listeners, retries failures and disposes of unwatched auto-dispose elements.
 * obtain() builds an element on its first read, and addDependency() links it to what its build
 * watches. A change passes through queueNotify() and scheduleDependents() into flush(), which
 * rebuilds by ascending depth and then calls listeners; this relies on an element being deeper
 * than its dependencies. Retries and disposal start from timers, and a sweep waits while the core
 * is busy, because raw element pointers are still in use on the stack.
 */
#include "state/provider_container.h"

#include "base/common_print.h"

#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace tovrin {

// The count is of retries already made: 0 gives 200 ms, 3 gives 1600 ms, 5 to 9 give 6400 ms, and
// 10 gives no further retry.
std::optional<std::chrono::milliseconds> defaultRetryPolicy(int retryCount, std::exception_ptr error)
{
    constexpr int maxRetries = 10;
    constexpr std::chrono::milliseconds first{200};
    constexpr std::chrono::milliseconds longest{6'400};
    if (retryCount >= maxRetries || retryCount < 0 || !error) {
        return std::nullopt;
    }
    try {
        // Must come before the std::exception handler, which would also match it. Logic errors,
        // including the cycles reported by throwCycle(), would fail the same way again, so they
        // are not retried.
        std::rethrow_exception(error);
    } catch (const std::logic_error &) {
        return std::nullopt;
    } catch (const std::exception &) {
        // The running kind: a network failure, a refused answer, ...
    } catch (...) {
        return std::nullopt;
    }
    // 200 ms doubled per retry reaches the cap at the sixth; stop shifting there.
    std::chrono::milliseconds delay = first;
    for (int i = 0; i < retryCount && delay < longest; ++i) {
        delay *= 2;
    }
    return std::min(delay, longest);
}

namespace {

class EventLoopRetryTimers final : public RetryTimers {
public:
    std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        // Dropping the context object cancels the shot.
        auto context = std::make_shared<QObject>();
        QTimer::singleShot(delay, Qt::PreciseTimer, context.get(), std::move(fire));
        return context;
    }
};

} // namespace

std::shared_ptr<RetryTimers> eventLoopRetryTimers()
{
    return std::make_shared<EventLoopRetryTimers>();
}

namespace detail {

void logListenerFailure(const QString &provider, std::exception_ptr error)
{
    commonPrint.log(QStringLiteral("Provider %1 failed: %2").arg(provider, compactError(error)));
}

// Throws a std::logic_error, so the default retry policy gives up on a cycle at once.
void throwCycle(const QString &watcher, const QString &watched)
{
    throw std::logic_error(
        QStringLiteral("provider cycle: %1 watches %2, which depends on %1").arg(watcher, watched).toStdString());
}

// ---------------------------------------------------------------------------
// SubscriptionHandle

SubscriptionHandle &SubscriptionHandle::operator=(SubscriptionHandle &&other) noexcept
{
    if (this != &other) {
        // The subscription held so far is closed first; overwriting its fields would leave its
        // listener registered with no handle to remove it.
        close();
        core_ = std::move(other.core_);
        element_ = std::exchange(other.element_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void SubscriptionHandle::close()
{
    // The pointer is cleared before anything else happens, so a second close(), even one made from
    // within this one, does nothing.
    auto *element = std::exchange(element_, nullptr);
    if (element == nullptr) {
        return;
    }
    // A listener keeps its element alive, so the element exists for as long
    // as the container does.
    if (auto core = core_.lock()) {
        element->removeListener(id_);
        core->maybeScheduleDispose(element);
    }
    core_.reset();
}

// ---------------------------------------------------------------------------
// ElementBase

ElementBase::ElementBase(ContainerCore &core, ProviderKey key)
    : core_(core)
    , key_(std::move(key))
    , id_(core.nextId())
{
}

ElementBase::~ElementBase() = default;

void ElementBase::buildFailed(std::exception_ptr error)
{
    core_.scheduleRetry(this, std::move(error));
}

// Compares exception pointers, which are equal only when they refer to the same exception object.
// An error rethrown from a watched element is thus recognised, while a similar error raised by
// this build is not.
bool ElementBase::isDependencyFailure(std::exception_ptr error) const
{
    if (!error) {
        return false;
    }
    for (const auto &edge : dependencies_) {
        if (edge.dep != nullptr && edge.dep->failure() == error) {
            return true;
        }
    }
    return false;
}

// Returns whether the build changed version_, which callers use to decide on propagation. A first
// build returns false, since nobody has seen an earlier value.
bool ElementBase::rebuild()
{
    const bool first = !built_;
    // Any build ends a pending retry; only a retry's own build keeps counting.
    retryTimer_.reset();
    // retrying_ is set by the timer callback in scheduleRetry() just before it rebuilds. A rebuild
    // for another reason starts the count, and so the delays, from the beginning.
    if (!retrying_) {
        retryCount_ = 0;
    }
    retrying_ = false;
    // A rebuild starts afresh: what the last build registered goes first.
    runDisposeCallbacks();
    closeOwnedSubscriptions();
    const auto before = version_;
    // The old edges are set aside, not unlinked: addDependency() takes over those watched again,
    // and dependsOn() can still follow the rest during the build.
    oldDependencies_ = std::move(dependencies_);
    dependencies_.clear();
    reuseCursor_ = 0;
    ++buildCount_;
    stale_ = false;
    building_ = true;
    ++core_.buildDepth_;
    {
        // Runs on an exception too. If building_ stayed true, a later watch of this element would
        // be reported as a cycle. leaveBusy() comes last because it tests the state updated above
        // it.
        struct Leave {
            ElementBase *self;
            ~Leave()
            {
                self->building_ = false;
                --self->core_.buildDepth_;
                self->core_.leaveBusy();
            }
        } leave{this};
        performBuild();
    }
    // Edges taken over by the new build have a null dep. The remaining ones were not watched this
    // time, so they are unlinked, and their elements may now be unobserved.
    for (auto &edge : oldDependencies_) {
        if (edge.dep != nullptr) {
            edge.dep->dependents_.erase(this);
            core_.maybeScheduleDispose(edge.dep);
        }
    }
    oldDependencies_.clear();
    updateDepth();
    built_ = true;
    if (first) {
        clearPendingChange();
        return false;
    }
    return version_ != before;
}

// Returns the single edge to `dep` for this build, creating it if needed. The reference points
// into a vector and is only good until the next edge is added.
ElementBase::Edge &ElementBase::addDependency(ElementBase *dep)
{
    // The mark tells "already watched in this build" without a scan, unless
    // another element's build watched `dep` in between.
    const bool markedByThisBuild = dep->markedBy_ == this && dep->markedBuild_ == buildCount_;
    // The scan is skipped only when the mark is this element's own from an earlier build: watching
    // `dep` in this build would have renewed it.
    if (markedByThisBuild || dep->markedBy_ != this) {
        for (auto &edge : dependencies_) {
            if (edge.dep == dep) {
                return edge;
            }
        }
    }
    dep->markedBy_ = this;
    dep->markedBuild_ = buildCount_;
    // An element that is still building lies further up the call stack. If A watches B and B's
    // build watches A, obtain() returns the unfinished A and the cycle is caught here.
    if (dep == this || dep->building_) {
        throwCycle(key_.toString(), dep->key_.toString());
    }
    // Builds usually watch the same providers in the same order: reuse the
    // old edge (and its place among the dependents) instead of re-linking.
    Edge *reused = nullptr;
    if (reuseCursor_ < oldDependencies_.size() && oldDependencies_[reuseCursor_].dep == dep) {
        reused = &oldDependencies_[reuseCursor_++];
    } else {
        for (auto &edge : oldDependencies_) {
            if (edge.dep == dep) {
                reused = &edge;
                break;
            }
        }
    }
    if (reused != nullptr) {
        // Null marks the edge as taken, so rebuild() does not unlink it. The new edge starts
        // without selections, as the old ones hold projections cached for the previous build.
        reused->dep = nullptr;
        dependencies_.push_back(Edge{dep, false, {}});
        return dependencies_.back();
    }
    // Only something that depends on this element can close a cycle.
    if (!dependents_.empty() && dep->dependsOn(this)) {
        throwCycle(key_.toString(), dep->key_.toString());
    }
    dep->dependents_.insert(this);
    dependencies_.push_back(Edge{dep, false, {}});
    return dependencies_.back();
}

// Walks the dependency edges with an explicit stack, including the edges set aside by a rebuild in
// progress. With a target at depth 2, only elements at depth 3 or more are followed.
bool ElementBase::dependsOn(const ElementBase *target) const
{
    std::vector<const ElementBase *> pending{this};
    std::unordered_set<const ElementBase *> seen;
    while (!pending.empty()) {
        const auto *node = pending.back();
        pending.pop_back();
        for (const auto *edges : {&node->dependencies_, &node->oldDependencies_}) {
            for (const auto &edge : *edges) {
                if (edge.dep == nullptr) {
                    continue;
                }
                if (edge.dep == target) {
                    return true;
                }
                // Whatever depends on the target lies deeper than it.
                if (edge.dep->depth_ > target->depth_ && seen.insert(edge.dep).second) {
                    pending.push_back(edge.dep);
                }
            }
        }
    }
    return false;
}

bool ElementBase::edgeTriggered(ElementBase *dep)
{
    for (auto &edge : dependencies_) {
        if (edge.dep != dep) {
            continue;
        }
        if (edge.whole) {
            return true;
        }
        bool changed = false;
        for (auto &check : edge.selections) {
            // check() stands first so that it runs even when `changed` is already true. Each check
            // also updates its cached projection, and a skipped one would compare the next change
            // with an outdated value.
            changed = check() || changed;
        }
        return changed;
    }
    return false;
}

// An element without dependencies has depth 0; one watching elements at depths 0 and 2 gets 3.
void ElementBase::updateDepth()
{
    int depth = 0;
    for (const auto &edge : dependencies_) {
        depth = std::max(depth, edge.dep->depth_ + 1);
    }
    const bool deeper = depth > depth_;
    depth_ = depth;
    // When the depth stays or falls, dependents are still deeper than this element, so the order
    // holds without touching them.
    if (!deeper) {
        return;
    }
    // Keep every dependent deeper than what it depends on, so that the
    // topological order of a propagation stays right.
    std::vector<ElementBase *> pending{this};
    while (!pending.empty()) {
        auto *node = pending.back();
        pending.pop_back();
        // If this element rises from 1 to 3, a dependent at 2 becomes 4 and its own dependents are
        // checked next; one already at 5 stops the walk.
        for (auto *dependent : node->dependents_) {
            if (dependent->depth_ <= node->depth_) {
                dependent->depth_ = node->depth_ + 1;
                pending.push_back(dependent);
            }
        }
    }
}

void ElementBase::runDisposeCallbacks()
{
    // Moved out first, so a callback that registers another does not alter the list being walked.
    // A throwing callback is logged and the rest still run.
    auto callbacks = std::move(disposeCallbacks_);
    disposeCallbacks_.clear();
    for (auto &callback : callbacks) {
        try {
            callback();
        } catch (...) {
            logListenerFailure(key_.toString(), std::current_exception());
        }
    }
}

void ElementBase::closeOwnedSubscriptions()
{
    auto subscriptions = std::move(ownedSubscriptions_);
    ownedSubscriptions_.clear();
    subscriptions.clear();
}

// ---------------------------------------------------------------------------
// ContainerCore

ContainerCore::ContainerCore(
    ProviderContainer &owner, const std::vector<BuildOverride> &overrides, ContainerOptions options)
    : owner_(owner)
    , retryPolicy_(std::move(options.retry))
    , retryTimers_(options.timers ? std::move(options.timers) : eventLoopRetryTimers())
{
    for (const auto &override : overrides) {
        // A later override of the same provider wins, as a list read in order would.
        overrides_.insert_or_assign(override.key(), std::shared_ptr<const void>(override.seedHolder()));
    }
}

// Sorts by descending depth, and by newest first within one depth. Callbacks run for the whole
// list before any element is freed, so one may still reach another element.
ContainerCore::~ContainerCore()
{
    // Dependents go before what they depend on.
    std::vector<ElementBase *> order;
    order.reserve(elements_.size());
    for (auto &[key, element] : elements_) {
        order.push_back(element.get());
    }
    std::sort(order.begin(), order.end(), [](const ElementBase *a, const ElementBase *b) {
        return a->depth_ != b->depth_ ? a->depth_ > b->depth_ : a->id_ > b->id_;
    });
    for (auto *element : order) {
        element->disposed_ = true;
        element->runDisposeCallbacks();
        // The core's last strong reference is gone by now, so SubscriptionHandle::close() cannot
        // lock it and leaves the elements alone.
        element->closeOwnedSubscriptions();
        element->onDisposed();
    }
    graveyard_.clear();
    elements_.clear();
}

ElementBase *ContainerCore::find(const ProviderKey &key) const
{
    auto it = elements_.find(key);
    return it == elements_.end() ? nullptr : it->second.get();
}

ElementBase *ContainerCore::obtain(const ProviderBase &provider)
{
    if (auto *element = find(provider.key())) {
        // A scheduled element is rebuilt here instead of waiting for its turn in flush(), so a
        // reader never gets a value known to be outdated.
        if (element->stale_ || element->scheduled_) {
            refreshNow(element);
        }
        return element;
    }
    auto override = overrides_.find(provider.key());
    auto created = provider.createElement(*this, override == overrides_.end() ? nullptr : override->second.get());
    auto *element = created.get();
    // In the map before the first build, so that a cycle finds it building.
    elements_.emplace(provider.key(), std::move(created));
    element->rebuild();
    maybeScheduleDispose(element);
    return element;
}

void ContainerCore::refreshNow(ElementBase *element)
{
    // The entry left in the scheduled_ queue is not removed; flush() skips it because this flag is
    // now false.
    element->scheduled_ = false;
    if (element->rebuild()) {
        queueNotify(element);
        scheduleDependents(element);
        // When a flush is already running, its loop picks up what was queued here, so flushes do
        // not nest.
        if (!flushing_) {
            flush();
        }
    }
}

void ContainerCore::markChanged(ElementBase *element)
{
    queueNotify(element);
    scheduleDependents(element);
    if (!flushing_) {
        flush();
    }
}

void ContainerCore::queueNotify(ElementBase *element)
{
    // An element that changes several times before delivery is notified once, with its latest
    // value.
    if (!element->queuedNotify_) {
        element->queuedNotify_ = true;
        notifyQueue_.push_back(element);
    }
}

void ContainerCore::scheduleDependents(ElementBase *element)
{
    for (auto *dependent : element->dependents_) {
        // The order matters: edgeTriggered() updates cached projections, so it is asked last. An
        // element already scheduled will be rebuilt anyway and needs no check.
        if (dependent->scheduled_ || dependent->building_ || !dependent->edgeTriggered(element)) {
            continue;
        }
        dependent->scheduled_ = true;
        scheduled_.push(Scheduled{dependent->depth_, dependent->id_, dependent});
    }
}

void ContainerCore::flush()
{
    flushing_ = true;
    struct Leave {
        ContainerCore *self;
        ~Leave()
        {
            self->flushing_ = false;
            self->leaveBusy();
        }
    } leave{this};
    for (;;) {
        // Lowest depth first: by the time an element is rebuilt, everything it
        // depends on has settled, so it is rebuilt once and sees no glitch.
        while (!scheduled_.empty()) {
            const auto next = scheduled_.top();
            scheduled_.pop();
            auto *element = next.element;
            if (element->disposed_ || !element->scheduled_) {
                continue;
            }
            // The depth may have grown since the entry was queued, for instance from 1 to 3 after
            // another rebuild. It is queued again at its present depth to keep its dependencies
            // ahead of it.
            if (next.depth != element->depth_) {
                scheduled_.push(Scheduled{element->depth_, element->id_, element});
                continue;
            }
            element->scheduled_ = false;
            if (!element->observed()) {
                // Nobody looks: build it again only when somebody reads it.
                element->stale_ = true;
                continue;
            }
            // A rebuild that leaves the version unchanged ends the propagation on this path.
            if (element->rebuild()) {
                queueNotify(element);
                scheduleDependents(element);
            }
        }
        if (notifyQueue_.empty()) {
            break;
        }
        // Listeners may change state and so queue more work; it goes into the emptied queue and is
        // handled in the next round, after the rebuilds it causes.
        auto queue = std::move(notifyQueue_);
        notifyQueue_.clear();
        for (auto *element : queue) {
            // Cleared before the call, so a change the listener makes to this same element is
            // queued again.
            element->queuedNotify_ = false;
            if (!element->disposed_) {
                element->notifyListeners();
            }
        }
    }
}

void ContainerCore::invalidate(const ProviderKey &key)
{
    auto *element = find(key);
    if (element == nullptr) {
        return;
    }
    if (element->observed()) {
        refreshNow(element);
    } else {
        element->stale_ = true;
    }
}

void ContainerCore::maybeScheduleDispose(ElementBase *element)
{
    // disposeQueued_ keeps an element in the queue at most once. Being queued is no verdict:
    // sweep() tests the conditions again.
    if (!element->isAutoDispose() || element->observed() || element->disposeQueued_ || element->disposed_) {
        return;
    }
    element->disposeQueued_ = true;
    disposeQueue_.push_back(element);
    scheduleSweep();
}

void ContainerCore::scheduleRetry(ElementBase *element, std::exception_ptr error)
{
    // An empty policy turns retries off. An error passed on from a dependency is left to that
    // dependency's own retry, whose change rebuilds this element.
    if (!retryPolicy_ || element->disposed_ || element->isDependencyFailure(error)) {
        return;
    }
    const auto delay = retryPolicy_(element->retryCount_, error);
    if (!delay) {
        return;
    }
    // The element owns the timer's handle, so a timer never outlives it.
    element->retryTimer_ = retryTimers_->start(*delay, [this, element] {
        if (element->disposed_) {
            return;
        }
        // Released on the next turn: the timer may be the caller right now.
        QTimer::singleShot(0, &timerContext_, [handle = std::move(element->retryTimer_)] { (void)handle; });
        // Set before refreshNow(), or rebuild() would reset the count. Under the default policy, a
        // first failure waits 200 ms, and a failure of that retry finds a count of 1 and waits 400
        // ms.
        element->retrying_ = true;
        ++element->retryCount_;
        refreshNow(element);
    });
}

void ContainerCore::scheduleSweep()
{
    if (sweepScheduled_) {
        return;
    }
    sweepScheduled_ = true;
    // Disposal waits for the event loop, so that a read followed by a listen
    // in the same turn does not lose the state in between.
    QTimer::singleShot(0, &timerContext_, [this] {
        sweepScheduled_ = false;
        sweep();
    });
}

void ContainerCore::leaveBusy()
{
    // A nested build or flush still finds the core busy; the outermost one to end restarts the
    // deferred sweep through the event loop.
    if (!busy() && sweepDeferred_) {
        sweepDeferred_ = false;
        scheduleSweep();
    }
}

void ContainerCore::sweep()
{
    if (busy()) {
        // Elements may still be referenced further up the stack.
        sweepDeferred_ = true;
        return;
    }
    // dispose() adds newly unobserved dependencies to this same queue. If A watches B and B
    // watches C, all auto-dispose and otherwise unobserved, one sweep removes the three.
    while (!disposeQueue_.empty()) {
        auto *element = disposeQueue_.back();
        disposeQueue_.pop_back();
        element->disposeQueued_ = false;
        if (!element->disposed_ && element->isAutoDispose() && !element->observed()) {
            dispose(element);
        }
    }
    graveyard_.clear();
}

void ContainerCore::dispose(ElementBase *element)
{
    // Set first, so whatever the callbacks trigger no longer queues, retries or notifies this
    // element.
    element->disposed_ = true;
    element->runDisposeCallbacks();
    element->closeOwnedSubscriptions();
    element->onDisposed();
    for (auto &edge : element->dependencies_) {
        // Unlinked before the check, as otherwise the dependency would still count this element as
        // its dependent.
        edge.dep->dependents_.erase(element);
        maybeScheduleDispose(edge.dep);
    }
    element->dependencies_.clear();
    // Extracting keeps the element alive in the graveyard until the sweep ends; erasing would free
    // it while pointers to it may still be held.
    auto node = elements_.extract(element->key());
    if (!node.empty()) {
        graveyard_.push_back(std::move(node.mapped()));
    }
}

} // namespace detail

// ---------------------------------------------------------------------------
// ProviderContainer

ProviderContainer::ProviderContainer(const std::vector<BuildOverride> &overrides, ContainerOptions options)
    : core_(std::make_shared<detail::ContainerCore>(*this, overrides, std::move(options)))
{
}

// Subscriptions refer to the core only weakly, so one that outlives the container closes without
// effect.
ProviderContainer::~ProviderContainer() = default;

} // namespace tovrin
