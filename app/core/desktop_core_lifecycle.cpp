/*
 * Turns start, restart and close requests into a running or stopped core process with a connected
 * transport. Each request becomes a numbered intent in a queue, and a single worker coroutine runs
 * passes towards the newest intent, then answers the queued requests together. A pass stops the
 * old process, opens the transport, launches a new process and waits for its connection; it looks
 * at the newest intent again after its waits. Transport events enter separately: they confirm an
 * expected disconnect or report a lost core, whose cleanup the worker waits for before its next
 * pass.
 */
#include "core/desktop_core_lifecycle.h"

#include "base/common_print.h"
#include "core/state_error.h"

#include <QRandomGenerator>
#include <QTimer>

#include <QCoroTimer>

#include <utility>

namespace tovrin {

namespace {

/// Which of two completers finished first (0 or 1); both may already have.
template <typename A, typename B> QCoro::Task<int> firstOf(Completer<A> a, Completer<B> b)
{
    if (a.isCompleted()) {
        co_return 0;
    }
    if (b.isCompleted()) {
        co_return 1;
    }
    // Both callbacks hold copies of one shared race, so the later completion lands on a race
    // already decided. Argument order matters only above: when both are complete on entry, the
    // first one wins.
    Completer<int> race;
    a.whenComplete([race]() mutable { race.complete(0); });
    b.whenComplete([race]() mutable { race.complete(1); });
    co_return co_await race.wait();
}

/// A completer that fails with a time-out after `limit`, unless done first.
template <typename T>
std::shared_ptr<QTimer> failAfter(Completer<T> completer, std::chrono::milliseconds limit, const char *message)
{
    // The last reference may be dropped by code that the time-out itself resumes, so the timer is
    // deleted later and not inside its own signal. The caller must keep the returned pointer,
    // since dropping it cancels the time-out.
    auto timer = std::shared_ptr<QTimer>(new QTimer(), [](QTimer *t) {
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    // Only the pointer to the message is captured, so it must outlive the timer; a string literal
    // does.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
        [completer, message]() mutable { completer.completeError(TimeoutError(message)); });
    timer->start(limit);
    return timer;
}

QString causeText(const std::exception_ptr &cause)
{
    return cause ? errorText(cause) : QStringLiteral("null");
}

/// Waits for the core's connection on the binding's events: the first
/// TransportConnected, the first failure, the end of the events, or the
/// time-out. Armed before the
/// launch so that a core that connects at once is not missed.
class TransportConnectionWaiter {
public:
    TransportConnectionWaiter(DesktopCoreTransportBinding &binding, std::chrono::milliseconds limit)
    {
        // These copies share their state with outcome_, so the handlers need no pointer to the
        // waiter.
        Completer<TransportConnected> outcome = outcome_;
        Completer<TransportConnected> ended = outcome_;
        subscription_ = binding.events().listen(
            [outcome](const DesktopTransportEvent &event) mutable {
                if (const auto *connected = std::get_if<TransportConnected>(&event)) {
                    outcome.complete(*connected);
                } else if (const auto *failed = std::get_if<TransportFailed>(&event)) {
                    outcome.completeError(failed->error);
                }
            },
            [ended]() mutable {
                ended.completeError(StateError(QStringLiteral("Core transport closed before connection")));
            });
        timer_ = failAfter(outcome_, limit, "Core transport connection timed out");
    }
    [[nodiscard]] const Completer<TransportConnected> &outcome() const { return outcome_; }
    // Leaves an outcome that has not completed as it is: after this neither an event nor the timer
    // can finish it.
    void cancel()
    {
        subscription_.cancel();
        timer_.reset();
    }

private:
    Completer<TransportConnected> outcome_;
    EventStream<DesktopTransportEvent>::Subscription subscription_;
    std::shared_ptr<QTimer> timer_;
};

} // namespace

QString createCoreSessionId()
{
    // Four 32-bit words give 16 random bytes, written as 32 hex digits. The id is only compared
    // for equality, so the byte order of the words does not matter.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char *>(words), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

DesktopCoreFailure::DesktopCoreFailure(QString code, DesktopCorePhase phase, std::int64_t revision)
    : code(std::move(code))
    , phase(phase)
    , revision(revision)
{
}

// Returns the object itself, as the other with-methods do, so that a throw expression can fill in
// details and then throw a copy of the finished failure.
DesktopCoreFailure &DesktopCoreFailure::withSession(const DesktopCoreSession &s)
{
    session = s.id;
    owner = s.owner();
    pid = s.pid();
    generation = s.generation;
    return *this;
}

// Sets no generation: a lease describes a process, and the connection's number is known only once
// a session exists.
DesktopCoreFailure &DesktopCoreFailure::withLease(const CoreProcessLease &lease)
{
    session = lease.sessionId();
    owner = lease.owner();
    pid = lease.pid();
    return *this;
}

DesktopCoreFailure &DesktopCoreFailure::withCause(std::exception_ptr error)
{
    cause = std::move(error);
    return *this;
}

QString DesktopCoreFailure::toString() const
{
    const QString null = QStringLiteral("null");
    return QStringLiteral("DesktopCoreFailure(%1, %2, revision: %3, session: %4, owner: %5, pid: %6, generation: %7, "
                          "cause: %8)")
        .arg(code, enumToString(phase), QString::number(revision), session.value_or(null),
            owner ? enumToString(*owner) : null, pid ? QString::number(*pid) : null,
            generation ? QString::number(*generation) : null, causeText(cause));
}

// The returned pointer refers to what_, so it lasts until the next call of what() or the end of
// this object.
const char *DesktopCoreFailure::what() const noexcept
{
    what_ = toString().toStdString();
    return what_.c_str();
}

DesktopCorePhase phaseOf(const DesktopCoreState &state)
{
    // Relies on DesktopCorePhase listing its values in the same order as the alternatives of
    // DesktopCoreState. A state added or moved in one must be added or moved in the other.
    return static_cast<DesktopCorePhase>(state.index());
}

// The first transport is made by the member transportFactory_, because the parameter has been
// moved from by then. Members are initialised in the order of their declaration, so
// transportFactory_ must stay declared before binding_.
DesktopCoreLifecycle::DesktopCoreLifecycle(std::shared_ptr<DesktopCoreLauncherResolver> resolver,
    TransportFactory transportFactory, SessionIdFactory sessionIds, DesktopCoreTimeouts timeouts)
    : resolver_(std::move(resolver))
    , transportFactory_(std::move(transportFactory))
    , sessionIds_(std::move(sessionIds))
    , timeouts_(timeouts)
    , binding_(std::make_unique<DesktopCoreTransportBinding>(transportFactory_()))
{
    bindingEvents_ = binding_->events().listen([this](const DesktopTransportEvent &event) { onBindingEvent(event); });
}

// The worker and the lost-core cleanup hold their own reference to this flag and test it after
// their waits, before they touch members again.
DesktopCoreLifecycle::~DesktopCoreLifecycle()
{
    *alive_ = false;
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::start()
{
    const Completer<CoreLifecycleResult> command = submit(Target::running);
    co_return co_await command.wait();
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::restart()
{
    const Completer<CoreLifecycleResult> command = submit(Target::restarted);
    co_return co_await command.wait();
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::close()
{
    // Later calls share the first command and so get its result; a second submit would throw,
    // since closing_ is already set.
    if (!closeCommand_) {
        closeCommand_ = submit(Target::closed);
    }
    const Completer<CoreLifecycleResult> command = *closeCommand_;
    co_return co_await command.wait();
}

Completer<CoreLifecycleResult> DesktopCoreLifecycle::submit(Target target)
{
    if (closing_) {
        throw DesktopCoreFailure(QStringLiteral("lifecycle_closed"), DesktopCorePhase::closed, revision_);
    }
    if (target == Target::closed) {
        closing_ = true;
    }
    // Revisions only grow and commands are appended, so pending_ stays sorted by revision.
    // completeUpTo and failUpTo depend on that when they take entries from the front.
    ++revision_;
    latest_ = Intent{revision_, target};
    pending_.push_back(PendingCommand{latest_, Completer<CoreLifecycleResult>()});
    // Copied before the worker can run, because the worker may finish the command and remove its
    // entry before this method returns.
    const Completer<CoreLifecycleResult> promise = pending_.back().promise;
    // Every wait of a pass under way sees the new intent at once.
    Completer<Done> changed = std::exchange(intentChanged_, Completer<Done>());
    // The fresh completer is already in place when the old one fires. A resumed wait that loops
    // therefore waits for the next intent and does not find this one completed again.
    changed.complete(Done{});
    if (!workerRunning_) {
        workerRunning_ = true;
        runWorker();
    }
    return promise;
}

// Reads the newest intent, not the one the current pass began with, so a pass learns after each
// wait that a close has arrived.
bool DesktopCoreLifecycle::wanted() const
{
    return latest_.target == Target::running || latest_.target == Target::restarted;
}

// A restart needs a process launched by the pass, while a start also accepts one that was already
// running.
bool DesktopCoreLifecycle::satisfies(Target target, Achievement reached)
{
    switch (target) {
    case Target::running:
        return reached == Achievement::runningFresh || reached == Achievement::runningExisting;
    case Target::restarted:
        return reached == Achievement::runningFresh;
    case Target::closed:
        return reached == Achievement::closed;
    case Target::stopped:
        return reached == Achievement::idle;
    }
    return false;
}

QCoro::Task<void> DesktopCoreLifecycle::runWorker()
{
    const auto alive = alive_;
    while (*alive && !pending_.empty()) {
        // A lost core is still being stopped. Waiting here keeps a new process from being launched
        // beside it.
        if (cleanup_) {
            const Completer<Done> cleanup = *cleanup_;
            co_await cleanup.wait();
            // The cleanup completes its promise even when the lifecycle has been destroyed
            // meanwhile, so the flag is tested before any member is read.
            if (!*alive) {
                co_return;
            }
        }
        // A snapshot: latest_ may move on during the pass, and the difference between the two
        // revisions decides below who is answered.
        const Intent intent = latest_;
        std::optional<Achievement> reached;
        std::exception_ptr error;
        try {
            reached = co_await pass(intent);
        } catch (...) {
            error = std::current_exception();
        }
        if (!*alive) {
            co_return;
        }
        // If a restart arrives while a start is still launching, the fresh process satisfies both
        // and both are answered now. If a close arrives instead, the pass returns idle, nothing is
        // answered, and the loop runs a pass for the close.
        if (reached) {
            if (satisfies(latest_.target, *reached)) {
                completeUpTo(latest_.revision);
            }
            continue;
        }
        std::optional<DesktopCoreFailure> failure;
        try {
            std::rethrow_exception(error);
        } catch (const DesktopCoreFailure &known) {
            failure = known;
        } catch (...) {
            failure = DesktopCoreFailure(QStringLiteral("lifecycle_error"), phaseOf(state_), intent.revision)
                          .withCause(std::current_exception());
        }
        // With the newest intent unchanged, the failure is the final state and is published. If
        // the pass ran for revision 3 and a restart came as 4, commands up to 3 fail, no failed
        // state is published, and 4 gets its own pass.
        if (latest_.revision == intent.revision) {
            publish(DesktopCoreFailed{failure});
            failUpTo(intent.revision, *failure);
        } else if (latest_.target != Target::closed) {
            failUpTo(intent.revision, *failure);
        }
        // A newer close completes everything in its own pass.
    }
    if (*alive) {
        workerRunning_ = false;
    }
}

// Suppose start, restart and start wait as revisions 1, 2 and 3 and a fresh core is running: 3 is
// applied, 1 and 2 are coalesced. If revision 2 were a close, which is then the last, 1 would be
// superseded and 2 applied.
void DesktopCoreLifecycle::completeUpTo(std::int64_t revision)
{
    const Intent latest = latest_;
    const auto runningish = [](Target t) { return t == Target::running || t == Target::restarted; };
    while (!pending_.empty() && pending_.front().intent.revision <= revision) {
        // The entry leaves the queue before its promise completes, so a caller resumed by the
        // completion cannot meet it there again.
        PendingCommand command = std::move(pending_.front());
        pending_.pop_front();
        CoreLifecycleOutcome outcome = CoreLifecycleOutcome::superseded;
        if (command.intent.revision == latest.revision) {
            outcome = CoreLifecycleOutcome::applied;
        } else if ((runningish(command.intent.target) && runningish(latest.target))
            || command.intent.target == latest.target) {
            outcome = CoreLifecycleOutcome::coalesced;
        }
        command.promise.complete(CoreLifecycleResult{outcome});
    }
}

void DesktopCoreLifecycle::failUpTo(std::int64_t revision, const DesktopCoreFailure &failure)
{
    while (!pending_.empty() && pending_.front().intent.revision <= revision) {
        PendingCommand command = std::move(pending_.front());
        pending_.pop_front();
        command.promise.completeError(failure);
    }
}

void DesktopCoreLifecycle::publish(DesktopCoreState state)
{
    // Stored before it is announced, so a listener that asks for the current state gets the one it
    // is being told about.
    state_ = state;
    states_.add(std::move(state));
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::pass(Intent intent)
{
    // A process whose exit was never confirmed is dealt with before anything else. Unless this is
    // a close, failure to confirm it ends the pass, and no second core is launched.
    if (unconfirmedLease_) {
        co_await stopUnconfirmedLease(intent.target == Target::closed);
    }
    switch (intent.target) {
    case Target::closed: {
        if (session_) {
            co_await stopSession(*session_, intent.revision, true);
        }
        // Cancelled first, so that the events of this deliberate close do not reach
        // onBindingEvent.
        bindingEvents_.cancel();
        try {
            co_await binding_->close();
        } catch (const std::exception &error) {
            commonPrint.log(QStringLiteral("Core transport did not close cleanly: ") + errorText(error));
        }
        // Published before the streams close, so listeners still receive the closed state as the
        // last one.
        publish(DesktopCoreClosed{});
        states_.close();
        failures_.close();
        co_return Achievement::closed;
    }
    case Target::restarted:
        if (session_) {
            co_await stopSession(*session_, intent.revision, closing_);
        }
        if (!wanted()) {
            co_return Achievement::idle;
        }
        co_return co_await startSession(intent.revision);
    case Target::running:
        if (session_ && std::holds_alternative<DesktopCoreRunning>(state_)) {
            co_return Achievement::runningExisting;
        }
        // A session without the running state is left behind when an unforced stop fails, because
        // stopSession then keeps it. It has to be stopped before a new launch.
        if (session_) {
            co_await stopSession(*session_, intent.revision, closing_);
            if (!wanted()) {
                co_return Achievement::idle;
            }
        }
        co_return co_await startSession(intent.revision);
    case Target::stopped:
        break;
    }
    co_return Achievement::idle;
}

QCoro::Task<bool> DesktopCoreLifecycle::makeTransportReady()
{
    const DesktopTransportState current = binding_->state();
    // A connected transport without a session still carries the connection of an earlier core, so
    // it is replaced just like a failed or closed one.
    if (current == DesktopTransportState::failed || current == DesktopTransportState::closed
        || (current == DesktopTransportState::connected && !session_)) {
        co_await binding_->replace(transportFactory_());
    }
    const DesktopTransportState now = binding_->state();
    if (now == DesktopTransportState::ready || now == DesktopTransportState::connected) {
        co_return true;
    }
    Completer<Done> opened;
    const auto timer = failAfter(opened, timeouts_.open, "Core transport open timed out");
    // The lambda captures nothing on purpose: its temporary object is gone after this statement,
    // whereas parameters are kept in the coroutine's own frame for as long as the open lasts.
    [](DesktopCoreTransportBinding &binding, Completer<Done> done) -> QCoro::Task<void> {
        try {
            co_await binding.open();
            done.complete(Done{});
        } catch (...) {
            done.completeError(std::current_exception());
        }
    }(*binding_, opened);
    // A new start or restart also wakes this wait, but the transport is still needed, so the loop
    // goes on. Only an intent that wants no core ends it early.
    while (!opened.isCompleted()) {
        const int first = co_await firstOf(opened, intentChanged_);
        if (first == 1 && !wanted()) {
            // The open goes on by itself; nobody waits for it.
            co_return false;
        }
    }
    // Already complete here; the await serves to throw the open's error or the time-out.
    co_await opened.wait();
    co_return true;
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::startSession(std::int64_t revision)
{
    const QString id = sessionIds_();
    publish(DesktopCoreStarting{});
    std::shared_ptr<CoreProcessLease> lease;
    std::exception_ptr error;
    std::optional<TransportConnected> connection;
    std::optional<TransportConnectionWaiter> waiter;
    bool givenUp = false;
    try {
        if (!co_await makeTransportReady()) {
            co_return Achievement::idle;
        }
        const std::shared_ptr<CoreProcessLauncher> launcher = co_await resolver_->resolve();
        if (!wanted()) {
            co_return Achievement::idle;
        }
        // The connection limit starts before the launch and covers it: with a limit of 10 s and a
        // launch of 2 s, 8 s remain for the core to connect.
        waiter.emplace(*binding_, timeouts_.connect);
        lease = co_await launcher->start(binding_->transport()->unixSocketPath(), id);
        // Only the process just started may be announced as the core.
        binding_->allowPeer(lease->pid());
        if (lease->sessionId() != id) {
            throw DesktopCoreFailure(QStringLiteral("session_mismatch"), DesktopCorePhase::starting, revision)
                .withLease(*lease);
        }
        while (wanted()) {
            const int first = co_await firstOf(waiter->outcome(), intentChanged_);
            if (first == 0) {
                connection = co_await waiter->outcome().wait();
                break;
            }
        }
        // The connection and a close can arrive together, and firstOf then reports the connection.
        // The intent is therefore tested once more before the process is adopted.
        if (connection && wanted()) {
            waiter->cancel();
            // session_ and disconnect_ are set before the running state is published, because
            // loseCore and onBindingEvent match a disconnect against them.
            session_ = DesktopCoreSession{id, lease, connection->generation};
            disconnect_ = SessionDisconnect{id, connection->generation, Completer<Done>()};
            publish(DesktopCoreRunning{*session_});
            co_return Achievement::runningFresh;
        }
        givenUp = true;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the error is kept and the lease
        // is released after the block. The other stop methods store their errors for the same
        // reason. If the release fails too, its failure is thrown in place of this one.
        error = std::current_exception();
    }
    if (waiter) {
        waiter->cancel();
    }
    if (lease) {
        // Released at most once, and never once adopted: adoption returned above.
        co_await releaseLease(lease, revision);
    }
    if (givenUp || !error) {
        co_return Achievement::idle;
    }
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure &) {
        throw;
    } catch (...) {
        throw DesktopCoreFailure(QStringLiteral("start_failed"), DesktopCorePhase::starting, revision)
            .withCause(std::current_exception());
    }
}

// Returns normally only when the process is known to have exited. Otherwise the lease is kept in
// unconfirmedLease_, so that the next pass tries to stop it again, and a failure is thrown.
QCoro::Task<void> DesktopCoreLifecycle::releaseLease(std::shared_ptr<CoreProcessLease> lease, std::int64_t revision)
{
    std::optional<CoreProcessStopResult> result;
    std::exception_ptr error;
    try {
        result = co_await lease->stop(timeouts_.stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        unconfirmedLease_ = lease;
        throw DesktopCoreFailure(QStringLiteral("process_cleanup_failed"), DesktopCorePhase::stopping, revision)
            .withLease(*lease)
            .withCause(error);
    }
    if (result->exited) {
        if (unconfirmedLease_ == lease) {
            unconfirmedLease_.reset();
        }
        co_return;
    }
    unconfirmedLease_ = lease;
    throw DesktopCoreFailure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision)
        .withLease(*lease);
}

// Takes the session by value: callers pass *session_, which forget() resets while this coroutine
// still uses it. With `forced` set, a failed or unconfirmed stop is dropped so that closing can go
// on; without it the failure is thrown and session_ stays for a later attempt.
QCoro::Task<void> DesktopCoreLifecycle::stopSession(DesktopCoreSession session, std::int64_t revision, bool forced)
{
    publish(DesktopCoreStopping{});
    if (!disconnect_ || disconnect_->sessionId != session.id) {
        disconnect_ = SessionDisconnect{session.id, session.generation, Completer<Done>()};
    }
    // This copy shares its state with disconnect_, so it can still be read after forget() has
    // cleared that member.
    const Completer<Done> seen = disconnect_->seen;
    std::optional<CoreProcessStopResult> result;
    std::exception_ptr error;
    try {
        result = co_await session.lease->stop(timeouts_.stop);
    } catch (...) {
        error = std::current_exception();
    }
    const auto forget = [this, &session] {
        if (session_ && session_->id == session.id) {
            session_.reset();
        }
        if (disconnect_ && disconnect_->sessionId == session.id) {
            disconnect_.reset();
        }
    };
    if (error) {
        if (forced) {
            forget();
            co_return;
        }
        try {
            std::rethrow_exception(error);
        } catch (const DesktopCoreFailure &) {
            throw;
        } catch (...) {
            throw DesktopCoreFailure(QStringLiteral("stop_failed"), DesktopCorePhase::stopping, revision)
                .withSession(session)
                .withCause(error);
        }
    }
    if (!result->exited) {
        if (forced) {
            forget();
            co_return;
        }
        throw DesktopCoreFailure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision)
            .withSession(session);
    }
    if (!seen.isCompleted()) {
        // One more turn for the disconnect that the exit causes.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    forget();
    // While closing, no replacement is made, since the close pass closes the binding itself.
    if (!seen.isCompleted() && !closing_) {
        // A connection whose end was never seen is not trusted any more.
        co_await binding_->replace(transportFactory_());
    }
}

// Without `lenient` the lease stays stored on failure, so each later start or restart tries this
// stop again and fails until the exit is confirmed.
QCoro::Task<void> DesktopCoreLifecycle::stopUnconfirmedLease(bool lenient)
{
    const std::shared_ptr<CoreProcessLease> lease = unconfirmedLease_;
    std::optional<CoreProcessStopResult> result;
    std::exception_ptr error;
    try {
        result = co_await lease->stop(timeouts_.stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (lenient) {
            unconfirmedLease_.reset();
            co_return;
        }
        std::rethrow_exception(error);
    }
    if (result->exited || lenient) {
        unconfirmedLease_.reset();
        co_return;
    }
    throw DesktopCoreFailure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, latest_.revision)
        .withLease(*lease);
}

void DesktopCoreLifecycle::onBindingEvent(const DesktopTransportEvent &event)
{
    if (const auto *disconnected = std::get_if<TransportDisconnected>(&event)) {
        // During a deliberate stop the state is no longer running, so a matching disconnect only
        // completes `seen` and is not reported as a lost core. Generations keep late events apart:
        // with generation 5 running, a disconnect of generation 4 changes nothing.
        if (disconnect_ && disconnect_->generation == disconnected->generation) {
            disconnect_->seen.complete(Done{});
        }
        const auto *running = std::get_if<DesktopCoreRunning>(&state_);
        if (running && running->session.generation == disconnected->generation) {
            std::exception_ptr cause;
            if (disconnected->error) {
                cause = std::make_exception_ptr(StateError(*disconnected->error));
            }
            loseCore(QStringLiteral("unexpected_disconnect"), cause);
        }
        return;
    }
    if (const auto *failed = std::get_if<TransportFailed>(&event)) {
        // A transport failure during a start is left to TransportConnectionWaiter, which fails
        // that start.
        if (std::holds_alternative<DesktopCoreRunning>(state_)) {
            loseCore(QStringLiteral("transport_failed"), failed->error);
        }
    }
}

void DesktopCoreLifecycle::loseCore(const QString &code, std::exception_ptr cause)
{
    const auto *running = std::get_if<DesktopCoreRunning>(&state_);
    // One loss can bring both a disconnect and a transport failure. The first clears session_ and
    // starts the cleanup, so the second ends here.
    if (cleanup_ || !running || !session_ || session_->id != running->session.id) {
        return;
    }
    const DesktopCoreSession session = *session_;
    session_.reset();
    disconnect_.reset();
    DesktopCoreFailure failure(code, DesktopCorePhase::running, revision_);
    failure.withSession(session).withCause(cause);
    publish(DesktopCoreFailed{failure});
    // Must be set before the next call, which copies the completer at its start.
    cleanup_.emplace();
    cleanUpLostCore(session, failure);
}

QCoro::Task<void> DesktopCoreLifecycle::cleanUpLostCore(DesktopCoreSession session, DesktopCoreFailure failure)
{
    const auto alive = alive_;
    // Kept as a copy because cleanup_ is reset, or the lifecycle destroyed, before the promise is
    // completed at the end.
    const Completer<Done> cleanup = *cleanup_;
    bool confirmed = false;
    try {
        const CoreProcessStopResult result = co_await session.lease->stop(timeouts_.stop);
        confirmed = result.exited;
        failure.end = result.end;
    } catch (...) {
        confirmed = false;
    }
    if (*alive) {
        // The next pass will try to stop this process again before it launches another.
        if (!confirmed) {
            unconfirmedLease_ = session.lease;
        }
        // Cleared before the promise completes, so the resumed worker does not find the same
        // cleanup again.
        cleanup_.reset();
        // Reported once the process is reaped (or the stop gave up), so the
        // report can say how the process ended.
        failures_.add(failure);
    }
    // Completed even when the lifecycle is gone, so that a worker waiting for the cleanup can
    // resume, see the flag and end.
    Completer<Done> done = cleanup;
    done.complete(Done{});
}

} // namespace tovrin
