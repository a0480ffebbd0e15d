#pragma once

#include "providers/actions/serial_task_scheduler.h"
#include "providers/route_inputs.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

/// @brief Shows and hides the window together with its taskbar entry, one
/// step at a time.
///
/// A hide within a second of a show hides the window at once but drops the
/// taskbar entry only when the second has passed, and a show in between
/// keeps it: the entry does not flicker while the user toggles the window.
/// A step's error reaches its caller; later steps still run.
class WindowVisibilityController {
public:
    static constexpr std::chrono::milliseconds dockSettleDelay{1000};

    using Step = std::function<QCoro::Task<void>()>;
    using SetDockHidden = std::function<QCoro::Task<void>(bool hidden)>;

    WindowVisibilityController(
        Step showWindow, Step hideWindow, SetDockHidden setDockHidden, std::shared_ptr<OneShotTimers> timers);
    WindowVisibilityController(const WindowVisibilityController &) = delete;
    WindowVisibilityController &operator=(const WindowVisibilityController &) = delete;

    QCoro::Task<void> show();
    QCoro::Task<void> hide();

    [[nodiscard]] bool pendingDockHide() const { return pendingDockHide_; }
    [[nodiscard]] bool settling() const { return dockTimer_ != nullptr; }

private:
    QCoro::Task<void> enqueue(Step step);
    QCoro::Task<void> showStep();
    QCoro::Task<void> hideStep();
    void restartSettlePeriod();
    void settlePeriodEnded();

    Step showWindow_;
    Step hideWindow_;
    SetDockHidden setDockHidden_;
    std::shared_ptr<OneShotTimers> timers_;
    SerialTaskScheduler chain_;
    std::shared_ptr<void> dockTimer_;
    bool pendingDockHide_ = false;
    // Timer callbacks outlive nothing: they hold this weakly.
    std::shared_ptr<WindowVisibilityController *> self_ = std::make_shared<WindowVisibilityController *>(this);
};

} // namespace tovrin
