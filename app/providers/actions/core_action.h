#pragma once

#include "core/completer.h"
#include "core/desktop_core_lifecycle.h"
#include "providers/actions/action_alive.h"
#include "providers/actions/action_state.h"
#include "providers/actions/ports.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovrin {

class SetupActionRunning;

/// @brief Brings the proxy core process up and keeps `coreStatusProvider` in
/// step with it: the start at launch, the initialisation (or, for a core
/// that was already set up, a refresh of its groups) and restarts, where
/// overlapping requests share one process restart and then bring the running
/// state and the applied configuration back. Kept for the whole run.
class CoreAction : public Notifier<ActionState>, public CoreActionPort {
public:
    ActionState build() override { return {}; }

    /// Connecting, then the lifecycle start; connected once the core is
    /// initialised. Never raises: a failure sets disconnected and is shown
    /// as an error notification.
    QCoro::Task<void> startCore();
    /// Initialises a fresh core with the system version (logging "init
    /// result: " and its answer), or refreshes the groups of a core that
    /// reports itself initialised.
    QCoro::Task<void> initCore();
    /// Restarts the core and brings the run back: true when done, false
    /// when the restart was superseded or the re-apply failed; raises (after
    /// the status became disconnected) when the restart fails. Requests made
    /// while a restart runs share its answer; those made while it re-applies
    /// make it apply once more.
    QCoro::Task<bool> restartCore() override;

    /// `CoreController.start` and `CoreController.restart`.
    virtual QCoro::Task<CoreLifecycleResult> startLifecycle();
    virtual QCoro::Task<CoreLifecycleResult> restartLifecycle();
    /// The setup action as a restart drives it: its running side and its
    /// forced apply.
    virtual SetupActionRunning *setupAction();

    /// `restartRequests`: restartCore calls so far; never reset.
    [[nodiscard]] int restartRequests() const { return restartRequests_; }
    /// Whether a restart worker runs.
    [[nodiscard]] bool restarting() const { return restartWorker_.has_value(); }

private:
    /// `_applyLifecycleResult`: false for a superseded command, which leaves
    /// everything to the newer one; otherwise connected and initialised, in
    /// the order `statusFirst` asks.
    QCoro::Task<bool> applyLifecycleResult(CoreLifecycleResult result, bool statusFirst = false);
    QCoro::Task<void> startAndInitialise();
    QCoro::Task<bool> restartAndReapply();
    QCoro::Task<bool> reapply(bool running);
    static QCoro::Task<void> runRestartWorker(
        CoreAction *self, std::shared_ptr<const bool> alive, Completer<bool> worker);

    int restartRequests_ = 0;
    /// `restartWorker`: the restart in progress, shared by every caller.
    std::optional<Completer<bool>> restartWorker_;
    ActionAlive alive_;
};

/// Kept for the whole run; serves the core-action port.
extern const NotifierProvider<CoreAction> coreActionProvider;

} // namespace tovrin
