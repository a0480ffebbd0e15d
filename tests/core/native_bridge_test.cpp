/*
 * Exercises NativeBridge from its public interface down to the operating system: the IPC server on
 * a Unix socket, script evaluation and its limits, and the loading of the bridge library. Most
 * socket tests bind a RecordedServer, allow a peer by pid, drive a client and then compare the
 * recorded events. Server events arrive through the event loop, so tests wait with waitUntil() or
 * spinFor() and put a client that blocks on a thread or in a child process. Socket and script
 * tests share the instance that bridge() initialises, while the loading tests make their own and
 * change TOVRIN_BRIDGE_DIR, which their fixture restores.
 */
#include "core/native_bridge.h"

#include "common/config/javascript.h"

#include "bridge_test_support.h"
#include "core/state_error.h"
#include "script_limits.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

NativeBridge &bridge()
{
    // A second init() on the same instance throws StateError, so it runs only for the first
    // caller.
    if (!NativeBridge::instance().isInitialised()) {
        test::runTask(NativeBridge::instance().init());
    }
    return NativeBridge::instance();
}

/// A bound server and every event it reported.
struct RecordedServer {
    std::shared_ptr<IpcServer> server;
    QList<IpcEvent> events;

    explicit RecordedServer(const QString &path)
    {
        server = test::runTask(bridge().bindIpcServer(path));
        // The handler captures `this`, so a RecordedServer must stay where it was built for as
        // long as events can arrive.
        server->setEventHandler([this](const IpcEvent &event) { events.append(event); });
    }
    ~RecordedServer()
    {
        // Null once a test has closed the server itself and dropped its reference.
        if (server) {
            test::runTask(server->close());
        }
    }

    [[nodiscard]] int count(IpcEventKind kind) const
    {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [kind](const IpcEvent &event) { return event.kind == kind; }));
    }
    [[nodiscard]] QList<QByteArray> messages() const
    {
        QList<QByteArray> out;
        for (const IpcEvent &event : events) {
            if (event.kind == IpcEventKind::message) {
                out.append(event.data);
            }
        }
        return out;
    }
};

class NativeBridgeSocketTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from `dir`, so it has to be declared after it: members are initialised in order of
    // declaration.
    QString path = dir.filePath("bridge.sock");
};

TEST_F(NativeBridgeSocketTest, FramesOfEverySizeArriveWholeBothWays)
{
    RecordedServer server(path);
    server.server->allowPeer(::getpid());
    // One byte, 1 MiB and 5 MiB. The large ones exceed a usual socket buffer, so they have to be
    // put together from many partial reads and writes.
    const std::vector<std::string> payloads{
        test::patternPayload(1), test::patternPayload(1024 * 1024, 7), test::patternPayload(5 * 1024 * 1024, 13)};
    std::vector<std::string> echoed;
    std::atomic<bool> done{false};
    // The client blocks in its reads and writes, while the server needs this thread's event loop;
    // run on one thread, they would wait for each other. The client shares this process's pid,
    // which is why getpid() is the peer to allow.
    std::thread peer([&] {
        test::BlockingPeer client;
        if (client.connectTo(path)) {
            for (const std::string &payload : payloads) {
                client.sendFrame(payload);
            }
            for (std::size_t i = 0; i < payloads.size(); ++i) {
                if (auto frame = client.readFrame()) {
                    echoed.push_back(*frame);
                }
            }
        }
        // Set even when connecting failed, so the waits below end early rather than run to their
        // timeout.
        done = true;
    });
    // If the peer gave up, the wait ends here and the size check below reports what is missing.
    ASSERT_TRUE(test::waitUntil([&] { return server.messages().size() == 3 || done; }));
    const QList<QByteArray> received = server.messages();
    ASSERT_EQ(received.size(), 3);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(received[static_cast<qsizetype>(i)].toStdString(), payloads[i]) << i;
        server.server->send(received[static_cast<qsizetype>(i)]);
    }
    EXPECT_TRUE(test::waitUntil([&] { return done.load(); }));
    // `echoed` is written by the peer thread without a lock and may be read only after this join.
    peer.join();
    ASSERT_EQ(echoed.size(), payloads.size());
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(echoed[i], payloads[i]) << i;
    }
    ASSERT_FALSE(server.events.isEmpty());
    EXPECT_EQ(server.events.front().kind, IpcEventKind::connected);
    EXPECT_EQ(server.events.front().peer, static_cast<std::uint32_t>(::getpid()));
}

TEST_F(NativeBridgeSocketTest, AThousandFramesKeepTheirOrderBothWays)
{
    RecordedServer server(path);
    server.server->allowPeer(::getpid());
    std::vector<std::string> back;
    std::atomic<bool> done{false};
    // The peer writes all 1000 frames before it reads any, so neither direction is paced by the
    // other.
    std::thread peer([&] {
        test::BlockingPeer client;
        if (client.connectTo(path)) {
            for (int i = 0; i < 1000; ++i) {
                client.sendFrame(std::to_string(i));
            }
            for (int i = 0; i < 1000; ++i) {
                if (auto frame = client.readFrame()) {
                    back.push_back(*frame);
                }
            }
        }
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return server.messages().size() == 1000; }));
    const QList<QByteArray> received = server.messages();
    for (int i = 0; i < 1000; ++i) {
        // Each payload is its own index, so a lost, doubled or swapped frame shows at the first
        // place it affects.
        ASSERT_EQ(received[i], QByteArray::number(i));
        // The prefix tells a reply from a frame that was merely sent back.
        server.server->send("r" + QByteArray::number(i));
    }
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    peer.join();
    ASSERT_EQ(back.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(back[static_cast<std::size_t>(i)], "r" + std::to_string(i));
    }
}

TEST_F(NativeBridgeSocketTest, TheSocketIsOwnerOnlyAndRemovedOnClose)
{
    {
        // The inner scope closes the server at its end, so the last check sees the path after
        // close().
        RecordedServer server(path);
        // The word `struct` is needed because the function stat() hides the type of the same name.
        struct stat info { };
        ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        // The mask drops the file-type bits and keeps the permissions: read and write for the
        // owner, nothing for group and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // No scratch directory is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"bridge.sock"});
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(NativeBridgeSocketTest, AStaleSocketOfOursIsReplacedAndAnythingElseRefused)
{
    {
        // A socket file left by a crashed run.
        test::BlockingPeer unused;
        // Closing a bound Unix socket does not remove its file, so bind and close without unlink
        // leave just what a crash would.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and one byte is held back, so the path stays NUL-terminated.
        std::strncpy(address.sun_path, path.toUtf8().constData(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    {
        // Binding must succeed over the leftover file. Closing at the end of the scope removes the
        // path, which frees the name for the plain file below.
        RecordedServer server(path);
        EXPECT_TRUE(QFile::exists(path));
    }
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("keep me");
    plain.close();
    try {
        test::runTask(bridge().bindIpcServer(path));
        // FAIL() records the failure and returns from the test; it does not throw, so the handler
        // below sees only errors from the bind.
        FAIL() << "bound over a plain file";
    } catch (const std::exception &error) {
        EXPECT_NE(std::string(error.what()).find("is taken by something that is not a socket of this user"),
            std::string::npos)
            << error.what();
    }
    // The refusal must come before anything is removed: the file still holds its content.
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), "keep me");
}

TEST(NativeBridgeSocketPathTest, EveryParentLengthBindsOrFailsClearlyAndLeavesNothing)
{
    // A short socket name makes the scratch path beside it the longer one.
    const QString name = "c.sock";
    QTemporaryDir base;
    // The range runs from lengths that fit with ease to lengths that cannot, and so crosses the
    // limit one byte at a time.
    for (int length = 60; length <= 110; ++length) {
        SCOPED_TRACE(length);
        // Pads the directory name until the whole parent path has exactly `length` characters. The
        // temporary base path must be at most 58 characters long for the first round to leave a
        // name of at least one.
        const QString parent = base.path() + "/" + QString(length - base.path().size() - 1, 'p');
        ASSERT_EQ(parent.size(), length);
        ASSERT_TRUE(QDir().mkpath(parent));
        const QString path = parent + "/" + name;
        // sun_path holds 107 bytes; the scratch socket is "<parent>/.tbXXXXXX/s".
        const bool fits = length + 12 < 108;
        // A parent of 95 characters gives a scratch path of 107 bytes, which fits; 96 gives 108
        // and leaves no room for the terminating NUL. The final path adds only 7 characters to the
        // parent, so the scratch path decides.
        try {
            RecordedServer server(path);
            EXPECT_TRUE(fits);
            struct stat info { };
            // lstat() does not follow links, so a symbolic link at this path would fail the socket
            // check.
            ASSERT_EQ(::lstat(path.toUtf8().constData(), &info), 0);
            EXPECT_TRUE(S_ISSOCK(info.st_mode));
            EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                QStringList{name});
        } catch (const std::exception &error) {
            EXPECT_FALSE(fits) << error.what();
            // The message names the path the caller asked for, even when it was the scratch path
            // that did not fit.
            EXPECT_EQ(std::string(error.what()), "Socket path is empty or too long: " + path.toStdString());
        }
        // Holds on both ways out: the server was closed at the end of the try block, or the bind
        // failed and has to have cleaned up after itself.
        EXPECT_TRUE(
            QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
        ASSERT_TRUE(QDir(parent).removeRecursively());
    }
}

QString peerProgram()
{
    // The helper program is expected beside the test executable, so the lookup does not depend on
    // the current directory.
    return QDir(QCoreApplication::applicationDirPath()).filePath("ipc_test_peer");
}

TEST_F(NativeBridgeSocketTest, APeerOfAnotherPidIsClosedAndLogged)
{
    test::LogCapture log;
    RecordedServer server(path);
    // Only this process is allowed. The child runs as the same user, so its pid alone sets it
    // apart.
    server.server->allowPeer(::getpid());
    QProcess child;
    child.start(peerProgram(), {path});
    ASSERT_TRUE(child.waitForStarted());
    // Read now, because processId() returns 0 once the process has ended. The wait below checks
    // the state first, as waitForFinished() returns false for a process that is already known to
    // be finished.
    const qint64 pid = child.processId();
    // The server closes it at once, so the echo peer ends by itself.
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning || child.waitForFinished(10); }));
    EXPECT_EQ(server.count(IpcEventKind::connected), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("IPC peer rejected: uid %1 pid %2").arg(::geteuid()).arg(pid)))
        << log.lines().join('\n').toStdString();
}

TEST_F(NativeBridgeSocketTest, APeerThatConnectedEarlyIsAnnouncedOnceAllowed)
{
    RecordedServer server(path);
    QProcess child;
    child.start(peerProgram(), {path});
    ASSERT_TRUE(child.waitForStarted());
    // Gives the child time to connect while no pid is allowed yet. The connection must be held
    // without an event, neither announced nor reported as closed.
    test::spinFor(300ms);
    EXPECT_TRUE(server.events.isEmpty());

    // Allowing the pid afterwards must announce the waiting connection; the child does not connect
    // a second time.
    server.server->allowPeer(child.processId());
    ASSERT_TRUE(test::waitUntil([&] { return server.count(IpcEventKind::connected) == 1; }));
    EXPECT_EQ(server.events.front().peer, static_cast<std::uint32_t>(child.processId()));
    server.server->send("ping");
    ASSERT_TRUE(test::waitUntil([&] { return server.messages().size() == 1; }));
    EXPECT_EQ(server.messages().front(), "ping");

    // The child ends when its connection does. Dropping the reference afterwards keeps the
    // destructor from closing the server again.
    test::runTask(server.server->close());
    server.server.reset();
    EXPECT_TRUE(child.waitForFinished(5000));
}

TEST_F(NativeBridgeSocketTest, EndsOfConnectionsAreDisconnects)
{
    RecordedServer server(path);
    server.server->allowPeer(::getpid());
    {
        // Leaving this scope destroys the client and so ends its connection. An ordinary end
        // carries no reason, unlike the protocol error below.
        test::BlockingPeer client;
        ASSERT_TRUE(client.connectTo(path));
        ASSERT_TRUE(test::waitUntil([&] { return server.count(IpcEventKind::connected) == 1; }));
    }
    ASSERT_TRUE(test::waitUntil([&] { return server.count(IpcEventKind::disconnected) == 1; }));
    EXPECT_FALSE(server.events.back().reason.has_value());

    // The same server must take a new peer after the first one has gone.
    test::BlockingPeer oversize;
    ASSERT_TRUE(oversize.connectTo(path));
    // Only a header is sent, announcing one byte more than 64 MiB. The server must refuse it on
    // the length alone, without waiting for a payload.
    ASSERT_TRUE(oversize.sendRaw(framing::header(64u * 1024u * 1024u + 1)));
    ASSERT_TRUE(test::waitUntil([&] { return server.count(IpcEventKind::disconnected) == 2; }));
    ASSERT_TRUE(server.events.back().reason.has_value());
    EXPECT_TRUE(server.events.back().reason->contains("exceeds the limit"))
        << server.events.back().reason->toStdString();
    // The server must also end the connection itself, as the client has not closed its side.
    EXPECT_TRUE(oversize.waitForEnd());
}

// The listening descriptor of the one server bound in `folder`, found the
// way a debugger would (the server binds a scratch name there, then renames).
int listeningSocketIn(const QString &folder)
{
    // Descriptors 0 to 2 are the standard streams. Numbers that are not open, or are not sockets,
    // make getsockname() fail and are passed over.
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_un address{};
        socklen_t length = sizeof(address);
        int listening = 0;
        socklen_t size = sizeof(listening);
        // An accepted connection reports the same local address as the listening socket, so the
        // path alone is not enough; SO_ACCEPTCONN is nonzero only for a socket that listens. The
        // folder is compared and not the file name, because the address keeps the name it was
        // bound under.
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 && address.sun_family == AF_UNIX
            && QString::fromUtf8(address.sun_path).startsWith(folder + QLatin1Char('/'))
            && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
            return fd;
        }
    }
    return -1;
}

TEST_F(NativeBridgeSocketTest, ASocketThatStopsListeningEndsTheServerOnce)
{
    RecordedServer server(path);
    const int fd = listeningSocketIn(dir.path());
    ASSERT_GE(fd, 0);
    // shutdown() stops the listening but leaves the descriptor open, so its number still belongs
    // to the server and cannot be reused by something else in the meantime.
    ASSERT_EQ(::shutdown(fd, SHUT_RDWR), 0);
    ASSERT_TRUE(test::waitUntil([&] { return server.count(IpcEventKind::stopped) == 1; }));
    // Leaves time for a second event, which the count below would show. No peer ever connected, so
    // `stopped` is the only event expected.
    test::spinFor(50ms);
    EXPECT_EQ(server.events.size(), 1) << "no event follows the end";
    EXPECT_EQ(server.events.back().reason, QString("the listening socket was shut down"));
}

// Frames that arrive in one read are handed over one by one in that read's
// turn; what the handler does with the server in between is respected.
TEST_F(NativeBridgeSocketTest, AHandlerThatClosesTheServerHearsNothingMore)
{
    RecordedServer server(path);
    server.server->allowPeer(::getpid());
    test::BlockingPeer client;
    ASSERT_TRUE(client.connectTo(path));
    ASSERT_TRUE(test::waitUntil([&] { return server.count(IpcEventKind::connected) == 1; }));
    // Replaces the recording handler, so it has to append the event itself.
    server.server->setEventHandler([&server](const IpcEvent &event) {
        server.events.append(event);
        // close() is called from inside the delivery and is not awaited, so it must take effect
        // for the frames that were read together with this one.
        if (event.kind == IpcEventKind::message) {
            (void)server.server->close();
        }
    });
    // Written in one piece so that the three frames can arrive in a single read.
    ASSERT_TRUE(client.sendRaw(framing::encode("one") + framing::encode("two") + framing::encode("three")));
    ASSERT_TRUE(test::waitUntil([&] { return server.messages().size() >= 1; }));
    // Time in which "two" and "three" would appear if they were still being delivered.
    test::spinFor(50ms);
    EXPECT_EQ(server.messages(), QList<QByteArray>{"one"});
    EXPECT_TRUE(client.waitForEnd());
}

TEST_F(NativeBridgeSocketTest, FramesKeepTheirOrderWhenAHandlerRunsTheEventLoop)
{
    RecordedServer server(path);
    server.server->allowPeer(::getpid());
    test::BlockingPeer client;
    ASSERT_TRUE(client.connectTo(path));
    ASSERT_TRUE(test::waitUntil([&] { return server.count(IpcEventKind::connected) == 1; }));
    bool nested = false;
    // spinFor() runs the event loop inside the handler, so the server can read 3 and 4 while the
    // delivery of 0 has not returned. They must still wait behind 1 and 2, which arrived earlier.
    server.server->setEventHandler([&](const IpcEvent &event) {
        server.events.append(event);
        if (event.kind == IpcEventKind::message && event.data == "0") {
            // The first frame's handler waits, inside its own delivery, for
            // frames sent after it.
            nested = true;
            ASSERT_TRUE(client.sendRaw(framing::encode("3") + framing::encode("4")));
            test::spinFor(100ms);
        }
    });
    ASSERT_TRUE(client.sendRaw(framing::encode("0") + framing::encode("1") + framing::encode("2")));
    ASSERT_TRUE(test::waitUntil([&] { return server.messages().size() == 5; }));
    // Shows that the nested branch really ran; otherwise the order below would prove little.
    EXPECT_TRUE(nested);
    EXPECT_EQ(server.messages(), (QList<QByteArray>{"0", "1", "2", "3", "4"}));
}

TEST_F(NativeBridgeSocketTest, SendWithoutAPeerFails)
{
    RecordedServer server(path);
    // The server is bound but nobody has connected: send() must throw and not drop the frame
    // silently.
    EXPECT_THROW(server.server->send("x"), std::runtime_error);
}

// One script run. With an `answer` the result must equal that JSON text exactly; without one the
// run must fail, and its message must contain `errorPart`.
struct ScriptCase {
    const char *name;
    const char *script;
    const char *config;
    std::optional<const char *> answer;
    const char *errorPart = "";
};

TEST(NativeBridgeScriptTest, EvaluatesMainOverTheConfiguration)
{
    const std::vector<ScriptCase> cases{
        {"function main", "function main(config) { config.mode = 'global'; return config; }", R"({"mode":"rule"})",
            R"({"mode":"global"})"},
        {"const main", "const main = (c) => Object.assign(c, {added: [1, 2]});", R"({"a":1})",
            R"({"a":1,"added":[1,2]})"},
        {"a list returned", "function main(c) { return [c.a, 'x']; }", R"({"a":1})", R"([1,"x"])"},
        {"a throw", "function main(c) {\n  throw new Error('bad profile');\n}", "{}", std::nullopt,
            "line 2: Error: bad profile"},
        {"no main", "var x = 1;", "{}", std::nullopt, "script does not define a main function"},
        {"a syntax error", "function main(c) {\n  return c +;\n}", "{}", std::nullopt, "line 2"},
        {"require is undefined", "function main(c) { return require('fs'); }", "{}", std::nullopt,
            "ReferenceError: require is not defined"},
        {"console is undefined", "function main(c) { console.log(c); return c; }", "{}", std::nullopt,
            "ReferenceError: console is not defined"},
        {"timers are undefined", "function main(c) { setTimeout(() => 0, 1); return c; }", "{}", std::nullopt,
            "ReferenceError: setTimeout is not defined"},
        {"no host objects",
            "function main(c) { return [typeof Qt, typeof XMLHttpRequest, typeof print, typeof process]; }", "{}",
            R"(["undefined","undefined","undefined","undefined"])"},
    };
    for (const ScriptCase &c : cases) {
        try {
            const QString answer = test::runTask(bridge().evaluateScript(c.script, c.config));
            // Reached only when the script answered, so a case that expected a failure stops here
            // and shows the answer it got.
            ASSERT_TRUE(c.answer.has_value()) << c.name << ": answered " << answer.toStdString();
            EXPECT_EQ(answer.toStdString(), *c.answer) << c.name;
        } catch (const std::exception &error) {
            ASSERT_FALSE(c.answer.has_value()) << c.name << ": failed with " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.errorPart), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

TEST(NativeBridgeScriptTest, ARunawayScriptIsInterruptedAtItsCpuLimit)
{
    try {
        // The 200 ms limit the script's CPU time. The 20 s go to runTask() and leave room for a
        // slow machine.
        test::runTask(bridge().evaluateScript("function main(c) { while (true) {} }", "{}", 200ms), 20s);
        FAIL() << "a runaway script answered";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "script exceeded its CPU time limit of 200 ms");
    }
    // The engine is fresh for every call: nothing is left over.
    EXPECT_EQ(
        test::runTask(bridge().evaluateScript("function main(c) { return typeof leaked; }", "{}")), R"("undefined")");
}

/// This process's peak resident memory in KiB.
qint64 peakMemoryKiB()
{
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The line has the form "VmHWM:   12345 kB". Dropping the six characters of the label,
            // trimming and taking the first word leaves the number.
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').front().toLongLong();
            }
        }
    }
    // Returns 0 so that the caller can go on, but the test is already marked as failed.
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
}

/// Lowers the evaluators' address-space limit while it lives.
class LoweredScriptMemoryLimit {
public:
    // The environment belongs to the whole process, so the limit holds for every evaluation while
    // this object lives. The destructor removes the variable and does not bring back an earlier
    // value, so these objects must not be nested.
    explicit LoweredScriptMemoryLimit(const char *mib) { qputenv(bridge::kScriptMemoryLimitVariable, mib); }
    // Not copyable, because the first copy to be destroyed would lift the limit for the others.
    LoweredScriptMemoryLimit(const LoweredScriptMemoryLimit &) = delete;
    LoweredScriptMemoryLimit &operator=(const LoweredScriptMemoryLimit &) = delete;
    ~LoweredScriptMemoryLimit() { qunsetenv(bridge::kScriptMemoryLimitVariable); }
};

TEST(NativeBridgeScriptTest, TheMemoryLimitCanOnlyBeLowered)
{
    constexpr std::uint64_t mib = 1024 * 1024;
    // Only a whole number from 1 to 511 can lower the limit. Zero, negative numbers, larger ones,
    // and text such as "128k" all leave it at 512 MiB.
    const struct {
        const char *value;
        std::uint64_t limit;
    } cases[] = {
        {"", 512 * mib},
        {"128", 128 * mib},
        {"511", 511 * mib},
        {"512", 512 * mib},
        {"4096", 512 * mib},
        {"0", 512 * mib},
        {"-1", 512 * mib},
        {"128k", 512 * mib},
        {"lots", 512 * mib},
    };
    for (const auto &c : cases) {
        const LoweredScriptMemoryLimit lowered(c.value);
        EXPECT_EQ(bridge::scriptMemoryLimit(), c.limit) << '"' << c.value << '"';
    }
    // With the variable gone, the full limit applies again.
    EXPECT_EQ(bridge::scriptMemoryLimit(), 512 * mib);
}

TEST(NativeBridgeScriptTest, AScriptThatAllocatesWithoutBoundEndsAtItsMemoryLimit)
{
    (void)bridge();
    // Filling the full limit costs seconds of CPU on a slow machine, and the
    // CPU limit could end the script first: the same evaluator under a lower
    // limit fills it in a fraction of a second, well inside the default CPU
    // limit, so the memory limit always ends it.
    const LoweredScriptMemoryLimit lowered("128");
    // VmHWM is a high-water mark that does not drop when memory is freed, so a brief peak during
    // the scripts would still be seen afterwards.
    const qint64 before = peakMemoryKiB();
    // The text starts at 2^20 characters and reaches 2^27 after seven doublings. Each buffer holds
    // 2^20 numbers of 8 bytes, that is 8 MiB, so sixteen of them already make up 128 MiB.
    const struct {
        const char *name;
        const char *script;
    } cases[] = {
        {"doubling a text", "function main(c) { var s = 'x'.repeat(1 << 20); for (;;) { s = s + s; s.charAt(1); } }"},
        {"keeping buffers", "function main(c) { var a = []; for (;;) { a.push(new Float64Array(1 << 20)); } }"},
    };
    for (const auto &c : cases) {
        try {
            test::runTask(bridge().evaluateScript(c.script, "{}"), 60s);
            ADD_FAILURE() << c.name << ": answered";
        } catch (const std::exception &error) {
            EXPECT_STREQ(error.what(), "script exceeded its memory limit") << c.name;
        }
    }
    // The scripts fill up to 128 MiB, yet this process may grow by less than 50 MiB: their memory
    // must not be its own.
    EXPECT_LT(peakMemoryKiB() - before, 50 * 1024);
    // The next script runs as usual.
    EXPECT_EQ(test::runTask(bridge().evaluateScript("const main = c => c.x;", R"({"x": 5})")), "5");
}

TEST(NativeBridgeScriptTest, IsTheInstalledScriptEvaluator)
{
    (void)bridge();
    // The call goes through scriptEvaluator() and does not name the bridge; with the bridge
    // initialised it must give the same answer as evaluateScript().
    EXPECT_EQ(test::runTask(scriptEvaluator()("const main = c => c.x;", R"({"x": 5})")), "5");
}

class NativeBridgeLoadTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = qgetenv("TOVRIN_BRIDGE_DIR"); }
    void TearDown() override
    {
        // qgetenv() gives a null array for a variable that is not set, which differs from one set
        // to an empty text. Only the first is removed again.
        if (saved_.isNull()) {
            qunsetenv("TOVRIN_BRIDGE_DIR");
        } else {
            qputenv("TOVRIN_BRIDGE_DIR", saved_);
        }
    }
    QByteArray saved_;
};

TEST_F(NativeBridgeLoadTest, LoadsFromTheNamedDirectoryAndNeverFromTheCurrentOne)
{
    QTemporaryDir named;
    ASSERT_TRUE(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(NativeBridge::libraryFileName()),
        named.filePath(NativeBridge::libraryFileName())));
    QTemporaryDir current;
    QFile planted(current.filePath(NativeBridge::libraryFileName()));
    // Loading this file would fail, so every init() that succeeds below shows that the current
    // directory was not used.
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("not a library");
    planted.close();
    const QString previous = QDir::currentPath();
    // Changes the whole process, so the old directory is put back at the end of the test, before
    // the temporary one is deleted.
    QDir::setCurrent(current.path());

    qputenv("TOVRIN_BRIDGE_DIR", named.path().toUtf8());
    EXPECT_EQ(NativeBridge::libraryPath(), named.filePath(NativeBridge::libraryFileName()));
    // A new instance is needed for each load, because one that is initialised refuses a second
    // init().
    NativeBridge fromNamed;
    EXPECT_NO_THROW(test::runTask(fromNamed.init()));
    EXPECT_TRUE(fromNamed.isInitialised());

    // A directory without the file falls back to the executable's.
    qputenv("TOVRIN_BRIDGE_DIR", current.filePath("missing").toUtf8());
    EXPECT_EQ(NativeBridge::libraryPath(),
        QDir(QCoreApplication::applicationDirPath()).filePath(NativeBridge::libraryFileName()));
    qunsetenv("TOVRIN_BRIDGE_DIR");
    NativeBridge fromExecutableDir;
    EXPECT_NO_THROW(test::runTask(fromExecutableDir.init()));
    // Relative paths in later tests depend on this.
    QDir::setCurrent(previous);
}

TEST_F(NativeBridgeLoadTest, AFailedLoadGivesItsCauseAgainAndMayBeRetried)
{
    qputenv("TOVRIN_BRIDGE_DIR", QDir(QCoreApplication::applicationDirPath()).filePath("bridge-otherhash").toUtf8());
    NativeBridge bridge;
    // The second attempt must report the mismatch again, and not a StateError or a success left
    // over from the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            test::runTask(bridge.init());
            FAIL() << "loaded a library of another interface";
        } catch (const std::exception &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains("interface mismatch")) << error.what();
        }
    }
    // Without the variable the library beside the executable is used, so the same object can now
    // load it. Only after this success does another init() count as a misuse.
    qunsetenv("TOVRIN_BRIDGE_DIR");
    EXPECT_NO_THROW(test::runTask(bridge.init()));
    EXPECT_TRUE(bridge.isInitialised());
    EXPECT_THROW(test::runTask(bridge.init()), StateError);
}

TEST_F(NativeBridgeLoadTest, ALibraryOfAnotherInterfaceFailsNamingBothHashes)
{
    qputenv("TOVRIN_BRIDGE_DIR", QDir(QCoreApplication::applicationDirPath()).filePath("bridge-otherhash").toUtf8());
    NativeBridge other;
    try {
        test::runTask(other.init());
        FAIL() << "loaded a library of another interface";
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.contains("0x12345678")) << error.what();
        // This build's own hash, padded to eight hexadecimal digits: 0xabc would appear as
        // 0x00000abc.
        EXPECT_TRUE(text.contains(QStringLiteral("0x%1").arg(NativeBridge::interfaceHash(), 8, 16, QLatin1Char('0'))))
            << error.what();
    }
    // A failed init() must not leave the instance looking ready for use.
    EXPECT_FALSE(other.isInitialised());
}

TEST(NativeBridgeLibraryTest, ExportsItsCFunctionsAndNothingElse)
{
    QProcess nm;
    // Lists the symbols the shared library defines for others to link against. The posix format
    // puts the name first on each line, so the text before the first space is enough.
    nm.start(QStringLiteral("nm"),
        {QStringLiteral("--dynamic"), QStringLiteral("--defined-only"), QStringLiteral("--format=posix"),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtovrin_bridge.so"))});
    ASSERT_TRUE(nm.waitForFinished(30'000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList exported;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) {
            exported.append(QString::fromUtf8(line.split(' ').first()));
        }
    }
    // Sorted so that the comparison does not depend on the order in which nm prints. The expected
    // list is alphabetical too, and a new exported function has to be added there in its place.
    exported.sort();
    EXPECT_EQ(exported,
        (QStringList{"tovrin_bridge_free_text", "tovrin_bridge_init", "tovrin_bridge_interface_hash",
            "tovrin_evaluate_script", "tovrin_ipc_allow_peer", "tovrin_ipc_bind", "tovrin_ipc_close",
            "tovrin_ipc_release", "tovrin_ipc_retain", "tovrin_ipc_send"}));
}

TEST_F(NativeBridgeLoadTest, UseBeforeInitAndASecondInitFail)
{
    NativeBridge fresh;
    try {
        // The state is checked before anything is bound, so the path is only a placeholder for the
        // call.
        test::runTask(fresh.bindIpcServer("/tmp/never.sock"));
        FAIL();
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "Native bridge is not initialised");
    }
    // The same holds for scripts: the error is a StateError and not one about the missing main
    // function.
    EXPECT_THROW(test::runTask(fresh.evaluateScript("", "{}")), StateError);
    test::runTask(fresh.init());
    EXPECT_THROW(test::runTask(fresh.init()), StateError);
}

} // namespace
