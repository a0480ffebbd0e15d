/*
 * Drives a RouteTracker one step at a time, with no real core and no real delays. A test changes
 * an input with setFlag or setStatus, the tracker reacts by calling watchRoute through the
 * controller, and HeldAnswerCore records the call and suspends it until the test completes it. The
 * answer helpers complete the newest subscription and then run settle(), because the tracker's
 * reaction may be posted to the event loop. The providers at namespace scope are shared between
 * tests, while their state belongs to a container, so a new container starts from the initial
 * values.
 */
#pragma once

// A test container with the state the route machinery follows, a core facade
// over a core whose answers the test gives by hand, and timers the test runs.

#include "core/completer.h"
#include "core/core_controller.h"
#include "providers/route_inputs.h"
#include "providers/route_tracker.h"
#include "support/hand_fired_timers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tovrin::test {

/// A flag the test sets.
class RouteTestFlag : public Notifier<bool> {
public:
    explicit RouteTestFlag(bool initial)
        : initial_(initial)
    {
    }
    // A new container starts from the initial value again, whatever a test set in an earlier one.
    bool build() override { return initial_; }
    void set(bool value) { setState(value); }

private:
    bool initial_;
};

class RouteTestCoreStatus : public Notifier<CoreStatus> {
public:
    CoreStatus build() override { return CoreStatus::connected; }
    void set(CoreStatus status) { setState(status); }
};

/// One call the core got, and its answer to give.
struct HeldCoreCall {
    CoreMethod method = CoreMethod::message;
    Json arguments;
    Completer<std::optional<Json>> answer;
};

/// watchRoute(true) and outboundIp wait for the test; watchRoute(false)
/// gets no answer at once.
class HeldAnswerCore : public CoreHandlerInterface {
public:
    // Calls stay here in order of arrival even after they are answered. Counts therefore cover the
    // whole test, and the last match is the newest.
    QList<std::shared_ptr<HeldCoreCall>> calls;

    QCoro::Task<std::optional<Json>> invokeMethod(
        CoreMethod method, std::optional<Json> arguments, std::optional<std::chrono::milliseconds>, JsonKind) override
    {
        auto call = std::make_shared<HeldCoreCall>();
        call->method = method;
        call->arguments = arguments.value_or(Json());
        calls.append(call);
        // The call is already recorded at this point, so releases() counts it although it does not
        // wait.
        if (method == CoreMethod::watchRoute && !call->arguments.get<bool>()) {
            co_return std::nullopt;
        }
        // The copy shares its result with call->answer: completing that one from the test is what
        // wakes this wait.
        const Completer<std::optional<Json>> answer = call->answer;
        co_return co_await answer.wait();
    }

    // Without an argument, every call of the method matches; with one, the recorded argument must
    // be equal to it.
    [[nodiscard]] QList<std::shared_ptr<HeldCoreCall>> callsOf(
        CoreMethod method, std::optional<Json> argument = {}) const
    {
        QList<std::shared_ptr<HeldCoreCall>> out;
        for (const auto &call : calls) {
            if (call->method == method && (!argument || call->arguments == *argument)) {
                out.append(call);
            }
        }
        return out;
    }

    /// Answers every call still waiting with nothing.
    void releaseAll()
    {
        // This also goes over calls that were answered earlier, since they are not removed from
        // the list.
        for (const auto &call : calls) {
            call->answer.complete(std::nullopt);
        }
    }
};

/// Timers that fire only when the test says so.
class ManualTimers : public HandFiredTimers<OneShotTimers> {
public:
    /// Fires the newest pending timer.
    void fireLast()
    {
        ASSERT_FALSE(started.isEmpty());
        auto &timer = started.last();
        ASSERT_FALSE(timer.handle.expired()) << "the newest timer was cancelled";
        // The handle counts as expired from here on, so a second fireLast() without a newer timer
        // fails the check above.
        timer.handle.reset();
        // Copied before the call because firing may start another timer. That can grow `started`
        // and leave `timer` referring to moved storage.
        auto fire = timer.fire;
        fire();
    }
};

/// Turns the event loop until posted work has run.
inline void settle()
{
    // Work that runs may post more work, hence several rounds. Neither call waits for events, so
    // anything that needs real time to pass is not covered.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

inline const NotifierProvider<RouteTestFlag> routeTestIsStart(QStringLiteral("isStartProvider"),
    ProviderLifetime::keepAlive, [] { return std::make_shared<RouteTestFlag>(false); });
inline const NotifierProvider<RouteTestFlag> routeTestSuspend(QStringLiteral("suspendProvider"),
    ProviderLifetime::keepAlive, [] { return std::make_shared<RouteTestFlag>(false); });
inline const NotifierProvider<RouteTestFlag> routeTestInit(
    QStringLiteral("initProvider"), ProviderLifetime::keepAlive, [] { return std::make_shared<RouteTestFlag>(true); });
inline const NotifierProvider<RouteTestFlag> routeTestAppVisible(QStringLiteral("appVisibleProvider"),
    ProviderLifetime::keepAlive, [] { return std::make_shared<RouteTestFlag>(true); });
inline const NotifierProvider<RouteTestCoreStatus> routeTestCoreStatus(QStringLiteral("coreStatusProvider"));

class RouteFixture : public ::testing::Test {
public:
    HeldAnswerCore core;
    CoreController controller{core};
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    // inputs() and `timers` are used in this initialiser, so the members above must stay declared
    // before it.
    NotifierProvider<RouteTracker> trackerProvider = routeTrackerProviderOver(inputs(), timers);
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();

    void TearDown() override
    {
        core.releaseAll();
        settle();
        container.reset();
        // Resuming the first batch or dropping the container can lead to further calls. They are
        // released too, so that no coroutine is left waiting when the core is destroyed.
        core.releaseAll();
        settle();
    }

    [[nodiscard]] RouteInputs inputs()
    {
        return RouteInputs{RouteInput<bool>::of(routeTestIsStart), RouteInput<bool>::of(routeTestSuspend),
            RouteInput<bool>::of(routeTestInit), RouteInput<bool>::of(routeTestAppVisible),
            RouteInput<CoreStatus>::of(routeTestCoreStatus),
            [this](const Ref &) -> CoreController & { return controller; }};
    }

    RouteTracker &tracker() { return container->notifier(trackerProvider); }
    RouteState route() { return container->read(trackerProvider); }
    void setFlag(const NotifierProvider<RouteTestFlag> &flag, bool value) { container->notifier(flag).set(value); }
    void setStatus(CoreStatus status) { container->notifier(routeTestCoreStatus).set(status); }

    QList<std::shared_ptr<HeldCoreCall>> subscriptions() const
    {
        return core.callsOf(CoreMethod::watchRoute, Json(true));
    }
    QList<std::shared_ptr<HeldCoreCall>> releases() const { return core.callsOf(CoreMethod::watchRoute, Json(false)); }

    /// Answers the newest subscription with a snapshot.
    void answerSubscription(std::int64_t coreEpoch, std::int64_t picksVersion, const Json &picks = Json::object())
    {
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_FALSE(subscriptions().isEmpty());
        subscriptions().last()->answer.complete(
            Json{{"core-epoch", coreEpoch}, {"picks-version", picksVersion}, {"picks", picks}});
        settle();
    }
    void answerSubscriptionWithNothing()
    {
        ASSERT_FALSE(subscriptions().isEmpty());
        subscriptions().last()->answer.complete(std::nullopt);
        settle();
    }
};

} // namespace tovrin::test
