#pragma once

#include "core/desktop_core_lifecycle.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QProcess;
class QProcessEnvironment;

namespace tovrin {

/// @brief The core process could not be started; `osError` is the
/// operating system's error code (0 when unknown).
class CoreProcessStartError : public std::runtime_error {
public:
    CoreProcessStartError(const QString &message, int osError);
    [[nodiscard]] int osError() const { return osError_; }

private:
    int osError_;
};

/// @brief A core process this application started as its child.
///
/// Stopping sends SIGTERM and waits. A stop that could not confirm the exit
/// leaves the process to the next stop, which sends SIGKILL: a core that
/// ignores SIGTERM must not block every later start nor outlive the app.
class DirectCoreLease : public CoreProcessLease {
public:
    ~DirectCoreLease() override;

    [[nodiscard]] QString sessionId() const override { return sessionId_; }
    [[nodiscard]] CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    [[nodiscard]] std::int64_t pid() const override { return pid_; }
    /// While a stop is under way, or after one that confirmed the exit, the
    /// same outcome again.
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds limit) override;

private:
    friend class DirectCoreLauncher;
    friend std::vector<std::int64_t> killRemainingCoreProcesses();
    struct State;
    /// Every core process started so far, while its state lives.
    static std::vector<std::weak_ptr<State>> &startedStates();
    DirectCoreLease(QString sessionId, std::shared_ptr<State> state);
    static QCoro::Task<void> runStop(
        std::shared_ptr<State> state, std::int64_t pid, std::chrono::milliseconds limit, int signal);

    QString sessionId_;
    std::int64_t pid_ = 0;
    std::shared_ptr<State> state_;
};

/// @brief Starts the core executable with the socket path as its one
/// argument, in the application's own directory and environment, no shell.
/// Standard output is dropped; standard error goes to the log. An executable
/// other than the core itself (the authorised copy, which runs with raised
/// capabilities) starts with `copyEnvironment()` alone instead.
class DirectCoreLauncher : public CoreProcessLauncher {
public:
    /// Picks the executable at each start from the core's path.
    using ExecutableChoice = std::function<QString(const QString &corePath)>;

    /// Starts `executablePath` itself.
    explicit DirectCoreLauncher(QString executablePath);
    /// Starts what `choose` picks for `executablePath` at each start (the
    /// authorised copy of the core while it is current).
    DirectCoreLauncher(QString executablePath, ExecutableChoice choose);
    [[nodiscard]] const QString &executablePath() const { return executablePath_; }
    /// The whole environment of the authorised copy: a fixed PATH of the
    /// system's own folders and a UTF-8 locale, nothing of the caller's.
    [[nodiscard]] static QProcessEnvironment copyEnvironment();
    /// Fails with CoreProcessStartError.
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString socketPath, QString sessionId) override;

private:
    QString executablePath_;
    ExecutableChoice choose_;
};

/// @brief The launcher resolver of this system: always the direct launcher.
class HelperLauncherResolver : public DesktopCoreLauncherResolver {
public:
    explicit HelperLauncherResolver(std::shared_ptr<DirectCoreLauncher> launcher);
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override;

private:
    std::shared_ptr<DirectCoreLauncher> launcher_;
};

/// Sends SIGKILL to every core process this application started that has
/// not exited yet, waits for each to be reaped, and answers their pids. The
/// last step before the process ends: a core still stopping then (one that
/// ignores SIGTERM) would otherwise outlive the application and keep its
/// port and routes. Main thread only.
std::vector<std::int64_t> killRemainingCoreProcesses();

/// The operating-system error of a failed launch: for a lifecycle failure
/// that of its cause, for a start error its non-zero code, else none.
[[nodiscard]] std::optional<int> launchOsError(const std::exception_ptr &error);
/// Whether an application-control policy refused the launch (225, 577, 1260).
[[nodiscard]] bool isPolicyBlockedLaunch(const std::exception_ptr &error);
/// Lets the error texts recognise blocked launches.
void installLaunchPolicy();

enum class SmartAppControlState { unknown, off, evaluation, on };
/// No application-control service exists on this platform.
[[nodiscard]] inline SmartAppControlState smartAppControlState()
{
    return SmartAppControlState::unknown;
}

} // namespace tovrin
