/*
 * Drives the core process through start and restart, and keeps coreStatusProvider in step with it.
 * Both paths set connecting, run the lifecycle command and pass its result to
 * applyLifecycleResult, which initialises the core and reports connected. A start shows its
 * failure through the guarded run and does not raise, while a restart hands its error to the
 * callers that wait for it. Concurrent restarts share one worker, which then re-applies the
 * profile until no request is left over. The alive flag is checked after awaits, since the action
 * may go while the core works.
 */
#include "providers/actions/core_action.h"

#include "base/common_print.h"
#include "core/core_controller.h"
#include "providers/actions/setup_action.h"
#include "providers/app.h"
#include "providers/core_handler.h"
#include "providers/seams/global_state.h"
#include "providers/setup.h"

#include <exception>
#include <functional>

namespace tovrin {

const NotifierProvider<CoreAction> coreActionProvider(QStringLiteral("coreActionProvider"));

QCoro::Task<CoreLifecycleResult> CoreAction::startLifecycle()
{
    CoreController *const controller = ref().read(coreHandlerProvider);
    co_return co_await controller->start();
}

QCoro::Task<CoreLifecycleResult> CoreAction::restartLifecycle()
{
    CoreController *const controller = ref().read(coreHandlerProvider);
    co_return co_await controller->restart();
}

SetupActionRunning *CoreAction::setupAction()
{
    return &ref().container().notifier(setupActionProvider);
}

QCoro::Task<void> CoreAction::startCore()
{
    const auto alive = alive_.flag();
    // Fetched inside the try block below, because reading a provider can itself fail and this
    // method must not raise. Nothing has been started at that point, so logging is enough.
    GlobalState *global = nullptr;
    try {
        ProviderContainer &container = ref().container();
        container.notifier(coreStatusProvider).set(CoreStatus::connecting);
        global = container.read(globalStateProvider);
    } catch (...) {
        commonPrint.log(QStringLiteral("startCore error: ") + compactError(std::current_exception()));
        co_return;
    }
    CoreAction *const self = this;
    // Named before the await: g++ 12 destroys a capturing lambda temporary
    // inside a co_await expression twice.
    std::function<QCoro::Task<void>()> starting = [self, alive]() -> QCoro::Task<void> {
        // The guarded run decides when this is called, so self is checked before it is used.
        ActionAlive::require(alive);
        return self->startAndInitialise();
    };
    try {
        // The guarded run logs the failure and shows its text as an error
        // notification; the status is already disconnected by then.
        co_await global->safeRun<void>(std::move(starting));
    } catch (...) {
        // Only showing the failure failed; the start still never raises.
        commonPrint.log(QStringLiteral("startCore error: ") + compactError(std::current_exception()));
    }
}

// The boolean from applyLifecycleResult is dropped on purpose: false means a newer command took
// over, and that command sets the status.
QCoro::Task<void> CoreAction::startAndInitialise()
{
    const auto alive = alive_.flag();
    try {
        QCoro::Task<CoreLifecycleResult> starting = startLifecycle();
        const CoreLifecycleResult result = co_await std::move(starting);
        ActionAlive::require(alive);
        QCoro::Task<bool> applying = applyLifecycleResult(result);
        co_await std::move(applying);
    } catch (const ActionGoneError &) {
        // Rethrown before the general handler, so an action that has gone does not count as a core
        // failure and no status is written for it.
        throw;
    } catch (...) {
        // The error may have come after a suspension, so the status is written only while the
        // action still exists. The rethrow then lets the guarded run show the failure.
        if (*alive) {
            ref().container().notifier(coreStatusProvider).set(CoreStatus::disconnected);
        }
        throw;
    }
}

// A core that is already initialised only has its groups refreshed. One that is not gets init with
// the version, which is read after the await and therefore only once the action is known to exist.
QCoro::Task<void> CoreAction::initCore()
{
    const auto alive = alive_.flag();
    ProviderContainer *const container = &ref().container();
    CoreController *const controller = container->read(coreHandlerProvider);
    QCoro::Task<bool> asking = controller->isInit();
    const bool initialised = co_await std::move(asking);
    ActionAlive::require(alive);
    const std::int64_t version = container->read(versionProvider);
    if (initialised) {
        // Reconnected to a core that was set up before: only its groups are new to us.
        ProxiesActionPort *const proxies = container->read(proxiesActionPortProvider);
        QCoro::Task<void> updating = proxies->updateGroups();
        co_await std::move(updating);
        co_return;
    }
    QCoro::Task<bool> initialising = controller->init(version);
    const bool result = co_await std::move(initialising);
    commonPrint.log(QStringLiteral("init result: ") + (result ? QStringLiteral("true") : QStringLiteral("false")));
}

// Returns false only for a superseded command, and an error from initCore passes through. With
// statusFirst, connected is reported before initialisation; without it the status stays at
// connecting until initialisation is done. A restart asks for the first order, a start for the
// second.
QCoro::Task<bool> CoreAction::applyLifecycleResult(CoreLifecycleResult result, bool statusFirst)
{
    if (result.outcome == CoreLifecycleOutcome::superseded) {
        // A newer lifecycle command decides the status.
        co_return false;
    }
    const auto alive = alive_.flag();
    if (statusFirst) {
        ref().container().notifier(coreStatusProvider).set(CoreStatus::connected);
        QCoro::Task<void> initialising = initCore();
        co_await std::move(initialising);
        co_return true;
    }
    QCoro::Task<void> initialising = initCore();
    co_await std::move(initialising);
    ActionAlive::require(alive);
    ref().container().notifier(coreStatusProvider).set(CoreStatus::connected);
    co_return true;
}

QCoro::Task<bool> CoreAction::restartCore()
{
    // Counted before joining a running worker, since this is how the worker's loop learns that
    // another request came in.
    ++restartRequests_;
    if (restartWorker_) {
        // Copied before waiting, because the worker resets the member when it finishes.
        const Completer<bool> shared = *restartWorker_;
        co_return co_await shared.wait();
    }
    // Stored before the worker starts: it may get as far as clearing it
    // before its first suspension.
    const Completer<bool> worker;
    restartWorker_ = worker;
    runRestartWorker(this, alive_.flag(), worker);
    co_return co_await worker.wait();
}

// Works on copies of the flag and the completer, so it can still answer its waiters after the
// action has gone. Both endings complete the completer; otherwise the callers would wait for good.
QCoro::Task<void> CoreAction::runRestartWorker(
    CoreAction *self, std::shared_ptr<const bool> alive, Completer<bool> worker)
{
    const std::shared_ptr<const bool> held = alive;
    Completer<bool> done = worker;
    try {
        QCoro::Task<bool> restarting = self->restartAndReapply();
        const bool answer = co_await std::move(restarting);
        if (*held) {
            // Reset before completing: a waiter that resumes and calls restartCore again must
            // start a new worker, not join this finished one.
            self->restartWorker_.reset();
        }
        done.complete(answer);
    } catch (...) {
        if (*held) {
            self->restartWorker_.reset();
            try {
                self->ref().container().notifier(coreStatusProvider).set(CoreStatus::disconnected);
            } catch (...) {
                // The container is going; nothing left to tell.
            }
        }
        done.completeError(std::current_exception());
    }
}

QCoro::Task<bool> CoreAction::restartAndReapply()
{
    const auto alive = alive_.flag();
    ProviderContainer *const container = &ref().container();
    container->notifier(coreStatusProvider).set(CoreStatus::connecting);
    QCoro::Task<CoreLifecycleResult> restarting = restartLifecycle();
    const CoreLifecycleResult result = co_await std::move(restarting);
    ActionAlive::require(alive);
    QCoro::Task<bool> applying = applyLifecycleResult(result, true);
    // A superseded restart stops here and leaves the re-apply to the newer command.
    if (!co_await std::move(applying)) {
        co_return false;
    }
    ActionAlive::require(alive);
    // Requests that came while the profile was re-applied get one more pass
    // between them, never another process restart.
    int handled = 0;
    bool answer = false;
    // With the counter at 3, the first pass sets handled to 3. If two requests arrive during it,
    // the counter is 5, so one more pass covers both and 5 < 5 ends the loop. As handled starts at
    // 0 and restartCore has counted its own call, at least one pass runs.
    while (handled < restartRequests_) {
        handled = restartRequests_;
        // The running state is read anew for each pass, so a toggle made during the previous one
        // is respected. The answer of the last pass is the one returned.
        QCoro::Task<bool> reapplying = reapply(container->read(isStartProvider));
        answer = co_await std::move(reapplying);
        ActionAlive::require(alive);
    }
    co_return answer;
}

// A running connection is started over, a stopped one only gets its profile applied. A failure
// gives false, so the waiters get an answer and the status stays connected.
QCoro::Task<bool> CoreAction::reapply(bool running)
{
    SetupActionRunning *const setup = setupAction();
    try {
        if (running) {
            QCoro::Task<bool> restarting = setup->restartRunAsFirstStart();
            co_return co_await std::move(restarting);
        }
        QCoro::Task<bool> applying = setup->applyProfile(true, {}, false);
        co_return co_await std::move(applying);
    } catch (const ActionGoneError &) {
        throw;
    } catch (...) {
        // A failed re-apply is no failure of the restart: the core runs.
        commonPrint.log(QStringLiteral("restartCore apply error: ") + compactError(std::current_exception()));
    }
    co_return false;
}

} // namespace tovrin
