#include "providers/actions/system_exit_coordinator.h"

#include <QTimer>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace tovrin {

struct SystemExitCoordinator::Shared {
    Step closeWindow;
    Step closeCore;
    Step exitApplication;
    std::chrono::milliseconds timeout;
    /// `runFuture`: the one run, shared by every caller.
    std::optional<Completer<Done>> runFuture;
    /// `exitFuture`: the one call of the exit step.
    std::optional<Completer<Done>> exitFuture;
    std::unique_ptr<QTimer> watchdog;
};

namespace {

/// A step's failure, or none. (A task cannot carry a bare exception_ptr:
/// the task library keeps its own error in the same variant.)
struct StepOutcome {
    std::exception_ptr error;
};

/// Runs a step and answers its failure instead of raising it.
QCoro::Task<StepOutcome> guarded(SystemExitCoordinator::Step step)
{
    StepOutcome outcome;
    try {
        if (step) {
            co_await step();
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace

SystemExitCoordinator::SystemExitCoordinator(
    Step closeWindow, Step closeCore, Step exitApplication, std::chrono::milliseconds timeout)
    : shared_(std::make_shared<Shared>())
{
    shared_->closeWindow = std::move(closeWindow);
    shared_->closeCore = std::move(closeCore);
    shared_->exitApplication = std::move(exitApplication);
    shared_->timeout = timeout;
}

SystemExitCoordinator::~SystemExitCoordinator() = default;

std::chrono::milliseconds SystemExitCoordinator::timeout() const
{
    return shared_->timeout;
}

bool SystemExitCoordinator::started() const
{
    return shared_->runFuture.has_value();
}

QCoro::Task<void> SystemExitCoordinator::exit(Step cleanup)
{
    const std::shared_ptr<Shared> shared = shared_;
    if (!shared->runFuture) {
        shared->runFuture = Completer<Done>();
        run(shared, std::move(cleanup));
    }
    const Completer<Done> runFuture = *shared->runFuture;
    co_await runFuture.wait();
}

QCoro::Task<void> SystemExitCoordinator::run(std::shared_ptr<Shared> shared, Step cleanup)
{
    Completer<Done> done = *shared->runFuture;
    // Started before the first step: the application ends in time even when
    // a step never returns.
    shared->watchdog = std::make_unique<QTimer>();
    shared->watchdog->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the exit is promised 3 s.
    shared->watchdog->setTimerType(Qt::PreciseTimer);
    const std::weak_ptr<Shared> weak = shared;
    QObject::connect(shared->watchdog.get(), &QTimer::timeout, [weak] {
        if (const auto held = weak.lock()) {
            exitIgnoringErrors(held);
        }
    });
    shared->watchdog->start(shared->timeout);

    const std::vector<Step> steps{std::move(cleanup), shared->closeWindow, shared->closeCore};
    std::exception_ptr first;
    for (const Step &step : steps) {
        const StepOutcome outcome = co_await guarded(step);
        if (outcome.error && !first) {
            first = outcome.error;
        }
    }
    shared->watchdog->stop();
    std::exception_ptr exitError;
    try {
        co_await exitOnce(shared);
    } catch (...) {
        exitError = std::current_exception();
    }
    if (exitError && !first) {
        first = exitError;
    }
    if (first) {
        done.completeError(first);
    } else {
        done.complete(Done{});
    }
}

QCoro::Task<void> SystemExitCoordinator::exitOnce(std::shared_ptr<Shared> shared)
{
    if (!shared->exitFuture) {
        shared->exitFuture = Completer<Done>();
        runExit(shared);
    }
    const Completer<Done> exitFuture = *shared->exitFuture;
    co_await exitFuture.wait();
}

QCoro::Task<void> SystemExitCoordinator::runExit(std::shared_ptr<Shared> shared)
{
    Completer<Done> exitFuture = *shared->exitFuture;
    const StepOutcome outcome = co_await guarded(shared->exitApplication);
    if (outcome.error) {
        exitFuture.completeError(outcome.error);
    } else {
        exitFuture.complete(Done{});
    }
}

QCoro::Task<void> SystemExitCoordinator::exitIgnoringErrors(std::shared_ptr<Shared> shared)
{
    try {
        co_await exitOnce(std::move(shared));
    } catch (...) {
        // The run raises its own errors; the watchdog only ends the process.
    }
}

} // namespace tovrin
