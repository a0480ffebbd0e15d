#pragma once

#include "core/completer.h"
#include "core/desktop_core_transport.h"
#include "core/event_stream.h"
#include "enum/enum_table.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tovrin {

enum class DesktopCorePhase { idle, starting, running, stopping, failed, closed };
template <> struct EnumInfo<DesktopCorePhase> {
    using E = DesktopCorePhase;
    static constexpr std::string_view typeName = "DesktopCorePhase";
    static constexpr std::array table{
        TOVRIN_MEMBER(idle),
        TOVRIN_MEMBER(starting),
        TOVRIN_MEMBER(running),
        TOVRIN_MEMBER(stopping),
        TOVRIN_MEMBER(failed),
        TOVRIN_MEMBER(closed),
    };
};
static_assert(enumTableInOrder<DesktopCorePhase>());

/// Who owns a core process; the application starts it directly.
enum class CoreProcessOwner { direct };
template <> struct EnumInfo<CoreProcessOwner> {
    using E = CoreProcessOwner;
    static constexpr std::string_view typeName = "CoreProcessOwner";
    static constexpr std::array table{
        TOVRIN_MEMBER(direct),
    };
};
static_assert(enumTableInOrder<CoreProcessOwner>());

/// What stopping a process achieved: the stop signal delivered, and the
/// exit seen within the limit, with how it ended when the launcher knows
/// ("exited with code 3", "was killed by SIGKILL").
struct CoreProcessStopResult {
    bool killed = false;
    bool exited = false;
    std::optional<QString> end;
    bool operator==(const CoreProcessStopResult &) const = default;
};

/// @brief A started core process, for the session it was started for.
class CoreProcessLease {
public:
    virtual ~CoreProcessLease() = default;
    [[nodiscard]] virtual QString sessionId() const = 0;
    [[nodiscard]] virtual CoreProcessOwner owner() const = 0;
    [[nodiscard]] virtual std::int64_t pid() const = 0;
    /// Stops the process, waiting at most `limit` for its exit.
    virtual QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds limit) = 0;
};

/// @brief Starts core processes with a socket path and a session id.
class CoreProcessLauncher {
public:
    virtual ~CoreProcessLauncher() = default;
    virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString socketPath, QString sessionId) = 0;
};

/// @brief Chooses the launcher for the next start.
class DesktopCoreLauncherResolver {
public:
    virtual ~DesktopCoreLauncherResolver() = default;
    virtual QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() = 0;
};

/// The limits of the lifecycle's waits.
struct DesktopCoreTimeouts {
    std::chrono::milliseconds open = std::chrono::seconds(10);
    std::chrono::milliseconds connect = std::chrono::seconds(10);
    std::chrono::milliseconds stop = std::chrono::seconds(10);
};

/// 16 bytes from the system's secure generator as 32 lowercase hex digits.
[[nodiscard]] QString createCoreSessionId();

/// @brief A running core: its session id, its process and the generation of
/// the connection it belongs to.
struct DesktopCoreSession {
    QString id;
    std::shared_ptr<CoreProcessLease> lease;
    int generation = 0;

    [[nodiscard]] std::int64_t pid() const { return lease->pid(); }
    [[nodiscard]] CoreProcessOwner owner() const { return lease->owner(); }
};

/// @brief A failure of the lifecycle, with where it happened and what it
/// concerned.
class DesktopCoreFailure : public std::exception {
public:
    DesktopCoreFailure(QString code, DesktopCorePhase phase, std::int64_t revision);

    /// Session id, owner and pid from the session, else from the lease;
    /// the generation from the session.
    DesktopCoreFailure &withSession(const DesktopCoreSession &session);
    DesktopCoreFailure &withLease(const CoreProcessLease &lease);
    DesktopCoreFailure &withCause(std::exception_ptr cause);

    QString code;
    DesktopCorePhase phase;
    std::int64_t revision;
    std::optional<QString> session;
    std::optional<CoreProcessOwner> owner;
    std::optional<std::int64_t> pid;
    std::optional<int> generation;
    std::exception_ptr cause;
    /// How a lost core's process ended, once its exit was seen.
    std::optional<QString> end;
    /// C++ exceptions carry no stack trace; kept for the record's shape.
    std::optional<QString> stackTrace;

    /// "DesktopCoreFailure(<code>, DesktopCorePhase.<phase>, revision: <r>,
    /// session: <id>, owner: CoreProcessOwner.<o>, pid: <p>, generation: <g>,
    /// cause: <cause>)", absent values as "null".
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char *what() const noexcept override;

private:
    mutable std::string what_;
};

struct DesktopCoreIdle { };
struct DesktopCoreStarting { };
struct DesktopCoreRunning {
    DesktopCoreSession session;
};
struct DesktopCoreStopping { };
struct DesktopCoreFailed {
    std::optional<DesktopCoreFailure> failure;
};
struct DesktopCoreClosed { };
using DesktopCoreState = std::variant<DesktopCoreIdle, DesktopCoreStarting, DesktopCoreRunning, DesktopCoreStopping,
    DesktopCoreFailed, DesktopCoreClosed>;

[[nodiscard]] DesktopCorePhase phaseOf(const DesktopCoreState &state);

enum class CoreLifecycleOutcome { applied, coalesced, superseded };
template <> struct EnumInfo<CoreLifecycleOutcome> {
    using E = CoreLifecycleOutcome;
    static constexpr std::string_view typeName = "CoreLifecycleOutcome";
    static constexpr std::array table{
        TOVRIN_MEMBER(applied),
        TOVRIN_MEMBER(coalesced),
        TOVRIN_MEMBER(superseded),
    };
};
static_assert(enumTableInOrder<CoreLifecycleOutcome>());

struct CoreLifecycleResult {
    CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
    bool operator==(const CoreLifecycleResult &) const = default;
};

/// @brief Brings the core process, the socket and the connection between
/// them to the latest intent, one pass at a time.
///
/// Callers state intents (start, restart, close) and get the outcome; any
/// burst of them becomes one orderly sequence of process starts and stops.
/// A core counts as running once its process started and connected within
/// the connect limit. A core lost while running is reported on `failures`
/// and by the state; it is never restarted by itself. Main thread only.
class DesktopCoreLifecycle {
public:
    using TransportFactory = std::function<std::shared_ptr<DesktopCoreTransport>()>;
    using SessionIdFactory = std::function<QString()>;

    DesktopCoreLifecycle(std::shared_ptr<DesktopCoreLauncherResolver> resolver, TransportFactory transportFactory,
        SessionIdFactory sessionIds = &createCoreSessionId, DesktopCoreTimeouts timeouts = {});
    ~DesktopCoreLifecycle();
    DesktopCoreLifecycle(const DesktopCoreLifecycle &) = delete;
    DesktopCoreLifecycle &operator=(const DesktopCoreLifecycle &) = delete;

    /// Run the core. Fails with a DesktopCoreFailure.
    QCoro::Task<CoreLifecycleResult> start();
    /// Run a fresh core.
    QCoro::Task<CoreLifecycleResult> restart();
    /// Stop for good; every call awaits the first close.
    QCoro::Task<CoreLifecycleResult> close();

    [[nodiscard]] const DesktopCoreState &state() const { return state_; }
    EventStream<DesktopCoreState> &states() { return states_; }
    /// Cores lost while running.
    EventStream<DesktopCoreFailure> &failures() { return failures_; }
    DesktopCoreTransportBinding &binding() { return *binding_; }

private:
    enum class Target { running, restarted, stopped, closed };
    enum class Achievement { runningFresh, runningExisting, idle, closed };
    struct Intent {
        std::int64_t revision = 0;
        Target target = Target::stopped;
    };
    struct PendingCommand {
        Intent intent;
        Completer<CoreLifecycleResult> promise;
    };
    struct SessionDisconnect {
        QString sessionId;
        int generation = 0;
        Completer<Done> seen;
    };

    Completer<CoreLifecycleResult> submit(Target target);
    QCoro::Task<void> runWorker();
    QCoro::Task<Achievement> pass(Intent intent);
    QCoro::Task<Achievement> startSession(std::int64_t revision);
    QCoro::Task<bool> makeTransportReady();
    QCoro::Task<void> stopSession(DesktopCoreSession session, std::int64_t revision, bool forced);
    QCoro::Task<void> releaseLease(std::shared_ptr<CoreProcessLease> lease, std::int64_t revision);
    QCoro::Task<void> stopUnconfirmedLease(bool lenient);
    QCoro::Task<void> cleanUpLostCore(DesktopCoreSession session, DesktopCoreFailure failure);
    void onBindingEvent(const DesktopTransportEvent &event);
    void loseCore(const QString &code, std::exception_ptr cause);
    void completeUpTo(std::int64_t revision);
    void failUpTo(std::int64_t revision, const DesktopCoreFailure &failure);
    void publish(DesktopCoreState state);
    [[nodiscard]] bool wanted() const;
    [[nodiscard]] static bool satisfies(Target target, Achievement reached);

    std::shared_ptr<DesktopCoreLauncherResolver> resolver_;
    TransportFactory transportFactory_;
    SessionIdFactory sessionIds_;
    DesktopCoreTimeouts timeouts_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    EventStream<DesktopTransportEvent>::Subscription bindingEvents_;
    EventStream<DesktopCoreState> states_;
    EventStream<DesktopCoreFailure> failures_;
    DesktopCoreState state_ = DesktopCoreIdle{};
    std::optional<DesktopCoreSession> session_;
    std::optional<SessionDisconnect> disconnect_;
    std::deque<PendingCommand> pending_;
    std::int64_t revision_ = 0;
    Intent latest_;
    Completer<Done> intentChanged_;
    bool workerRunning_ = false;
    std::optional<Completer<Done>> cleanup_;
    std::shared_ptr<CoreProcessLease> unconfirmedLease_;
    bool closing_ = false;
    std::optional<Completer<CoreLifecycleResult>> closeCommand_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
