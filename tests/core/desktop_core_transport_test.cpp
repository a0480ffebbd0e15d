/*
 * Tests the IPC transport and the binding that swaps transports, first with a server driven by
 * hand and then with the native library on real socket files. A fake binder hands out the server,
 * and events the test emits go to the handler the transport installed on it. State is checked
 * directly after an event, but stream deliveries may come later, so tests let the loop settle
 * before they compare recorded lists. The last group puts ordinary files at socket paths to see
 * when another path is drawn.
 */
#include "core/desktop_core_transport.h"

#include "bridge_test_support.h"
#include "core/native_bridge.h"
#include "core/state_error.h"
#include "fake_core_link.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

using namespace tovrin;
using namespace std::chrono_literals;
using test::settle;

namespace {

/// A server the test drives by hand.
class FakeIpcServer : public IpcServer {
public:
    // Empty until someone installs a handler; emitEvent drops events until then.
    EventHandler handler;
    QList<QByteArray> sent;
    QList<std::int64_t> allowed;
    int closes = 0;
    bool failClose = false;

    void setEventHandler(EventHandler h) override { handler = std::move(h); }
    void send(const QByteArray &frame) override { sent.append(frame); }
    void allowPeer(std::int64_t pid) override { allowed.append(pid); }
    QCoro::Task<void> close() override
    {
        // Counted before the failure is raised, so a close that breaks is counted too.
        ++closes;
        if (failClose) {
            throw std::runtime_error("close broke");
        }
        // Makes the function a coroutine, so the exception above is kept in the task and surfaces
        // when it is awaited, not at the call.
        co_return;
    }
    void emitEvent(IpcEvent event)
    {
        if (handler) {
            handler(event);
        }
    }
};

/// Hands out fake servers; a bind can be held open until the test lets it go.
struct FakeBinder {
    // One server for every bind of this binder, which lets the test inspect or prepare it before
    // the bind happens.
    std::shared_ptr<FakeIpcServer> server = std::make_shared<FakeIpcServer>();
    // While empty, a bind finishes without waiting. Once set, binds wait until the test completes
    // it.
    std::optional<Completer<Done>> gate;
    std::optional<std::string> failure;
    int binds = 0;

    IpcServerBinder binder()
    {
        // The captured pointer is read again after the wait, and it lives in the closure, not in
        // the coroutine frame. The closure and this binder both have to outlive a bind that is
        // held open.
        return [this](QString) -> QCoro::Task<std::shared_ptr<IpcServer>> {
            ++binds;
            if (gate) {
                const Completer<Done> held = *gate;
                co_await held.wait();
            }
            // Looked at after the gate, so a failure set while a bind is held still takes effect.
            if (failure) {
                throw std::runtime_error(*failure);
            }
            // A copy: the task library moves from a named value handed to co_return.
            co_return std::shared_ptr<IpcServer>(server);
        };
    }
};

/// Everything a stream delivered.
template <typename T> struct Recorder {
    // Declared before the subscription, so the list exists before the first delivery and is
    // destroyed after the listener is gone.
    QList<T> items;
    typename EventStream<T>::Subscription subscription;
    // The listener keeps a pointer to this recorder, so a recorder must not be copied or moved.
    explicit Recorder(EventStream<T> &stream)
        : subscription(stream.listen([this](const T &item) { items.append(item); }))
    {
    }
};

// The peer number shows up in the log lines but not in the transport event, which carries a
// generation.
IpcEvent connectedEvent(std::optional<std::uint32_t> peer = 42)
{
    return IpcEvent{IpcEventKind::connected, peer, {}, std::nullopt};
}
IpcEvent disconnectedEvent(std::optional<QString> reason = std::nullopt)
{
    return IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, reason};
}
IpcEvent messageEvent(QByteArray data)
{
    return IpcEvent{IpcEventKind::message, std::nullopt, std::move(data), std::nullopt};
}

// Turns an event into short text, so a whole sequence can be compared as one list of strings.
QString eventName(const DesktopTransportEvent &event)
{
    return std::visit(
        [](const auto &e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, TransportReady>) {
                return "ready";
            } else if constexpr (std::is_same_v<E, TransportConnected>) {
                return QStringLiteral("connected %1").arg(e.generation);
            } else if constexpr (std::is_same_v<E, TransportDisconnected>) {
                // The error is added after a space if there is one: "disconnected 2 IPC error:
                // peer reset" with a reason, "disconnected 1" without.
                return QStringLiteral("disconnected %1%2").arg(e.generation).arg(e.error ? " " + *e.error : "");
            } else {
                return "failed " + e.message;
            }
        },
        event);
}

QStringList names(const QList<DesktopTransportEvent> &events)
{
    QStringList out;
    for (const auto &event : events) {
        out.append(eventName(event));
    }
    return out;
}

class IpcCoreTransportTest : public ::testing::Test {
protected:
    // The transport's bind function points into this binder, so it comes first. The recorders come
    // last and are gone before the transport whose streams they listen to.
    FakeBinder binder;
    test::LogCapture log;
    IpcCoreTransport transport{"/tmp/unused.sock", binder.binder()};
    Recorder<DesktopTransportEvent> events{transport.events()};
    Recorder<QByteArray> frames{transport.frames()};
};

TEST_F(IpcCoreTransportTest, OpensConnectsAndCountsGenerations)
{
    EXPECT_EQ(transport.state(), DesktopTransportState::idle);
    test::runTask(transport.open());
    EXPECT_EQ(transport.state(), DesktopTransportState::ready);
    // No connection exists yet, so this leaves neither an event nor a log line.
    binder.server->emitEvent(disconnectedEvent());
    // A frame, unlike a disconnect, is passed on even before the connected event.
    binder.server->emitEvent(messageEvent("early"));
    binder.server->emitEvent(connectedEvent());
    EXPECT_EQ(transport.state(), DesktopTransportState::connected);
    // A second connection without a disconnect in between takes over and gets generation 2.
    binder.server->emitEvent(connectedEvent(43));
    binder.server->emitEvent(disconnectedEvent("peer reset"));
    // Losing the peer leaves the server listening, so the state goes back to ready and not to
    // failed.
    EXPECT_EQ(transport.state(), DesktopTransportState::ready);
    settle();
    EXPECT_EQ(names(events.items),
        QStringList({"ready", "connected 1", "connected 2", "disconnected 2 IPC error: peer reset"}));
    EXPECT_EQ(frames.items, QList<QByteArray>{"early"});
    // The log gives the bare reason, while the event puts "IPC error: " in front of it.
    EXPECT_EQ(log.lines(),
        QStringList({"[APP] IPC Ready", "[APP] IPC Connected: 42", "[APP] IPC Connected: 43",
            "[APP] IPC Disconnected: peer reset"}));
}

TEST_F(IpcCoreTransportTest, OpenIsOneOperationAndAFailureSticks)
{
    binder.failure = "address in use";
    auto first = transport.open();
    // Joins the open that is already under way: both tasks fail with the same error after one
    // bind.
    auto second = transport.open();
    EXPECT_THROW(test::runTask(std::move(first)), std::runtime_error);
    EXPECT_THROW(test::runTask(std::move(second)), std::runtime_error);
    EXPECT_EQ(binder.binds, 1);
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
    try {
        // A later open repeats the stored error without binding again, as the unchanged count
        // below shows.
        test::runTask(transport.open());
        FAIL();
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "address in use");
    }
    EXPECT_EQ(binder.binds, 1);
    settle();
    EXPECT_EQ(names(events.items), QStringList{"failed address in use"});
    EXPECT_TRUE(log.contains("IPC error: address in use"));
}

TEST_F(IpcCoreTransportTest, CloseDuringTheBindClosesTheFreshServer)
{
    // Holds the bind open so that the close falls in the middle of it.
    binder.gate.emplace();
    auto opening = transport.open();
    settle();
    EXPECT_EQ(transport.state(), DesktopTransportState::starting);
    // Returns while the bind is still held, so a close does not wait for the bind to finish.
    test::runTask(transport.close());
    // The server arrives only now, when the transport is already closed. It has to be closed in
    // turn, or it would go on listening with no owner.
    binder.gate->complete(Done{});
    try {
        test::runTask(std::move(opening));
        FAIL();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "IPC transport is closed");
    }
    EXPECT_EQ(transport.state(), DesktopTransportState::closed);
    EXPECT_EQ(binder.server->closes, 1);
}

TEST_F(IpcCoreTransportTest, StateErrors)
{
    try {
        transport.send("x");
        FAIL();
    } catch (const StateError &error) {
        // The message tells a transport that was never opened from one that was closed.
        EXPECT_STREQ(error.what(), "IPC transport is not open");
    }
    test::runTask(transport.close());
    try {
        transport.send("x");
        FAIL();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "IPC transport is closed");
    }
    EXPECT_THROW(test::runTask(transport.open()), StateError);
    // Waiting on a closed transport gives a state error and not a timeout, since no connection can
    // come any more.
    EXPECT_THROW(test::runTask(transport.waitUntilConnected(10ms)), StateError);
}

TEST_F(IpcCoreTransportTest, CloseIsOneOperationAndEmitsNoDisconnect)
{
    test::runTask(transport.open());
    binder.server->emitEvent(connectedEvent());
    auto first = transport.close();
    // Started before the first close is awaited; both finish, and the server is closed once.
    auto second = transport.close();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(binder.server->closes, 1);
    // After the close, server events are dropped, so a peer that was connected gets no
    // disconnected event.
    binder.server->emitEvent(disconnectedEvent());
    settle();
    EXPECT_EQ(names(events.items), QStringList({"ready", "connected 1"}));
    EXPECT_EQ(transport.state(), DesktopTransportState::closed);
}

TEST_F(IpcCoreTransportTest, LibraryFailuresFailTheTransportOnce)
{
    test::runTask(transport.open());
    binder.server->emitEvent(connectedEvent());
    binder.server->emitEvent(IpcEvent{IpcEventKind::failed, std::nullopt, {}, QString("accept failed")});
    // Only the first failure is published. This one changes nothing, and the frame after it is
    // dropped.
    binder.server->emitEvent(IpcEvent{IpcEventKind::failed, std::nullopt, {}, QString("again")});
    binder.server->emitEvent(messageEvent("ignored"));
    settle();
    EXPECT_EQ(names(events.items), QStringList({"ready", "connected 1", "failed IPC error: accept failed"}));
    EXPECT_TRUE(frames.items.isEmpty());
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
    EXPECT_THROW(test::runTask(transport.waitUntilConnected(10ms)), StateError);
}

TEST_F(IpcCoreTransportTest, AServerThatStopsOnItsOwnFailsTheTransport)
{
    test::runTask(transport.open());
    binder.server->emitEvent(connectedEvent());
    // The stop was not asked for, so it counts as a failure. The event text is fixed and leaves
    // out the reason given here.
    binder.server->emitEvent(IpcEvent{IpcEventKind::stopped, std::nullopt, {}, QString("accept failed: EINVAL")});
    settle();
    EXPECT_EQ(names(events.items), QStringList({"ready", "connected 1", "failed IPC server stopped unexpectedly"}));
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
}

TEST_F(IpcCoreTransportTest, ACloseEndsAWaitForTheConnection)
{
    test::runTask(transport.open());
    // The task is dropped on purpose, since the close runs on without it. With a limit of 5 s on
    // the wait, the error after about 10 ms has to come from the close.
    QTimer::singleShot(10ms, [&] { (void)transport.close(); });
    try {
        (void)test::runTask(transport.waitUntilConnected(5s));
        ADD_FAILURE() << "the wait outlived the transport";
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "IPC transport is closed");
    }
}

TEST_F(IpcCoreTransportTest, WaitUntilConnected)
{
    test::runTask(transport.open());
    // Running out of time does not harm the transport: the same one accepts a connection in the
    // next step.
    EXPECT_THROW(test::runTask(transport.waitUntilConnected(20ms)), TimeoutError);
    QTimer::singleShot(10ms, [&] { binder.server->emitEvent(connectedEvent()); });
    EXPECT_EQ(test::runTask(transport.waitUntilConnected(5s)).generation, 1);
    // Already connected: at once.
    EXPECT_EQ(test::runTask(transport.waitUntilConnected(0ms)).generation, 1);
}

TEST_F(IpcCoreTransportTest, AllowedPeersReachTheServerBeforeAndAfterTheBind)
{
    // There is no server yet, so the transport keeps the pid and hands it over once the bind has
    // produced one. A later pid is passed on as well, after the earlier one.
    transport.allowPeer(7);
    test::runTask(transport.open());
    transport.allowPeer(8);
    EXPECT_EQ(binder.server->allowed, (QList<std::int64_t>{7, 8}));
}

class BindingTest : public ::testing::Test {
protected:
    FakeBinder firstBinder;
    FakeBinder secondBinder;
    std::shared_ptr<IpcCoreTransport> first = std::make_shared<IpcCoreTransport>("/tmp/a.sock", firstBinder.binder());
    std::shared_ptr<IpcCoreTransport> second = std::make_shared<IpcCoreTransport>("/tmp/b.sock", secondBinder.binder());
    DesktopCoreTransportBinding binding{first};
    // Listens to the binding and not to either transport, so one list covers the time before and
    // after a replacement.
    Recorder<DesktopTransportEvent> events{binding.events()};
    Recorder<QByteArray> frames{binding.frames()};
};

TEST_F(BindingTest, ReplacingAConnectedTransportReportsItAndLaterFramesReachTheSameStream)
{
    test::runTask(binding.open());
    firstBinder.server->emitEvent(connectedEvent());
    firstBinder.server->emitEvent(messageEvent("one"));
    settle();
    // Closes the old server and, because a peer was connected, publishes a failure so that
    // listeners learn their connection is gone.
    test::runTask(binding.replace(second));
    EXPECT_EQ(firstBinder.server->closes, 1);
    // A replacement does not open the new transport; the caller has to do it.
    test::runTask(binding.open());
    secondBinder.server->emitEvent(connectedEvent());
    secondBinder.server->emitEvent(messageEvent("two"));
    binding.send("out");
    settle();
    // Each transport counts its own generations, so the second one starts at 1 again and a
    // generation is not unique across a replacement.
    EXPECT_EQ(names(events.items),
        QStringList({"ready", "connected 1", "failed Connected IPC transport was replaced", "ready", "connected 1"}));
    EXPECT_EQ(frames.items, (QList<QByteArray>{"one", "two"}));
    EXPECT_EQ(secondBinder.server->sent, QList<QByteArray>{"out"});
    EXPECT_TRUE(firstBinder.server->sent.isEmpty());
}

TEST_F(BindingTest, ReplacingAReadyTransportEmitsNothing)
{
    test::runTask(binding.open());
    settle();
    test::runTask(binding.replace(second));
    settle();
    // No peer was connected, so nobody loses anything and the swap stays silent.
    EXPECT_EQ(names(events.items), QStringList{"ready"});
    // Goes to the new transport, which keeps it until its own bind.
    binding.allowPeer(9);
    test::runTask(binding.open());
    EXPECT_EQ(secondBinder.server->allowed, QList<std::int64_t>{9});
}

TEST_F(BindingTest, ACloseFailureStillBindsTheNewTransportThenSurfaces)
{
    test::runTask(binding.open());
    firstBinder.server->failClose = true;
    // An exception here does not mean the old transport is still in use: the new one is already
    // bound when the error surfaces.
    EXPECT_THROW(test::runTask(binding.replace(second)), std::runtime_error);
    EXPECT_EQ(binding.transport(), second);
}

TEST_F(BindingTest, ClosedForGood)
{
    auto a = binding.close();
    auto b = binding.close();
    test::runTask(std::move(a));
    test::runTask(std::move(b));
    // Closing the binding closes the transport it holds as well.
    EXPECT_EQ(first->state(), DesktopTransportState::closed);
    try {
        test::runTask(binding.replace(second));
        FAIL();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "IPC transport binding is closed");
    }
}

TEST(IpcCoreTransportLibraryTest, CarriesFramesOverTheRealLibrary)
{
    // The bridge is one instance for the whole test process, so another test may have initialised
    // it already.
    if (!NativeBridge::instance().isInitialised()) {
        test::runTask(NativeBridge::instance().init());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("core.sock");
    IpcCoreTransport transport(path, NativeBridge::instance().binder());
    Recorder<DesktopTransportEvent> events(transport.events());
    Recorder<QByteArray> frames(transport.frames());
    // The peer is a thread of this same process, so its pid is our own.
    transport.allowPeer(::getpid());
    test::runTask(transport.open());

    // Written by the peer thread and polled here, hence atomic. The answer is a plain value and is
    // read only after the join.
    std::atomic<bool> done{false};
    std::optional<std::string> answer;
    // The client blocks, so it gets its own thread and leaves this one free to run the event loop
    // the transport depends on.
    std::thread peer([&] {
        test::BlockingPeer client;
        if (client.connectTo(path)) {
            client.sendFrame(R"({"id":"1"})");
            answer = client.readFrame();
        }
        // Set even when the connection fails, so the wait for it still ends.
        done = true;
    });
    const TransportConnected connected = test::runTask(transport.waitUntilConnected(5s));
    EXPECT_EQ(connected.generation, 1);
    ASSERT_TRUE(test::waitUntil([&] { return frames.items.size() == 1; }));
    EXPECT_EQ(frames.items.front(), R"({"id":"1"})");
    transport.send("reply");
    // Waits with the event loop running before the join, because join would block the loop.
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    peer.join();
    EXPECT_EQ(answer, std::optional<std::string>("reply"));
    // The client lives until the thread function returns, which is after done is set, so the
    // disconnect is waited for separately.
    ASSERT_TRUE(test::waitUntil([&] { return events.items.size() == 3; }));
    EXPECT_EQ(names(events.items), QStringList({"ready", "connected 1", "disconnected 1"}));
    test::runTask(transport.close());
}

class SquattedSocketPathTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    int draws = 0;
    test::LogCapture log;

    void SetUp() override
    {
        if (!NativeBridge::instance().isInitialised()) {
            test::runTask(NativeBridge::instance().init());
        }
    }

    [[nodiscard]] QString pathNumber(int n) const { return dir.filePath(QStringLiteral("s%1.sock").arg(n)); }
    // Draws start at 1 because s0 is the path the tests begin with: the first redraw gives s1, the
    // next s2.
    SocketPathDraw redraw()
    {
        return [this] { return pathNumber(++draws); };
    }
    // Puts an ordinary file at the path, something that exists there but is not a socket.
    void squat(int n) const
    {
        QFile file(pathNumber(n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a socket");
    }
    // The path tried next is always one higher, matching the order in which redraw hands them out.
    [[nodiscard]] QString takenLine(int n) const
    {
        return QStringLiteral("Socket path %1 is taken by something that is not our socket; trying %2")
            .arg(pathNumber(n), pathNumber(n + 1));
    }
};

TEST_F(SquattedSocketPathTest, ATakenPathIsGivenUpForAnotherAndEachIsLogged)
{
    squat(0);
    squat(1);
    // Paths s0 and s1 are taken, so the open has to draw twice and ends on s2.
    IpcCoreTransport transport(pathNumber(0), NativeBridge::instance().binder(), redraw());
    test::runTask(transport.open());
    // The path can differ from the one given to the constructor, so read it after the open before
    // telling a peer where to connect.
    EXPECT_EQ(transport.unixSocketPath(), pathNumber(2));
    EXPECT_TRUE(QFileInfo(pathNumber(2)).exists());
    EXPECT_TRUE(log.contains(takenLine(0)));
    EXPECT_TRUE(log.contains(takenLine(1)));
    QFile kept(pathNumber(0));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file that was in the way is left with its content untouched.
    EXPECT_EQ(kept.readAll(), "not a socket");
    test::runTask(transport.close());
}

TEST_F(SquattedSocketPathTest, AfterSixteenTakenPathsTheOpenFailsClearly)
{
    // With a limit of 16 this fills s0 to s16, one more than can be tried, so an attempt too many
    // would not find a free path.
    for (int n = 0; n <= IpcCoreTransport::kSocketPathTries; ++n) {
        squat(n);
    }
    IpcCoreTransport transport(pathNumber(0), NativeBridge::instance().binder(), redraw());
    try {
        test::runTask(transport.open());
        FAIL() << "bound over a taken path";
    } catch (const std::exception &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
            "No free socket path after 16 tries: each was taken by something that is not a socket of this user, "
            "the last "
                + pathNumber(15));
    }
    // Sixteen tries are the given path plus 15 draws, so the last path tried is s15.
    EXPECT_EQ(draws, 15);
    // The last line that announces another try is the one going from s14 to s15; after s15 the
    // open gives up.
    EXPECT_TRUE(log.contains(takenLine(14)));
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
}

TEST_F(SquattedSocketPathTest, OtherFailuresAndAFixedPathAreNotRetried)
{
    FakeBinder refusing;
    refusing.failure = "address in use";
    // A redraw function is available here, but it is used only for a taken path and not for other
    // bind errors.
    IpcCoreTransport free(pathNumber(0), refusing.binder(), redraw());
    EXPECT_THROW(test::runTask(free.open()), std::runtime_error);
    squat(1);
    // Built without a redraw function, so the taken path is final and the open fails at once.
    IpcCoreTransport fixed(pathNumber(1), NativeBridge::instance().binder());
    EXPECT_THROW(test::runTask(fixed.open()), std::runtime_error);
    // Neither transport drew a path, although the first one could have.
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(refusing.binds, 1);
}

} // namespace
