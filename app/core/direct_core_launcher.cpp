/*
 * Runs the core as a child process and sees that it ends. A start checks the executable, wires a
 * QProcess to a shared State, waits until it has started or failed, and hands out a lease over
 * that State. Exit news flows from the QProcess into the State, where a stop waits for it against
 * a timer. Weak references to started States let a final sweep kill what still runs. Start errors
 * carry an errno that the functions at the end dig out of nested exceptions.
 */
#include "core/direct_core_launcher.h"

#include "base/common_print.h"
#include "common/ui_text/error_texts.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <sys/types.h>
#include <unistd.h>

namespace tovrin {

namespace {

// The abbreviation comes without its prefix and is null for a number with no name: 9 gives "KILL"
// and so "SIGKILL", while an unknown 99 gives "signal 99".
QString signalName(int signal)
{
    const char *abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation)
                                   : QStringLiteral("signal %1").arg(signal);
}

} // namespace

CoreProcessStartError::CoreProcessStartError(const QString &message, int osError)
    : std::runtime_error(message.toStdString())
    , osError_(osError)
{
}

// Held strongly by the lease and by a running stop, and only weakly by the QProcess handlers and
// the started list, so the process is killed once the last strong holder lets go.
struct DirectCoreLease::State {
    std::unique_ptr<QProcess> process;
    // A chunk may end inside a multi-byte character: the decoder keeps the
    // partial bytes for the next chunk.
    QStringDecoder stderrDecoder{QStringDecoder::Utf8};
    Completer<Done> exited;
    std::optional<QString> end;
    // The latest stop attempt, shared by its callers; empty until the first stop.
    std::optional<Completer<CoreProcessStopResult>> stop;
    bool confirmed = false;
    bool unconfirmedBefore = false;

    ~State()
    {
        if (process && process->state() != QProcess::NotRunning) {
            // Nothing may outlive the application's hold on it.
            process->kill();
            // The handlers' weak references no longer lock at this point, so a finished signal
            // raised by this wait touches nothing.
            process->waitForFinished(1000);
        }
    }
};

// The pid is copied now because QProcess reports 0 once the process has ended.
DirectCoreLease::DirectCoreLease(QString sessionId, std::shared_ptr<State> state)
    : sessionId_(std::move(sessionId))
    , pid_(state->process->processId())
    , state_(std::move(state))
{
}

DirectCoreLease::~DirectCoreLease() = default;

std::vector<std::weak_ptr<DirectCoreLease::State>> &DirectCoreLease::startedStates()
{
    static std::vector<std::weak_ptr<State>> states;
    return states;
}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop(std::chrono::milliseconds limit)
{
    const auto state = state_;
    // A new attempt begins only if there was none or the last one ended unconfirmed. A caller
    // arriving during an attempt joins it, and its own limit is not used.
    if (!state->stop || (!state->confirmed && state->stop->isCompleted())) {
        // After a stop that could not confirm the exit the process ignored
        // SIGTERM (or hangs); only SIGKILL ends it.
        const int signal = state->unconfirmedBefore ? SIGKILL : SIGTERM;
        state->stop = Completer<CoreProcessStopResult>();
        runStop(state, pid_, limit, signal);
    }
    // A copy, so that this caller keeps waiting on its own attempt even if a later stop replaces
    // the stored one.
    const Completer<CoreProcessStopResult> current = *state->stop;
    co_return co_await current.wait();
}

QCoro::Task<void> DirectCoreLease::runStop(
    std::shared_ptr<State> state, std::int64_t pid, std::chrono::milliseconds limit, int signal)
{
    // Needs `state->stop` to be set already, as stop() does just before the call.
    Completer<CoreProcessStopResult> promise = *state->stop;
    CoreProcessStopResult result;
    // After a known exit no signal is sent: the system may have given the pid to another process.
    if (state->exited.isCompleted()) {
        result.exited = true;
    } else {
        // `killed` says only that the signal was delivered, not that the process ended.
        result.killed = ::kill(static_cast<pid_t>(pid), signal) == 0;
        // Exit answers true, the timer false. The callbacks hold copies because the one on
        // `exited` can outlive this coroutine when the limit passes first.
        Completer<bool> race;
        state->exited.whenComplete([race]() mutable { race.complete(true); });
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [race]() mutable { race.complete(false); });
        timer.start(limit);
        result.exited = co_await race.wait();
    }
    // Both flags are set before the promise completes: a resumed waiter may call stop() again,
    // which reads them to choose between the old result, SIGTERM and SIGKILL.
    state->confirmed = result.exited;
    state->unconfirmedBefore = !result.exited;
    if (result.exited) {
        result.end = state->end;
    }
    promise.complete(result);
}

DirectCoreLauncher::DirectCoreLauncher(QString executablePath)
    : DirectCoreLauncher(std::move(executablePath), {})
{
}

DirectCoreLauncher::DirectCoreLauncher(QString executablePath, ExecutableChoice choose)
    : executablePath_(std::move(executablePath))
    , choose_(std::move(choose))
{
}

QProcessEnvironment DirectCoreLauncher::copyEnvironment()
{
    // Starts empty rather than from the system environment, so just these two variables reach the
    // child.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::start(QString socketPath, QString sessionId)
{
    const QString executable = choose_ ? choose_(executablePath_) : executablePath_;
    // QProcess reports no errno; the file's own state tells the common causes.
    const QByteArray native = QFile::encodeName(executable);
    if (::access(native.constData(), X_OK) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int code = errno;
        throw CoreProcessStartError(
            QStringLiteral("Cannot start %1: %2").arg(executable, QString::fromLocal8Bit(std::strerror(code))), code);
    }

    auto state = std::make_shared<DirectCoreLease::State>();
    state->process = std::make_unique<QProcess>();
    QProcess &process = *state->process;
    process.setProgram(executable);
    process.setArguments({socketPath});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (executable != executablePath_) {
        // The authorised copy runs with raised capabilities: whatever the
        // caller's environment names (plugin, import or library paths) would
        // run inside it.
        process.setProcessEnvironment(copyEnvironment());
    }
    // The State owns the process, and the process owns these handlers: a strong reference here
    // would form a cycle, and the State's destructor would never run.
    const std::weak_ptr<DirectCoreLease::State> weak = state;
    QObject::connect(&process, &QProcess::readyReadStandardError, [weak]() {
        const auto held = weak.lock();
        if (!held) {
            return;
        }
        QString text = held->stderrDecoder.decode(held->process->readAllStandardError());
        // The log gets no trailing line ends: "ready\r\n" becomes "ready", and a chunk of bare
        // newlines is dropped.
        while (text.endsWith(u'\n') || text.endsWith(u'\r')) {
            text.chop(1);
        }
        if (!text.isEmpty()) {
            commonPrint.log(text);
        }
    });
    QObject::connect(&process, &QProcess::finished, [weak](int code, QProcess::ExitStatus status) {
        if (const auto held = weak.lock()) {
            // For a crash QProcess reports the signal's number as the code.
            held->end = status == QProcess::CrashExit ? QStringLiteral("was killed by ") + signalName(code)
                                                      : QStringLiteral("exited with code %1").arg(code);
            held->exited.complete(Done{});
        }
    });

    Completer<bool> started;
    QObject::connect(&process, &QProcess::started, [started]() mutable { started.complete(true); });
    QObject::connect(&process, &QProcess::errorOccurred, [started](QProcess::ProcessError error) mutable {
        // Other errors, such as a crash, come after a successful start and are left to the
        // finished handler.
        if (error == QProcess::FailedToStart) {
            started.complete(false);
        }
    });
    process.start(QIODevice::ReadOnly);
    if (!co_await started.wait()) {
        throw CoreProcessStartError(
            QStringLiteral("Cannot start %1: %2").arg(executable, state->process->errorString()), 0);
    }
    auto &states = DirectCoreLease::startedStates();
    // Drops the entries of destroyed States, so the list does not grow with every restart.
    std::erase_if(states, [](const auto &weakState) { return weakState.expired(); });
    states.push_back(state);
    co_return std::shared_ptr<CoreProcessLease>(new DirectCoreLease(sessionId, state));
}

std::vector<std::int64_t> killRemainingCoreProcesses()
{
    std::vector<std::int64_t> killed;
    for (const auto &weakState : DirectCoreLease::startedStates()) {
        const auto state = weakState.lock();
        if (!state || !state->process || state->process->state() == QProcess::NotRunning) {
            continue;
        }
        // Read before the kill, as the pid is gone once the child is reaped.
        killed.push_back(state->process->processId());
        state->process->kill();
        // SIGKILL cannot be refused; the wait only reaps the child, so no
        // zombie is left to a parent that never waits.
        state->process->waitForFinished(1000);
    }
    return killed;
}

HelperLauncherResolver::HelperLauncherResolver(std::shared_ptr<DirectCoreLauncher> launcher)
    : launcher_(std::move(launcher))
{
}

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> HelperLauncherResolver::resolve()
{
    // A copy: co_return of a member would move it out.
    std::shared_ptr<CoreProcessLauncher> launcher = launcher_;
    co_return launcher;
}

std::optional<int> launchOsError(const std::exception_ptr &error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure &failure) {
        // Unwraps one layer and recurses: a failure caused by a start error with code 13 gives 13,
        // and one without a cause gives none.
        return launchOsError(failure.cause);
    } catch (const CoreProcessStartError &start) {
        if (start.osError() != 0) {
            return start.osError();
        }
    } catch (...) {
    }
    return std::nullopt;
}

bool isPolicyBlockedLaunch(const std::exception_ptr &error)
{
    const auto code = launchOsError(error);
    // An empty optional equals no number, so an unknown error counts as not blocked.
    return code == 225 || code == 577 || code == 1260;
}

void installLaunchPolicy()
{
    setLaunchOsErrorResolver(&launchOsError);
}

} // namespace tovrin
