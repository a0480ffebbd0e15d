#pragma once

#include "base/date_time.h"
#include "core/core_controller.h"
#include "providers/actions/action_state.h"
#include "providers/actions/serial_task_scheduler.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QTimer>

#include <memory>
#include <optional>

namespace tovrin {

/// @brief The running side of `SetupAction`: when the application counts as
/// connected, and the core's listener.
///
/// A start or stop takes effect locally at once (start time, run time, the
/// runtime ticker); the listener command follows on the run queue, where a
/// request that a newer one replaced sends nothing, and an unanswered
/// command rolls the local state back. The setup side (applying the
/// configuration) is reached through the virtual operations below, which
/// `SetupAction` provides.
class SetupActionRunning : public Notifier<ActionState> {
public:
    /// `_RunRequest`: one start or stop, told apart from every other by
    /// identity (the pointer), never by value.
    struct RunRequest {
        bool running = false;
        /// A first start that also applies the profile; false for a stop.
        bool initialize = false;
        /// The start time when the request was made; a rollback restores it.
        std::optional<DateTime> previousStartTime;
    };
    using Request = std::shared_ptr<const RunRequest>;

    ~SetupActionRunning() override;

    /// Starts or stops. The start time, run time and ticker change before
    /// this returns (before anything it awaits); the listener follows. A
    /// start without `initialize` before start-up has finished does nothing
    /// and answers true. Raises "no_response" ("Core did not answer
    /// startListener" / "stopListener") when the core does not answer.
    QCoro::Task<bool> setRunning(bool running, bool initialize = false);
    /// The first start after launch, once: running (with the profile
    /// applied) when a run is marked or auto-run is on; otherwise the
    /// profile is applied once and the listener stays off.
    QCoro::Task<void> initStatus();
    /// 600 ms after the last call, stops or starts the listener as the
    /// excluded-network suspension asks, while running outside safe mode.
    void syncSuspend();
    /// Resets the core's traffic counters (not awaited; failures are logged).
    void resetCoreTraffic();
    /// `startListener` for true, `stopListener` for false.
    QCoro::Task<bool> setCoreRunning(bool running);

    // Used by the core restart, which restarts a run as a first start.
    [[nodiscard]] const std::optional<DateTime> &startTime() const { return startTime_; }
    [[nodiscard]] const Request &currentRequest() const { return currentRequest_; }
    void setCurrentRequest(Request request) { currentRequest_ = std::move(request); }
    /// `_setLocalRunning`.
    void setLocalRunning(bool running);
    /// `_start`.
    QCoro::Task<bool> start(Request request);
    /// After a core restart: the run starts again as a first start, the
    /// listener beside a forced apply, keeping the start time.
    QCoro::Task<bool> restartRunAsFirstStart();

    /// `applyProfile` of the setup side: one setup run, forced or not, with
    /// `preloadInvoke` run beside the core's setup.
    virtual QCoro::Task<bool> applyProfile(bool force, CoreController::PreloadInvoke preloadInvoke, bool silence) = 0;

    /// Whether the runtime ticker runs.
    [[nodiscard]] bool ticking() const { return runtimeTicker_ != nullptr; }

protected:
    /// Expires with the notifier: a coroutine that awaited checks it before it
    /// touches the notifier again.
    [[nodiscard]] std::weak_ptr<bool> aliveToken() const { return alive_; }

    /// Registers the ticker's listeners (the window's visibility and the tray
    /// title setting) for as long as the notifier lives; call from build().
    void attachRunning();

    /// `applyProfileDebounce` of the setup side.
    virtual void applyProfileDebounce(bool force) = 0;
    /// Cancels the pending debounced apply and forgets its force.
    virtual void cancelPendingApply() = 0;
    /// `_inputsApplied`: whether the last accepted configuration was built
    /// from the current inputs; false when none was accepted.
    virtual QCoro::Task<bool> inputsApplied() = 0;

private:
    [[nodiscard]] bool isCurrent(const Request &request) const { return request == currentRequest_; }
    QCoro::Task<void> startCoreRunning(Request request);
    QCoro::Task<bool> stop(Request request);
    /// `_setCoreRunning`: on the run queue.
    QCoro::Task<bool> queueCoreRunning(Request request);
    static QCoro::Task<bool> runQueued(
        SetupActionRunning *self, std::weak_ptr<bool> alive, ProviderContainer *container, Request request);
    static QCoro::Task<bool> runSuspension(
        SetupActionRunning *self, std::weak_ptr<bool> alive, ProviderContainer *container);
    QCoro::Task<bool> setListening(bool listening);
    void rollbackRunning(const Request &request);
    void updateRunTime();
    void syncTicker();
    void stopTicker();
    void refresh();
    [[nodiscard]] bool trafficShown();

    Request currentRequest_;
    std::optional<DateTime> startTime_;
    /// `runScheduler`: listener commands one at a time, in call order.
    std::shared_ptr<SerialTaskScheduler> runScheduler_ = std::make_shared<SerialTaskScheduler>();
    std::unique_ptr<QTimer> runtimeTicker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
