/*
 * Keeps the local picture of a run (start time, run time, ticker) in step with the core's
 * listener. setRunning() makes a new request the current one and changes the local state in the
 * same turn; start() or stop() then sends the command through the run queue. Code that resumes
 * after a wait tests the alive token before it touches the action, and compares request pointers
 * to learn whether a newer call has taken over. A first start takes another path: its listener
 * command is handed to applyProfile() as the preload, and a failed apply ends in a stop. The
 * ticker follows window visibility and the tray title setting only after attachRunning().
 */
#include "providers/actions/setup_action_running.h"

#include "base/common_print.h"
#include "common/async/debouncer.h"
#include "core/records/core_method_exception.h"
#include "providers/actions/common_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/seams/global_state.h"
#include "providers/setup.h"

#include <QCoroTimer>
#include <QTimer>

#include <chrono>
#include <exception>

namespace tovrin {

namespace {

constexpr std::chrono::seconds kTickInterval{1};

CoreMethodException noResponse(const QString &method)
{
    return CoreMethodException(QStringLiteral("no_response"), QStringLiteral("Core did not answer ") + method);
}

// Gives a plain lambda a finished task to return when there is nothing to do. A co_return in the
// lambda would make it a coroutine, whose captures live in the lambda object and not in the
// coroutine frame. answer() does the same for a task with a result.
QCoro::Task<void> nothing()
{
    co_return;
}

QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

/// Awaits a task whose outcome nobody waits for; the poll logs its own failures.
QCoro::Task<void> detached(QCoro::Task<void> task)
{
    // refresh() drops the task it gets from here. A QCoro task runs on without its Task object,
    // but an exception left in it would go unseen, so everything is caught and logged.
    try {
        co_await std::move(task);
    } catch (...) {
        commonPrint.log(QStringLiteral("updateTraffic error: ") + errorText(std::current_exception()));
    }
}

} // namespace

// The weak tokens expire once this body has ended: alive_ is declared last in the class and so is
// destroyed first, before the ticker and the run queue.
SetupActionRunning::~SetupActionRunning()
{
    *alive_ = false;
}

void SetupActionRunning::attachRunning()
{
    const Ref self = ref();
    const std::weak_ptr<bool> alive = alive_;
    self.listen(appVisibleProvider, [this, alive](const bool &) {
        if (!alive.expired()) {
            syncTicker();
        }
    });
    self.listen(appSettingProvider.select([](const AppSettingProps &props) { return props.showTrayTitle; }),
        [this, alive](const bool &) {
            if (!alive.expired()) {
                syncTicker();
            }
        });
    self.onDispose([this, alive] {
        if (!alive.expired()) {
            stopTicker();
            debouncer().cancel(FunctionTag::suspend);
        }
    });
}

QCoro::Task<bool> SetupActionRunning::setRunning(bool running, bool initialize)
{
    ProviderContainer *const container = &ref().container();
    // Tested before anything changes, so a start dropped here leaves the current request and the
    // start time as they were.
    if (running && !initialize && !container->read(initProvider)) {
        co_return true;
    }
    // A stop never counts as a first start, so it cannot clear firstStartPending below.
    if (!running) {
        initialize = false;
    }
    // The start time must be copied before setLocalRunning() touches it. A stop clears it, and the
    // copy in the request is then all that rollbackRunning() has to restore it from.
    Request request = std::make_shared<const RunRequest>(RunRequest{running, initialize, startTime_});
    currentRequest_ = request;
    setLocalRunning(running);
    if (initialize) {
        // Cleared before the first wait, so an initStatus() that comes while this start is still
        // under way returns at once.
        container->read(globalStateProvider)->firstStartPending = false;
    }
    if (running) {
        co_return co_await start(std::move(request));
    }
    co_return co_await stop(std::move(request));
}

QCoro::Task<bool> SetupActionRunning::restartRunAsFirstStart()
{
    // A first start: a new current request that initialises, so the stale
    // requests of the old core send nothing.
    QCoro::Task<bool> starting = setRunning(true, true);
    co_return co_await std::move(starting);
}

void SetupActionRunning::setLocalRunning(bool running)
{
    // Dropping the ticker first makes syncTicker() build a new one and refresh at once; with the
    // old one in place it would return early.
    stopTicker();
    if (running) {
        // A start after a start keeps the first start time.
        if (!startTime_) {
            startTime_ = DateTime::now();
        }
        updateRunTime();
        syncTicker();
        return;
    }
    startTime_.reset();
    // Without this, an apply debounced during the run could still fire after the run has stopped.
    cancelPendingApply();
    updateRunTime();
}

void SetupActionRunning::updateRunTime()
{
    // Stays empty while no run is marked. For a start at 1,000,900 µs and a clock at 2,000,100 µs
    // the result is 999,200 / 1000 = 999 ms; subtracting the truncated clocks would give 2000 -
    // 1000 = 1000.
    std::optional<std::int64_t> runTime;
    if (startTime_) {
        // Whole milliseconds of the real difference: subtracting two
        // truncated clocks counts a millisecond that has not passed.
        runTime = (DateTime::now().microsecondsSinceEpoch() - startTime_->microsecondsSinceEpoch()) / 1000;
    }
    ref().notifier(runTimeProvider).set(runTime);
}

// A first start answers what the apply answered and raises none of its failures. Any other start
// raises a listener failure after rolling back, and otherwise answers true, even if a new apply
// has only been scheduled.
QCoro::Task<bool> SetupActionRunning::start(Request request)
{
    ProviderContainer *const container = &ref().container();
    // Checked after every wait: the application's providers may go while
    // the core answers, and this action with them.
    const std::weak_ptr<bool> alive = alive_;
    if (request->initialize) {
        // The listener starts on the run queue while the core takes the
        // configuration. (A copy: a coroutine's parameter must not be
        // captured by a lambda inside it.)
        const Request held = request;
        SetupActionRunning *const self = this;
        // The lambda is not a coroutine itself: it passes the request by value into
        // startCoreRunning(), so its captures need not outlive the call.
        CoreController::PreloadInvoke preload = [self, alive, held]() -> QCoro::Task<void> {
            if (alive.expired()) {
                return nothing();
            }
            return self->startCoreRunning(held);
        };
        bool applied = false;
        try {
            // With a preload a failed apply is raised, so a false answer and an exception both
            // have to end as "not applied".
            applied = co_await applyProfile(true, std::move(preload), false);
        } catch (...) {
            applied = false;
        }
        if (alive.expired()) {
            co_return applied;
        }
        // A failed first start is stopped through a new request, not rolled back: the preload may
        // have started the listener already, and a rollback resets only the local state. When a
        // newer request has taken over, that run is left alone.
        if (!applied && isCurrent(request)) {
            GlobalState *const global = container->read(globalStateProvider);
            std::function<QCoro::Task<bool>()> stopping = [self, alive]() -> QCoro::Task<bool> {
                if (alive.expired()) {
                    return answer(false);
                }
                return self->setRunning(false);
            };
            co_await global->safeRun<bool>(std::move(stopping));
        }
        co_return applied;
    }
    std::exception_ptr error;
    try {
        co_await startCoreRunning(request);
    } catch (...) {
        // Only kept here, so that the alive test comes before rollbackRunning() touches the
        // action.
        error = std::current_exception();
    }
    if (alive.expired()) {
        co_return false;
    }
    if (error) {
        rollbackRunning(request);
        std::rethrow_exception(error);
    }
    // The listener now runs with whatever configuration the core holds. If that was not built from
    // the current inputs, a forced apply is scheduled but not awaited.
    const bool applied = co_await inputsApplied();
    if (!alive.expired() && isCurrent(request) && !applied) {
        applyProfileDebounce(true);
    }
    co_return true;
}

QCoro::Task<void> SetupActionRunning::startCoreRunning(Request request)
{
    const std::weak_ptr<bool> alive = alive_;
    const bool answered = co_await queueCoreRunning(request);
    // The request can be replaced while the core is still answering. A missing answer then
    // concerns nobody, so only the current request raises.
    if (!answered && !alive.expired() && isCurrent(request)) {
        throw noResponse(QStringLiteral("startListener"));
    }
}

QCoro::Task<bool> SetupActionRunning::stop(Request request)
{
    ProviderContainer *const container = &ref().container();
    const std::weak_ptr<bool> alive = alive_;
    bool answered = false;
    std::exception_ptr error;
    try {
        answered = co_await queueCoreRunning(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (alive.expired()) {
        co_return false;
    }
    if (error) {
        rollbackRunning(request);
        std::rethrow_exception(error);
    }
    // A newer request came while the core was answering. The traffic figures now belong to that
    // run and must not be cleared.
    if (!isCurrent(request)) {
        co_return true;
    }
    resetCoreTraffic();
    container->notifier(trafficsProvider).clear();
    container->notifier(totalTrafficProvider).set(Traffic{0, 0});
    if (!answered) {
        throw noResponse(QStringLiteral("stopListener"));
    }
    co_return true;
}

QCoro::Task<bool> SetupActionRunning::queueCoreRunning(Request request)
{
    const Request queued = request;
    SetupActionRunning *const self = this;
    ProviderContainer *const container = &ref().container();
    const std::weak_ptr<bool> alive = alive_;
    // The copy keeps the queue alive while this coroutine waits on it, even if the action is
    // destroyed meanwhile.
    const std::shared_ptr<SerialTaskScheduler> scheduler = runScheduler_;
    // Named, not a temporary of the awaited expression: g++ 12 destroys such
    // a temporary twice across the suspension.
    std::function<QCoro::Task<bool>()> job
        = [self, alive, container, queued]() { return runQueued(self, alive, container, queued); };
    QCoro::Task<bool> running = scheduler->run<bool>(std::move(job));
    co_return co_await std::move(running);
}

QCoro::Task<bool> SetupActionRunning::runQueued(
    SetupActionRunning *self, std::weak_ptr<bool> alive, ProviderContainer *container, Request request)
{
    // The command runs in a later turn, as a chained future does even on an
    // idle queue, and the stale test runs there: a stop made in the same turn
    // as a start finds the start replaced, so only the newest request
    // reaches the core.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (alive.expired() || !self->isCurrent(request)) {
        co_return true;
    }
    // Only a start is held back by the suspension; a stop still goes to the core.
    if (request->running && container->read(suspendProvider)) {
        // Counts as running; the listener stays off until the network changes.
        co_return true;
    }
    // In safe mode neither command reaches the core. The answer is still true, because the callers
    // turn a false answer to the current request into "no_response".
    if (container->read(safeModeProvider)) {
        co_return true;
    }
    co_return co_await self->setListening(request->running);
}

QCoro::Task<bool> SetupActionRunning::setListening(bool listening)
{
    co_return co_await setCoreRunning(listening);
}

QCoro::Task<bool> SetupActionRunning::setCoreRunning(bool running)
{
    CoreController *const controller = ref().read(coreHandlerProvider);
    if (running) {
        co_return co_await controller->startListener();
    }
    co_return co_await controller->stopListener();
}

void SetupActionRunning::resetCoreTraffic()
{
    ref().read(coreHandlerProvider)->resetTraffic();
}

void SetupActionRunning::rollbackRunning(const Request &request)
{
    if (!isCurrent(request)) {
        return;
    }
    // Restored before setLocalRunning(), which keeps a start time it finds. After a failed stop of
    // a run begun at 10:00, 10:00 is put back and setLocalRunning(true) goes on counting from
    // there. After a failed start, setLocalRunning(false) clears the time again, whatever was
    // restored.
    startTime_ = request->previousStartTime;
    setLocalRunning(!request->running);
}

void SetupActionRunning::syncSuspend()
{
    SetupActionRunning *const self = this;
    ProviderContainer *const container = &ref().container();
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<SerialTaskScheduler> scheduler = runScheduler_;
    // When the debounce ends, the job joins the same queue as the start and stop commands, so it
    // never overlaps one of them.
    debouncer().call(FunctionTag::suspend, [self, alive, container, scheduler]() -> QCoro::Task<bool> {
        return scheduler->run<bool>([self, alive, container]() { return runSuspension(self, alive, container); });
    });
}

QCoro::Task<bool> SetupActionRunning::runSuspension(
    SetupActionRunning *self, std::weak_ptr<bool> alive, ProviderContainer *container)
{
    // Everything is read when the job runs, not when syncSuspend() was called. A run that stopped
    // in between is left alone, and a suspension that came and went within the wait ends in one
    // startListener.
    if (alive.expired() || !container->read(isStartProvider) || container->read(safeModeProvider)) {
        co_return true;
    }
    co_return co_await self->setListening(!container->read(suspendProvider));
}

QCoro::Task<void> SetupActionRunning::initStatus()
{
    ProviderContainer *const container = &ref().container();
    GlobalState *const global = container->read(globalStateProvider);
    if (!global->firstStartPending) {
        co_return;
    }
    // Only a start time in the past marks a run; one equal to or later than the present clock does
    // not.
    const bool marked = startTime_ && startTime_->microsecondsSinceEpoch() < DateTime::now().microsecondsSinceEpoch();
    if (marked || container->read(appSettingProvider).autoRun) {
        co_await setRunning(true, true);
        co_return;
    }
    SetupActionRunning *const self = this;
    const std::weak_ptr<bool> alive = alive_;
    std::function<QCoro::Task<bool>()> applying = [self, alive]() -> QCoro::Task<bool> {
        if (alive.expired()) {
            return answer(false);
        }
        return self->applyProfile(true, {}, false);
    };
    co_await global->safeRun<bool>(std::move(applying));
}

bool SetupActionRunning::trafficShown()
{
    ProviderContainer &container = ref().container();
    if (container.read(appVisibleProvider)) {
        return true;
    }
    // With the window hidden, the tray title is the only thing left that needs the figures, and
    // safe mode rules it out.
    return !container.read(safeModeProvider) && container.read(appSettingProvider).showTrayTitle;
}

void SetupActionRunning::syncTicker()
{
    if (!startTime_ || !trafficShown()) {
        stopTicker();
        return;
    }
    // A running ticker is kept, so repeated notices of visibility neither shift its rhythm nor
    // cause extra refreshes.
    if (runtimeTicker_) {
        return;
    }
    // The first tick comes a full interval after the start, so the figures are brought up to date
    // now.
    refresh();
    runtimeTicker_ = std::make_unique<QTimer>();
    // Capturing this is sound because the action owns the timer: the connection goes with the
    // timer, at the latest when the action is destroyed.
    QObject::connect(runtimeTicker_.get(), &QTimer::timeout, [this] { refresh(); });
    runtimeTicker_->start(kTickInterval);
}

void SetupActionRunning::stopTicker()
{
    runtimeTicker_.reset();
}

void SetupActionRunning::refresh()
{
    updateRunTime();
    // The traffic poll is not awaited, so a slow answer from the core does not hold up the run
    // time.
    detached(ref().container().notifier(commonActionProvider).updateTraffic());
}

} // namespace tovrin
