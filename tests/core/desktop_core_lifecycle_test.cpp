/*
 * Exercises the core lifecycle against fakes, with no real process or socket. Each command goes
 * through submit, which files its outcome or failure in a probe, and finish waits until the given
 * probes are done. The fake launcher connects the newest transport made by the factory, so a
 * transport has to exist before a launch. A lease remembers the transport it was launched on, so
 * stopping it can drop that connection. The tests then compare probes, published states and
 * failures, and the number of stops and launches.
 */
#include "core/desktop_core_lifecycle.h"

#include "base/common_print.h"

#include "bridge_test_support.h"
#include "core/state_error.h"
#include "fake_core_link.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace std::chrono_literals;
using test::FakeTransport;
using test::settle;

namespace {

// How a fake process answers a stop: exits confirms it, refuses denies it at once, hangs denies it
// after the whole limit, and throws raises an error from the stop task.
enum class StopMode { exits, refuses, hangs, throws };

/// A process that exists only in the test. Its stop disconnects the core
/// from the transport it connected to, as a real exit closes the socket.
class FakeLease : public CoreProcessLease {
public:
    FakeLease(QString session, std::int64_t pid, StopMode mode)
        : session_(std::move(session))
        , pid_(pid)
        , mode(mode)
    {
    }
    [[nodiscard]] QString sessionId() const override { return session_; }
    [[nodiscard]] CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    [[nodiscard]] std::int64_t pid() const override { return pid_; }
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds limit) override
    {
        // Counted before the mode is looked at, so a stop that is refused, hangs or throws counts
        // as well.
        ++stops;
        // Tests change the mode between two stops of the same lease; each call goes by the value
        // it reads here.
        const StopMode now = mode;
        if (now == StopMode::throws) {
            throw std::runtime_error("kill failed");
        }
        if (now == StopMode::hangs) {
            // Uses up exactly the limit the caller gave and then still reports no exit.
            co_await QCoro::sleepFor(limit);
            co_return CoreProcessStopResult{true, false};
        }
        if (now == StopMode::refuses) {
            co_return CoreProcessStopResult{true, false};
        }
        // The state check skips a transport that never connected or that the test has already
        // disconnected, so no second disconnect is raised.
        if (connectedTo && disconnectOnExit && connectedTo->state() == DesktopTransportState::connected) {
            connectedTo->disconnect();
        }
        co_return CoreProcessStopResult{true, true};
    }

    QString session_;
    std::int64_t pid_;
    StopMode mode;
    int stops = 0;
    bool disconnectOnExit = true;
    // Set by the launcher after construction. It stays null for a lease built directly, which is
    // why stop tests it first.
    std::shared_ptr<FakeTransport> connectedTo;
};

/// Hands out fresh fake transports and remembers them.
struct Transports {
    // Index 0 is the first transport made and back() is the current one; the growing size shows
    // whether a transport was replaced.
    std::vector<std::shared_ptr<FakeTransport>> made;
    // The returned function keeps a pointer to this object, which therefore has to stay in place
    // and outlive whoever calls the factory.
    DesktopCoreLifecycle::TransportFactory factory()
    {
        return [this] {
            // The size is read before the new entry is added, so the first path is
            // /tmp/fake-1.sock and the second /tmp/fake-2.sock.
            made.push_back(std::make_shared<FakeTransport>(QStringLiteral("/tmp/fake-%1.sock").arg(made.size() + 1)));
            return made.back();
        };
    }
};

// With beforeStartReturns the connection exists before the caller has its lease. With never the
// test connects by hand or lets the wait run out.
enum class ConnectMode { beforeStartReturns, never };

/// Starts fake processes; each "core" connects to the current transport.
class FakeLauncher : public CoreProcessLauncher,
                     public DesktopCoreLauncherResolver,
                     public std::enable_shared_from_this<FakeLauncher> {
public:
    explicit FakeLauncher(Transports &transports)
        : transports_(transports)
    {
    }
    // shared_from_this works only on an object already owned by a shared_ptr, so tests create the
    // launcher with make_shared.
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override { co_return shared_from_this(); }
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString socketPath, QString sessionId) override
    {
        paths.append(socketPath);
        // The stop mode is copied at launch, so changing the launcher later affects only later
        // leases. Pids count up from 1000, and a mismatch makes the lease report the session
        // "other" instead of the requested one.
        auto lease = std::make_shared<FakeLease>(mismatch ? QStringLiteral("other") : sessionId, nextPid++, stopMode);
        lease->disconnectOnExit = disconnectOnExit;
        leases.push_back(lease);
        // Needs at least one transport; back() on an empty vector is undefined.
        auto transport = transports_.made.back();
        lease->connectedTo = transport;
        if (connect == ConnectMode::beforeStartReturns) {
            transport->connect();
        }
        co_return lease;
    }

    ConnectMode connect = ConnectMode::beforeStartReturns;
    StopMode stopMode = StopMode::exits;
    bool disconnectOnExit = true;
    bool mismatch = false;
    std::int64_t nextPid = 1000;
    QStringList paths;
    std::vector<std::shared_ptr<FakeLease>> leases;

private:
    // Held by reference, so the Transports object has to be declared before the launcher and
    // outlive it.
    Transports &transports_;
};

/// A command that runs on its own.
struct CommandProbe {
    // Waiters poll this flag; once it is true, one of the three fields below has been filled.
    bool done = false;
    std::optional<CoreLifecycleResult> result;
    std::optional<DesktopCoreFailure> failure;
    std::exception_ptr other;
};

// Both parameters are taken by value so that the coroutine frame owns them. Callers drop the
// returned task, and the coroutine runs on without it, reporting through the shared probe.
QCoro::Task<void> track(QCoro::Task<CoreLifecycleResult> task, std::shared_ptr<CommandProbe> probe)
{
    try {
        probe->result = co_await std::move(task);
    } catch (const DesktopCoreFailure &failure) {
        probe->failure = failure;
    } catch (...) {
        // Nobody awaits this coroutine, so an unexpected exception is kept here and does not
        // vanish with the task.
        probe->other = std::current_exception();
    }
    // Set last, after the outcome is stored, so a waiter that sees it can read the other fields.
    probe->done = true;
}

// Members are destroyed in reverse order: the subscriptions go first, then the lifecycle, and only
// then the vectors the listeners write to and the transports behind the factory.
class LifecycleTest : public ::testing::Test {
protected:
    Transports transports;
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>(transports);
    std::vector<DesktopCoreState> states;
    std::vector<DesktopCoreFailure> failures;
    std::unique_ptr<DesktopCoreLifecycle> lifecycle;
    EventStream<DesktopCoreState>::Subscription stateSubscription;
    EventStream<DesktopCoreFailure>::Subscription failureSubscription;

    void SetUp() override
    {
        int sessions = 0;
        // The session counter lives inside the mutable lambda, so ids run session-1, session-2 and
        // so on for each test. The timeouts are fractions of a second, which keeps the tests that
        // run into them short.
        lifecycle = std::make_unique<DesktopCoreLifecycle>(
            launcher, transports.factory(),
            [sessions]() mutable { return QStringLiteral("session-%1").arg(++sessions); },
            DesktopCoreTimeouts{50ms, 400ms, 30ms});
        stateSubscription = lifecycle->states().listen([this](const DesktopCoreState &s) { states.push_back(s); });
        failureSubscription
            = lifecycle->failures().listen([this](const DesktopCoreFailure &f) { failures.push_back(f); });
    }
    void TearDown() override
    {
        // A test that closed the lifecycle itself leaves nothing to do here; otherwise the close
        // runs to its end while the launcher and transports still exist.
        if (!std::holds_alternative<DesktopCoreClosed>(lifecycle->state())) {
            auto closing = std::make_shared<CommandProbe>();
            track(lifecycle->close(), closing);
            test::waitUntil([&] { return closing->done; });
        }
        for (auto &transport : transports.made) {
            // Comes before settle, so that whatever this releases can still run while the fixture
            // is alive.
            transport->endWaits();
        }
        settle();
    }

    // The command has begun by the time this is called, because QCoro tasks start eagerly; the
    // probe is returned without waiting for the result.
    std::shared_ptr<CommandProbe> submit(QCoro::Task<CoreLifecycleResult> task)
    {
        auto probe = std::make_shared<CommandProbe>();
        track(std::move(task), probe);
        return probe;
    }
    // Gives false if the wait gives up before every probe is done, so callers assert on it before
    // they read results.
    bool finish(std::initializer_list<std::shared_ptr<CommandProbe>> probes)
    {
        return test::waitUntil(
            [&] { return std::all_of(probes.begin(), probes.end(), [](const auto &p) { return p->done; }); });
    }
    // Gives an empty string when no session is running, so a comparison fails cleanly where a null
    // pointer would have crashed.
    [[nodiscard]] QString runningSession() const
    {
        const auto *running = std::get_if<DesktopCoreRunning>(&lifecycle->state());
        return running ? running->session.id : QString();
    }
};

CoreLifecycleOutcome outcomeOf(const std::shared_ptr<CommandProbe> &probe)
{
    // A failed EXPECT does not leave the function, so a fallback value is still needed below. The
    // test is marked as failed even when it happens to expect that fallback.
    EXPECT_TRUE(probe->result.has_value()) << (probe->failure ? probe->failure->toString().toStdString() : "");
    return probe->result ? probe->result->outcome : CoreLifecycleOutcome::superseded;
}

TEST_F(LifecycleTest, TwoStartsMakeOneProcess)
{
    auto first = submit(lifecycle->start());
    // Submitted before the first has finished. The later command is reported as applied and the
    // earlier one as coalesced, with a single launch for both.
    auto second = submit(lifecycle->start());
    ASSERT_TRUE(finish({first, second}));
    EXPECT_EQ(outcomeOf(first), CoreLifecycleOutcome::coalesced);
    EXPECT_EQ(outcomeOf(second), CoreLifecycleOutcome::applied);
    EXPECT_EQ(launcher->leases.size(), 1u);
    EXPECT_EQ(runningSession(), "session-1");
    EXPECT_EQ(launcher->paths, QStringList{"/tmp/fake-1.sock"});
    // Only the launched process may be announced as the core.
    EXPECT_EQ(transports.made[0]->allowed, QList<std::int64_t>{1000});
}

TEST_F(LifecycleTest, StartWhileRunningKeepsTheSessionAndRestartMakesANewOne)
{
    ASSERT_TRUE(finish({submit(lifecycle->start())}));
    auto again = submit(lifecycle->start());
    ASSERT_TRUE(finish({again}));
    // Applied although nothing was launched: the wanted state already holds, and session-1 stays.
    EXPECT_EQ(outcomeOf(again), CoreLifecycleOutcome::applied);
    EXPECT_EQ(runningSession(), "session-1");
    EXPECT_EQ(launcher->leases.size(), 1u);

    auto restart = submit(lifecycle->restart());
    ASSERT_TRUE(finish({restart}));
    EXPECT_EQ(outcomeOf(restart), CoreLifecycleOutcome::applied);
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    EXPECT_EQ(launcher->leases.size(), 2u);
    EXPECT_EQ(runningSession(), "session-2");
    // The old core's disconnect was seen within a turn: the transport stays.
    EXPECT_EQ(transports.made.size(), 1u);
    std::vector<DesktopCorePhase> phases;
    for (const auto &state : states) {
        phases.push_back(phaseOf(state));
    }
    // The repeated start published no state. Two entries come from the first start and three from
    // the restart.
    EXPECT_EQ(phases,
        (std::vector<DesktopCorePhase>{DesktopCorePhase::starting, DesktopCorePhase::running,
            DesktopCorePhase::stopping, DesktopCorePhase::starting, DesktopCorePhase::running}));
}

TEST_F(LifecycleTest, IntentsDuringAStartPassCoalesceIntoIt)
{
    launcher->connect = ConnectMode::never;
    auto start = submit(lifecycle->start());
    // Waits for the launch, so that the next two commands arrive while the pass is waiting for its
    // connection.
    ASSERT_TRUE(test::waitUntil([&] { return launcher->leases.size() == 1; }));
    auto restart = submit(lifecycle->restart());
    auto startAgain = submit(lifecycle->start());
    settle();
    // Even after the loop has settled, the start stays open until the transport connects.
    EXPECT_FALSE(start->done);
    transports.made.back()->connect();
    ASSERT_TRUE(finish({start, restart, startAgain}));
    EXPECT_EQ(outcomeOf(start), CoreLifecycleOutcome::coalesced);
    // A restart that arrives before the core has connected is met by the launch under way, so no
    // second process is made. Only the newest command reports applied.
    EXPECT_EQ(outcomeOf(restart), CoreLifecycleOutcome::coalesced);
    EXPECT_EQ(outcomeOf(startAgain), CoreLifecycleOutcome::applied);
    EXPECT_EQ(launcher->leases.size(), 1u);
}

TEST_F(LifecycleTest, CloseWhileWaitingForTheCoreSupersedesTheStart)
{
    launcher->connect = ConnectMode::never;
    auto start = submit(lifecycle->start());
    ASSERT_TRUE(test::waitUntil([&] { return launcher->leases.size() == 1; }));
    auto close = submit(lifecycle->close());
    // The second close joins the first: both report applied, yet the lease is stopped once.
    auto closeAgain = submit(lifecycle->close());
    ASSERT_TRUE(finish({start, close, closeAgain}));
    EXPECT_EQ(outcomeOf(start), CoreLifecycleOutcome::superseded);
    EXPECT_EQ(outcomeOf(close), CoreLifecycleOutcome::applied);
    EXPECT_EQ(outcomeOf(closeAgain), CoreLifecycleOutcome::applied);
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(std::holds_alternative<DesktopCoreClosed>(states.back()));

    auto after = submit(lifecycle->start());
    ASSERT_TRUE(finish({after}));
    // After a close, a start ends in a failure and not in an outcome such as superseded.
    ASSERT_TRUE(after->failure.has_value());
    EXPECT_EQ(after->failure->code, "lifecycle_closed");
    EXPECT_EQ(after->failure->phase, DesktopCorePhase::closed);
    auto restartAfter = submit(lifecycle->restart());
    ASSERT_TRUE(finish({restartAfter}));
    EXPECT_EQ(restartAfter->failure->code, "lifecycle_closed");
}

TEST_F(LifecycleTest, ACoreThatNeverConnectsFailsTheStartAndIsStopped)
{
    launcher->connect = ConnectMode::never;
    auto start = submit(lifecycle->start());
    ASSERT_TRUE(finish({start}));
    ASSERT_TRUE(start->failure.has_value());
    EXPECT_EQ(start->failure->code, "start_failed");
    EXPECT_EQ(start->failure->phase, DesktopCorePhase::starting);
    // The code names the step that failed, while the cause keeps the text of the underlying error.
    EXPECT_EQ(errorText(start->failure->cause), "Core transport connection timed out");
    // The launched process is not left behind when its connection never comes.
    EXPECT_EQ(launcher->leases[0]->stops, 1);
    EXPECT_EQ(phaseOf(lifecycle->state()), DesktopCorePhase::failed);
}

TEST_F(LifecycleTest, AnUnconfirmedExitIsRememberedAndStoppedBeforeTheNextStart)
{
    launcher->connect = ConnectMode::never;
    launcher->stopMode = StopMode::refuses;
    auto start = submit(lifecycle->start());
    ASSERT_TRUE(finish({start}));
    ASSERT_TRUE(start->failure.has_value());
    // Two things go wrong here, the connection and then the stop. The unconfirmed exit is the one
    // reported, with the pid of the process that may still be alive.
    EXPECT_EQ(start->failure->code, "process_exit_unconfirmed");
    EXPECT_EQ(start->failure->pid, std::optional<std::int64_t>(1000));

    // The next start tries the remembered process first; it exits now.
    launcher->leases[0]->mode = StopMode::exits;
    // The lease took its own copy of the mode at launch, so the old process and the next one have
    // to be changed separately.
    launcher->stopMode = StopMode::exits;
    launcher->connect = ConnectMode::beforeStartReturns;
    auto next = submit(lifecycle->start());
    ASSERT_TRUE(finish({next}));
    EXPECT_EQ(outcomeOf(next), CoreLifecycleOutcome::applied);
    // One stop when the first start failed and one more before the second launch.
    EXPECT_EQ(launcher->leases[0]->stops, 2);
}

TEST_F(LifecycleTest, ALostCoreIsReportedOnceAndNotRestarted)
{
    ASSERT_TRUE(finish({submit(lifecycle->start())}));
    transports.made.back()->connect(); // generation 2 takes over: a disconnect of 1 is not ours any more
    settle();
    // This ends generation 2 while the session still belongs to generation 1, so it must not count
    // as a lost core.
    transports.made.back()->disconnect();
    settle();
    ASSERT_EQ(failures.size(), 0u) << "a disconnect of another generation counted";

    ASSERT_TRUE(finish({submit(lifecycle->restart())}));
    // Read from the running state, because the extra connection above has already moved the count
    // on.
    const int generation = std::get<DesktopCoreRunning>(lifecycle->state()).session.generation;
    transports.made.back()->disconnect();
    ASSERT_TRUE(test::waitUntil([&] { return failures.size() == 1; }));
    EXPECT_EQ(failures[0].code, "unexpected_disconnect");
    EXPECT_EQ(failures[0].generation, std::optional<int>(generation));
    EXPECT_EQ(phaseOf(lifecycle->state()), DesktopCorePhase::failed);
    settle();
    // Settling again shows that the loss is reported once, and the two leases are those of the
    // start and the restart.
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(launcher->leases.size(), 2u);
    // The process behind the lost connection is still stopped, even though its transport is
    // already gone.
    EXPECT_EQ(launcher->leases.back()->stops, 1);

    ASSERT_TRUE(finish({submit(lifecycle->start())}));
    // A transport that fails gets a different code from one that merely disconnects, and its
    // message is kept as the cause.
    transports.made.back()->fail("socket gone");
    ASSERT_TRUE(test::waitUntil([&] { return failures.size() == 2; }));
    EXPECT_EQ(failures[1].code, "transport_failed");
    EXPECT_EQ(errorText(failures[1].cause), "socket gone");
}

TEST_F(LifecycleTest, StaleTransportsAreReplacedBeforeTheLaunch)
{
    // The first transport exists as soon as the lifecycle is constructed, so it can fail before
    // any start.
    transports.made[0]->fail("left failed");
    settle();
    ASSERT_TRUE(finish({submit(lifecycle->start())}));
    EXPECT_EQ(transports.made.size(), 2u);
    // The launcher never saw the first path: the failed transport was replaced before the process
    // was started.
    EXPECT_EQ(launcher->paths, QStringList{"/tmp/fake-2.sock"});
    ASSERT_TRUE(finish({submit(lifecycle->close())}));

    // A second lifecycle with its own transports, since this case needs a connection made before
    // its first start.
    Transports fresh;
    auto freshLauncher = std::make_shared<FakeLauncher>(fresh);
    DesktopCoreLifecycle other(
        freshLauncher, fresh.factory(), &createCoreSessionId, DesktopCoreTimeouts{50ms, 50ms, 30ms});
    fresh.made[0]->connect(); // a connection no session owns
    settle();
    ASSERT_TRUE(finish({submit(other.start())}));
    EXPECT_EQ(fresh.made.size(), 2u);
    EXPECT_EQ(freshLauncher->paths, QStringList{"/tmp/fake-2.sock"});
    // TearDown knows only the fixture's lifecycle, so this one is closed and its transports
    // released by hand.
    ASSERT_TRUE(finish({submit(other.close())}));
    for (auto &transport : fresh.made) {
        transport->endWaits();
    }
}

TEST_F(LifecycleTest, AStopWithoutADisconnectReplacesTheTransportUnlessClosing)
{
    // Has to be set before the launch, because the lease copies it.
    launcher->disconnectOnExit = false;
    ASSERT_TRUE(finish({submit(lifecycle->start())}));
    ASSERT_TRUE(finish({submit(lifecycle->restart())}));
    // The stop was confirmed but the old connection stayed up, so the new process gets a new
    // transport and path.
    EXPECT_EQ(transports.made.size(), 2u);
    EXPECT_EQ(launcher->paths, QStringList({"/tmp/fake-1.sock", "/tmp/fake-2.sock"}));
    ASSERT_TRUE(finish({submit(lifecycle->close())}));
    // Nothing will be launched after a close, so no third transport is made.
    EXPECT_EQ(transports.made.size(), 2u);
}

TEST_F(LifecycleTest, ACloseCompletesWhenTheProcessNeverExits)
{
    ASSERT_TRUE(finish({submit(lifecycle->start())}));
    // The stop now lasts for its whole limit and then denies the exit; the close still has to
    // reach the closed state.
    launcher->leases[0]->mode = StopMode::hangs;
    auto close = submit(lifecycle->close());
    ASSERT_TRUE(finish({close}));
    EXPECT_EQ(outcomeOf(close), CoreLifecycleOutcome::applied);
    EXPECT_TRUE(std::holds_alternative<DesktopCoreClosed>(lifecycle->state()));
}

TEST_F(LifecycleTest, ASessionMismatchFails)
{
    launcher->mismatch = true;
    auto start = submit(lifecycle->start());
    ASSERT_TRUE(finish({start}));
    ASSERT_TRUE(start->failure.has_value());
    EXPECT_EQ(start->failure->code, "session_mismatch");
    // The failure carries the id the lease reported, not the one that was asked for.
    EXPECT_EQ(start->failure->session, QString("other"));
    EXPECT_EQ(launcher->leases[0]->stops, 1);
}

TEST(DesktopCoreFailureTest, TextForm)
{
    // Fields that were never filled in are printed as null.
    DesktopCoreFailure bare(QStringLiteral("lifecycle_closed"), DesktopCorePhase::closed, 3);
    EXPECT_EQ(bare.toString(),
        "DesktopCoreFailure(lifecycle_closed, DesktopCorePhase.closed, revision: 3, session: null, "
        "owner: null, pid: null, generation: null, cause: null)");
    FakeLease lease(QStringLiteral("abc"), 42, StopMode::exits);
    DesktopCoreFailure full(QStringLiteral("stop_failed"), DesktopCorePhase::stopping, 7);
    // The deleter does nothing because the lease lives on the stack. The lease is declared first
    // and so outlives the failure that points to it.
    full.withSession(
            DesktopCoreSession{QStringLiteral("abc"), std::shared_ptr<CoreProcessLease>(&lease, [](auto *) {}), 2})
        .withCause(std::make_exception_ptr(std::runtime_error("kill failed")));
    EXPECT_EQ(full.toString(),
        "DesktopCoreFailure(stop_failed, DesktopCorePhase.stopping, revision: 7, session: abc, "
        "owner: CoreProcessOwner.direct, pid: 42, generation: 2, cause: kill failed)");
}

TEST(CoreSessionIdTest, ThirtyTwoLowercaseHexDigitsAndFresh)
{
    const QString a = createCoreSessionId();
    const QString b = createCoreSessionId();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(b).hasMatch()) << b.toStdString();
    // A generator that returned a constant would pass both patterns; this comparison catches it.
    EXPECT_NE(a, b);
}

} // namespace
