#pragma once

#include "core/core_event_manager.h"
#include "core/records/route_snapshot.h"
#include "core/route_state.h"
#include "providers/route_inputs.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

namespace tovrin {

/// @brief Keeps the application's picture of the core's route, and holds a
/// route subscription at the core while any probe needs it and the
/// application can use it (visible, started, core connected).
///
/// At most one subscription request is in flight; requests that arrive
/// meanwhile collapse into one follow-up. A generation counter makes an
/// answer that arrives after an unsubscribe or a lost core harmless.
class RouteTracker : public Notifier<RouteState> {
public:
    /// Waits before the next try after failed subscriptions in a row; every
    /// failure after the fourth waits the last one.
    static constexpr std::array<std::chrono::milliseconds, 5> kRetryDelays{std::chrono::seconds(1),
        std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(30)};

    explicit RouteTracker(RouteInputs inputs, std::shared_ptr<OneShotTimers> timers = qtOneShotTimers());
    ~RouteTracker() override;

    RouteState build() override;

    /// One more probe needs the route; the first one subscribes.
    void attach();
    /// One probe fewer (never below none); the last one unsubscribes.
    void detach();
    /// Takes the core's route, from a watchRoute answer or a routeChanged
    /// event (also while no subscription is held).
    void applySnapshot(const RouteSnapshot &snapshot);
    /// The network changed under the proxy.
    void bumpHostEpoch();
    /// The application came back to the foreground.
    void markResumed();
    /// Subscribes when ready; probes call it when an answer shows the
    /// picture is behind the core.
    void subscribe();

    [[nodiscard]] int attached() const { return attached_; }

private:
    [[nodiscard]] bool ready() const;
    QCoro::Task<void> runSubscribe();
    void retryLater();
    void cancelRetry();
    void dropSync();
    void unsubscribe();
    void scheduleProxiedCheck();
    [[nodiscard]] bool proxiedNow() const;

    RouteInputs inputs_;
    std::shared_ptr<OneShotTimers> timers_;
    /// Cleared on disposal; work that outlives a turn checks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    /// Deferred steps die with the tracker.
    QObject context_;
    int attached_ = 0;
    std::int64_t generation_ = 0;
    bool inFlight_ = false;
    bool again_ = false;
    std::shared_ptr<void> retryTimer_;
    int retryCount_ = 0;
};

/// The tracker over the given state, kept for the whole run.
[[nodiscard]] NotifierProvider<RouteTracker> routeTrackerProviderOver(
    RouteInputs inputs, std::shared_ptr<OneShotTimers> timers = qtOneShotTimers());

/// The application's tracker: it follows `isStartProvider`, `suspendProvider`,
/// `initProvider`, `appVisibleProvider` and `coreStatusProvider`, and talks
/// to the core through `coreHandlerProvider`. Kept for the whole run.
extern const NotifierProvider<RouteTracker> routeTrackerProvider;

/// The inputs `routeTrackerProvider` follows.
[[nodiscard]] RouteInputs appRouteInputs();

/// @brief Hands the core's "routeChanged" events to the application's route
/// tracker, for as long as it lives. The snapshot is taken whether or not a
/// subscription is held.
class RouteChangeListener final : public CoreEventListener {
public:
    /// Registers with `events` until destroyed; the container must outlive it.
    explicit RouteChangeListener(ProviderContainer &container, CoreEventManager &events = coreEventManager());
    ~RouteChangeListener() override;
    RouteChangeListener(const RouteChangeListener &) = delete;
    RouteChangeListener &operator=(const RouteChangeListener &) = delete;

    void onRouteChanged(const RouteSnapshot &snapshot) override;

private:
    ProviderContainer &container_;
    CoreEventManager &events_;
};

} // namespace tovrin
