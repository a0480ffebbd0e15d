#pragma once

#include "core/completer.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

/// @brief The ordered exit: one shared run of the clean-up, the window
/// close and the core close, then the application's exit, which a watchdog
/// forces when a step hangs.
///
/// Every step is guarded: a failing one does not stop the next, and the
/// first failure is raised to the callers once the exit has run. The exit
/// step runs exactly once, whether the watchdog or the run reaches it first.
/// The coordinator is never reset: a process exits once. UI thread only.
class SystemExitCoordinator {
public:
    using Step = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    SystemExitCoordinator(
        Step closeWindow, Step closeCore, Step exitApplication, std::chrono::milliseconds timeout = defaultTimeout);
    ~SystemExitCoordinator();
    SystemExitCoordinator(const SystemExitCoordinator &) = delete;
    SystemExitCoordinator &operator=(const SystemExitCoordinator &) = delete;

    /// Starts the run with this clean-up, or joins the run already started
    /// (whose clean-up stays the first one's).
    QCoro::Task<void> exit(Step cleanup);

    [[nodiscard]] std::chrono::milliseconds timeout() const;
    /// Whether a run has started.
    [[nodiscard]] bool started() const;

private:
    struct Shared;
    static QCoro::Task<void> run(std::shared_ptr<Shared> shared, Step cleanup);
    static QCoro::Task<void> exitOnce(std::shared_ptr<Shared> shared);
    static QCoro::Task<void> runExit(std::shared_ptr<Shared> shared);
    static QCoro::Task<void> exitIgnoringErrors(std::shared_ptr<Shared> shared);

    // Shared with the run, which may outlive the coordinator while a step hangs.
    std::shared_ptr<Shared> shared_;
};

} // namespace tovrin
