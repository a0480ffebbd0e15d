/*
 * Follows the core's route by asking for a subscription and folding each snapshot into
 * `RouteState`. Changes in visibility, start-up, core status and probe count lead to `subscribe`,
 * `unsubscribe` or `dropSync`; `subscribe` tests all conditions itself, so callers need not.
 * Answers count only if `generation_` has not moved since the request, while pushed events go
 * straight to `applySnapshot`. Delayed work checks the shared `alive_` flag before it touches the
 * tracker.
 */
#include "providers/route_tracker.h"

#include "base/common_print.h"
#include "core/core_controller.h"
#include "providers/app.h"
#include "providers/core_handler.h"
#include "providers/setup.h"

#include <QTimer>

#include <algorithm>

namespace tovrin {

RouteTracker::RouteTracker(RouteInputs inputs, std::shared_ptr<OneShotTimers> timers)
    : inputs_(std::move(inputs))
    , timers_(std::move(timers))
{
}

// Pending callbacks and coroutines hold their own copy of the pointer, so they can still read the
// flag once the tracker is gone.
RouteTracker::~RouteTracker()
{
    *alive_ = false;
}

RouteState RouteTracker::build()
{
    const Ref r = ref();
    inputs_.isStart.listen(r, [this](const bool &) { scheduleProxiedCheck(); });
    inputs_.suspend.listen(r, [this](const bool &) { scheduleProxiedCheck(); });
    inputs_.init.listen(r, [this](const bool &) { subscribe(); });
    inputs_.appVisible.listen(r, [this](const bool &visible) {
        if (visible) {
            subscribe();
        } else if (attached_ > 0) {
            unsubscribe();
        }
    });
    inputs_.coreStatus.listen(r, [this](const CoreStatus &status) {
        if (status == CoreStatus::connected) {
            subscribe();
        } else {
            dropSync();
        }
    });
    r.onDispose([this] {
        *alive_ = false;
        cancelRetry();
    });
    // The listeners report only later changes, so the present value has to be read here.
    RouteState initial;
    initial.proxied = proxiedNow();
    return initial;
}

bool RouteTracker::proxiedNow() const
{
    const Ref r = ref();
    return inputs_.isStart.read(r) && !inputs_.suspend.read(r);
}

void RouteTracker::scheduleProxiedCheck()
{
    // Waits for the next event loop turn and reads both inputs then, so changes made in one turn
    // are judged together: a start followed at once by a suspend leaves `proxied` false and sets
    // no state.
    QTimer::singleShot(0, &context_, [this, alive = alive_] {
        if (!*alive || !mounted()) {
            return;
        }
        const bool proxied = proxiedNow();
        if (state().proxied != proxied) {
            auto next = state();
            next.proxied = proxied;
            setState(std::move(next));
        }
    });
}

void RouteTracker::attach()
{
    ++attached_;
    if (attached_ == 1) {
        subscribe();
    }
}

void RouteTracker::detach()
{
    if (attached_ == 0) {
        return;
    }
    --attached_;
    if (attached_ == 0) {
        unsubscribe();
    }
}

bool RouteTracker::ready() const
{
    if (attached_ <= 0 || !mounted()) {
        return false;
    }
    const Ref r = ref();
    return inputs_.appVisible.read(r) && inputs_.init.read(r) && inputs_.coreStatus.read(r) == CoreStatus::connected;
}

void RouteTracker::subscribe()
{
    // Any call replaces a waiting retry, even one that then finds the tracker not ready.
    cancelRetry();
    if (!ready()) {
        return;
    }
    if (inFlight_) {
        again_ = true;
        return;
    }
    runSubscribe();
}

QCoro::Task<void> RouteTracker::runSubscribe()
{
    // Kept in the coroutine frame, because `this` may be gone when the await returns.
    const std::shared_ptr<bool> alive = alive_;
    inFlight_ = true;
    again_ = false;
    const std::int64_t token = ++generation_;
    std::optional<RouteSnapshot> snapshot;
    try {
        CoreController &facade = inputs_.coreHandler(ref());
        snapshot = co_await facade.watchRoute(true);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("watchRoute failed: ") + errorText(error));
    }
    if (!*alive) {
        co_return;
    }
    // Cleared even for an outdated answer, since the single request slot is free again either way.
    inFlight_ = false;
    if (!mounted()) {
        co_return;
    }
    // If the request took token 5 and an unsubscribe moved the counter to 6, the answer is neither
    // applied nor retried.
    if (generation_ == token) {
        if (snapshot) {
            retryCount_ = 0;
            applySnapshot(*snapshot);
        } else if (!again_) {
            retryLater();
        }
    }
    // The follow-up goes through `subscribe`, so it is dropped if the last probe has left
    // meanwhile. It also stands in for the retry skipped above.
    if (again_) {
        subscribe();
    }
}

void RouteTracker::retryLater()
{
    // The first failure picks index 0 (1 s), the fifth index 4 (30 s); the clamp keeps later ones
    // there.
    const auto index = static_cast<std::size_t>(std::clamp(retryCount_, 0, 4));
    ++retryCount_;
    retryTimer_ = timers_->start(kRetryDelays.at(index), [this, alive = alive_] {
        if (*alive) {
            retryTimer_.reset();
            subscribe();
        }
    });
}

void RouteTracker::cancelRetry()
{
    retryTimer_.reset();
}

void RouteTracker::applySnapshot(const RouteSnapshot &snapshot)
{
    if (!mounted()) {
        return;
    }
    auto next = state();
    next.coreEpoch = snapshot.coreEpoch;
    next.picksVersion = snapshot.picksVersion;
    // The snapshot replaces the picks as a whole, so a group it no longer names disappears.
    next.picks.clear();
    for (const auto &[group, member] : snapshot.picks) {
        next.picks.insert(group, member);
    }
    // Only the first snapshot after a lost sync raises the epoch. From epoch 2, a snapshot after a
    // mere unsubscribe leaves it at 2, because `synced` was kept; after `dropSync` it becomes 3.
    if (!next.synced) {
        ++next.hostEpoch;
    }
    next.synced = true;
    next.live = true;
    setState(std::move(next));
}

void RouteTracker::dropSync()
{
    cancelRetry();
    retryCount_ = 0;
    // Makes the answer of a request still in flight outdated.
    ++generation_;
    if (mounted() && (state().synced || state().live)) {
        auto next = state();
        next.synced = false;
        next.live = false;
        setState(std::move(next));
    }
}

void RouteTracker::unsubscribe()
{
    cancelRetry();
    retryCount_ = 0;
    const std::int64_t token = ++generation_;
    // Clearing `live` is put off by one turn. If a detach takes token 7 and an attach in the same
    // turn starts a request with token 8, the tokens differ and `live` never flickers.
    QTimer::singleShot(0, &context_, [this, alive = alive_, token] {
        if (!*alive || !mounted() || generation_ != token || !state().live) {
            return;
        }
        auto next = state();
        next.live = false;
        setState(std::move(next));
    });
    if (!mounted() || inputs_.coreStatus.read(ref()) != CoreStatus::connected) {
        return;
    }
    // The facade is a parameter, not a capture: the lambda object is destroyed at the end of this
    // statement, and captures would go with it while the coroutine is suspended.
    [](CoreController &facade) -> QCoro::Task<void> {
        try {
            co_await facade.watchRoute(false);
        } catch (const std::exception &error) {
            commonPrint.log(QStringLiteral("watchRoute release failed: ") + errorText(error));
        }
    }(inputs_.coreHandler(ref()));
}

void RouteTracker::bumpHostEpoch()
{
    update([](RouteState state) {
        ++state.hostEpoch;
        return state;
    });
}

void RouteTracker::markResumed()
{
    update([](RouteState state) {
        ++state.resumes;
        return state;
    });
}

NotifierProvider<RouteTracker> routeTrackerProviderOver(RouteInputs inputs, std::shared_ptr<OneShotTimers> timers)
{
    return NotifierProvider<RouteTracker>(QStringLiteral("routeTrackerProvider"), ProviderLifetime::keepAlive,
        [inputs = std::move(inputs), timers = std::move(timers)] {
            // Trackers made by this factory each get a copy of the inputs but share one timer
            // source.
            return std::make_shared<RouteTracker>(inputs, timers);
        });
}

RouteInputs appRouteInputs()
{
    return RouteInputs{RouteInput<bool>::of(isStartProvider), RouteInput<bool>::of(suspendProvider),
        RouteInput<bool>::of(initProvider), RouteInput<bool>::of(appVisibleProvider),
        RouteInput<CoreStatus>::of(coreStatusProvider),
        [](const Ref &ref) -> CoreController & { return *ref.read(coreHandlerProvider); }};
}

// The inputs are made when the tracker is, not when this global is: the
// providers they name are globals of other files.
const NotifierProvider<RouteTracker> routeTrackerProvider(QStringLiteral("routeTrackerProvider"),
    ProviderLifetime::keepAlive, [] { return std::make_shared<RouteTracker>(appRouteInputs(), qtOneShotTimers()); });

RouteChangeListener::RouteChangeListener(ProviderContainer &container, CoreEventManager &events)
    : container_(container)
    , events_(events)
{
    // Registered by address, which the destructor uses to remove it again.
    events_.addListener(this);
}

RouteChangeListener::~RouteChangeListener()
{
    events_.removeListener(this);
}

void RouteChangeListener::onRouteChanged(const RouteSnapshot &snapshot)
{
    // A pushed snapshot carries no token, so the generation check does not apply to it.
    container_.notifier(routeTrackerProvider).applySnapshot(snapshot);
}

} // namespace tovrin
