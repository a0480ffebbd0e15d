/*
 * Runs window and taskbar changes one after another through chain_, so a show and a hide never
 * interleave. A finished show starts a settle timer, and a hide that finds it still held leaves
 * only a pending flag. The timer callback runs outside the chain, so it queues the removal as
 * another step.
 */
#include "plugins/window/window_visibility_controller.h"

#include "base/common_print.h"

#include <utility>

namespace tovrin {

WindowVisibilityController::WindowVisibilityController(
    Step showWindow, Step hideWindow, SetDockHidden setDockHidden, std::shared_ptr<OneShotTimers> timers)
    : showWindow_(std::move(showWindow))
    , hideWindow_(std::move(hideWindow))
    , setDockHidden_(std::move(setDockHidden))
    , timers_(std::move(timers))
{
}

QCoro::Task<void> WindowVisibilityController::enqueue(Step step)
{
    return chain_.run<void>(std::move(step));
}

QCoro::Task<void> WindowVisibilityController::show()
{
    return enqueue([this]() { return showStep(); });
}

QCoro::Task<void> WindowVisibilityController::hide()
{
    return enqueue([this]() { return hideStep(); });
}

QCoro::Task<void> WindowVisibilityController::showStep()
{
    // Cleared before the first await, so a timer that ends while the window is being shown finds
    // nothing to remove.
    pendingDockHide_ = false;
    co_await showWindow_();
    co_await setDockHidden_(false);
    restartSettlePeriod();
}

QCoro::Task<void> WindowVisibilityController::hideStep()
{
    co_await hideWindow_();
    // Checked after the window is hidden: with a show settled at 0 ms, a hide reaching here at 400
    // ms waits for the timer, one at 1200 ms removes the entry itself.
    if (dockTimer_) {
        pendingDockHide_ = true;
        co_return;
    }
    co_await setDockHidden_(true);
}

void WindowVisibilityController::restartSettlePeriod()
{
    dockTimer_ = timers_->start(dockSettleDelay, [weak = std::weak_ptr(self_)] {
        if (const auto self = weak.lock()) {
            (*self)->settlePeriodEnded();
        }
    });
}

namespace {

// Nobody waits for the postponed removal: its failure is only logged.
QCoro::Task<> runPostponed(QCoro::Task<void> step)
{
    try {
        co_await std::move(step);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("taskbar entry could not be removed: ") + compactError(error));
    }
}

} // namespace

void WindowVisibilityController::settlePeriodEnded()
{
    dockTimer_.reset();
    if (!pendingDockHide_) {
        return;
    }
    (void)runPostponed(enqueue([this]() -> QCoro::Task<void> {
        // Asked again because a show queued ahead of this step may have cleared the flag.
        if (pendingDockHide_) {
            pendingDockHide_ = false;
            co_await setDockHidden_(true);
        }
    }));
}

} // namespace tovrin
