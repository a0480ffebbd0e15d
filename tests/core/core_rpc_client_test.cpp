/*
 * Drives CoreRpcClient from both ends: calls go in through the fixture, and a FakeTransport plays
 * the core by recording sent frames and feeding in answers, callbacks, disconnects and failures.
 * Each call runs as a coroutine of its own whose outcome lands in a CallProbe, so a test can look
 * at it while it is still pending. In the fixture tests time moves when a test advances the
 * FakeClock. Answers are matched to calls by an id counted from 1, which is why the frames carry
 * fixed ids. The last test uses a real socket and a peer thread instead.
 */
#include "core/core_rpc_client.h"

#include "bridge_test_support.h"
#include "core/core_event_manager.h"
#include "core/native_bridge.h"
#include "core/records/core_method_exception.h"
#include "fake_core_link.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

using namespace tovrin;
using namespace std::chrono_literals;
using test::FakeClock;
using test::FakeTransport;
using test::settle;

namespace {

/// The state of a call that runs on its own.
struct CallProbe {
    // Three outcomes are told apart: a result, an error, or neither. Done with neither means the
    // call timed out, which the client reports as an empty result and not as an exception.
    bool done = false;
    std::optional<Json> result;
    std::exception_ptr error;

    // Gives the code of a CoreMethodException, the what() text of another standard exception, so
    // that an unexpected one shows up in the failed comparison, and an empty string when there is
    // no error.
    [[nodiscard]] QString errorCode() const
    {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const CoreMethodException &exception) {
            return exception.code();
        } catch (const std::exception &other) {
            return QString::fromUtf8(other.what());
        }
        return {};
    }
    [[nodiscard]] QString errorMessage() const
    {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const CoreMethodException &exception) {
            return exception.message();
        } catch (...) {
        }
        return {};
    }
};

// The probe is held by value, so the coroutine frame shares ownership and can still write to it
// after the test has let go of its copy. A reference parameter could dangle once the caller
// returned.
QCoro::Task<void> track(QCoro::Task<std::optional<Json>> task, std::shared_ptr<CallProbe> probe)
{
    try {
        probe->result = co_await std::move(task);
    } catch (...) {
        probe->error = std::current_exception();
    }
    probe->done = true;
}

class CoreRpcClientTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    DesktopCoreTransportBinding binding{transport};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Declared before the client, so the directory outlives it: members are destroyed in reverse
    // order. spillDir is built from home and has to follow it.
    QTemporaryDir home;
    QString spillDir = QDir(home.path()).filePath("responses");
    CoreRpcClient client{binding, clock, [this]() -> QCoro::Task<QString> { co_return QString(spillDir); }};
    test::LogCapture log;

    void SetUp() override { QDir().mkpath(spillDir); }
    void TearDown() override { transport->endWaits(); }

    std::shared_ptr<CallProbe> call(CoreMethod method, std::optional<Json> arguments = std::nullopt,
        std::optional<std::chrono::milliseconds> timeout = std::nullopt, JsonKind kind = JsonKind::any)
    {
        auto probe = std::make_shared<CallProbe>();
        // The task is not awaited here, so a call that has to wait leaves the test free to go on
        // and play the core's part.
        track(client.invoke(method, std::move(arguments), timeout, kind), probe);
        settle();
        return probe;
    }

    void answer(const QString &id, const Json &result)
    {
        transport->receive(QByteArray::fromStdString(Json{{"id", id.toStdString()}, {"result", result}}.dump()));
        settle();
    }

    [[nodiscard]] Json sentJson(int index) const { return Json::parse(transport->sent.at(index).toStdString()); }

    QString writeSpill(const QString &name, const QByteArray &content)
    {
        const QString path = QDir(spillDir).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
};

TEST_F(CoreRpcClientTest, NumbersRequestsAndWritesNullArguments)
{
    transport->connect();
    auto first = call(CoreMethod::getIsInit);
    auto second = call(CoreMethod::changeProxy, Json{{"group-name", "G"}, {"proxy-name", "a"}});
    ASSERT_EQ(transport->sent.size(), 2);
    // Compared as raw text to pin the frame itself: the id is a string, and missing arguments are
    // written as null, not left out.
    EXPECT_EQ(transport->sent[0], R"({"id":"1","method":"getIsInit","arguments":null})");
    EXPECT_EQ(sentJson(1),
        Json::parse(R"({"id":"2","method":"changeProxy","arguments":{"group-name":"G","proxy-name":"a"}})"));
    // Answered in reverse order, which shows that an answer finds its call by id and not by
    // position.
    answer("2", Json{{"changed", true}});
    answer("1", true);
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(first->result, Json(true));
    EXPECT_EQ(second->result, Json::parse(R"({"changed": true})"));
    auto third = call(CoreMethod::getIsInit);
    EXPECT_EQ(sentJson(2)["id"], "3");
    EXPECT_EQ(client.pendingCount(), 1);
}

TEST_F(CoreRpcClientTest, TheCoresErrorReachesTheCallerUnchanged)
{
    transport->connect();
    auto probe = call(CoreMethod::compileRuleSet);
    transport->receive(R"({"id":"1","error":{"code":"rule_set_empty","message":"empty","details":{"n":0}}})");
    settle();
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->errorCode(), "rule_set_empty");
    try {
        std::rethrow_exception(probe->error);
    } catch (const CoreMethodException &error) {
        EXPECT_EQ(error.message(), "empty");
        EXPECT_EQ(error.details(), std::optional<Json>(Json{{"n", 0}}));
    }
}

struct TimingCase {
    const char *name;
    std::chrono::seconds timeout;
    std::chrono::seconds trafficEvery; // 0: no other answers
    std::chrono::seconds endsAt;
};

TEST_F(CoreRpcClientTest, InactivityTimeOutsAndTheirCaps)
{
    // An answer to another call restarts the inactivity wait, but only up to a cap. With 180 s and
    // answers at 100 s and 200 s, the call outlives 180 s and still ends at 210 s; 30 s stretches
    // to 60 s and 10 s to 30 s. Without traffic the call ends at its plain timeout.
    const std::vector<TimingCase> cases{
        {"default with answers every 100 s", 180s, 100s, 210s},
        {"default without traffic", 180s, 0s, 180s},
        {"30 s with answers every 20 s", 30s, 20s, 60s},
        {"10 s with answers every 5 s", 10s, 5s, 30s},
        {"10 s without traffic", 10s, 0s, 10s},
    };
    transport->connect();
    for (const TimingCase &c : cases) {
        const auto start = clock->now();
        auto probe = call(CoreMethod::getProxies, std::nullopt, c.timeout);
        const auto end = start + c.endsAt;
        auto at = start;
        while (true) {
            // Without traffic the step is the whole span, so the first advance is cut to just
            // before the end and the loop stops with no answer sent.
            const auto step = c.trafficEvery.count() > 0
                ? std::chrono::duration_cast<MonotonicClock::Duration>(c.trafficEvery)
                : end - start;
            // Stops 1000 clock ticks short of the end, so the checks below bracket it from both
            // sides: still waiting here, done once the clock reaches it.
            const auto next = std::min(at + step, end - MonotonicClock::Duration(1000));
            clock->advanceTo(next);
            at = next;
            if (at >= end - MonotonicClock::Duration(1000)) {
                break;
            }
            // Some other call's answer (nobody waits for it).
            answer("999", Json());
        }
        EXPECT_FALSE(probe->done) << c.name << " ended early";
        clock->advanceTo(end);
        EXPECT_TRUE(probe->done) << c.name << " still waiting at its end";
        EXPECT_FALSE(probe->result.has_value()) << c.name;
        EXPECT_FALSE(probe->error) << c.name;
    }
    EXPECT_TRUE(log.contains("Core method getProxies timed out after 210000ms"));
    EXPECT_EQ(client.pendingCount(), 0);
}

TEST_F(CoreRpcClientTest, WithoutACoreACallWaitsTheConnectionLimit)
{
    // The wait for a connection is the smaller of the call's timeout and 10 s: 180 s is cut to 10
    // s, while 3 s stays. No core connects in this test, so nothing is sent.
    for (const auto &[timeout, limit] : {std::pair{180s, 10s}, std::pair{3s, 3s}}) {
        const auto start = clock->now();
        auto probe = call(CoreMethod::getIsInit, std::nullopt, timeout);
        clock->advanceTo(start + limit - 1ms);
        EXPECT_FALSE(probe->done);
        clock->advanceTo(start + limit);
        ASSERT_TRUE(probe->done);
        EXPECT_FALSE(probe->result.has_value());
        EXPECT_FALSE(probe->error);
    }
    EXPECT_TRUE(transport->sent.isEmpty());
    EXPECT_TRUE(log.contains("Core method getIsInit timed out after 10000ms"));
}

TEST_F(CoreRpcClientTest, ATransportFailureDuringTheConnectionWaitIsATransportError)
{
    auto probe = call(CoreMethod::getIsInit);
    // The call is still waiting for a core at this point; the failure ends that wait without the
    // clock moving.
    transport->fail("bind lost");
    settle();
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->errorCode(), "transport_error");
    EXPECT_EQ(client.pendingCount(), 0);
}

TEST_F(CoreRpcClientTest, TransportEventsFailEveryPendingCall)
{
    transport->connect();
    auto a = call(CoreMethod::getProxies);
    auto b = call(CoreMethod::getConfig);
    transport->disconnect();
    settle();
    ASSERT_TRUE(a->done && b->done);
    EXPECT_EQ(a->errorCode(), "transport_disconnected");
    EXPECT_EQ(a->errorMessage(), "Core transport disconnected");
    EXPECT_EQ(b->errorCode(), "transport_disconnected");

    transport->connect();
    auto c = call(CoreMethod::getProxies);
    transport->fail("socket gone");
    settle();
    ASSERT_TRUE(c->done);
    EXPECT_EQ(c->errorCode(), "transport_error");
    EXPECT_EQ(c->errorMessage(), "Core transport failed");
}

TEST_F(CoreRpcClientTest, AfterADisconnectNewCallsFailAtOnceUntilACoreConnects)
{
    transport->connect();
    auto pending = call(CoreMethod::getProxies);
    transport->disconnect("IPC error: connection ended inside a frame");
    settle();
    // Made after the disconnect, so it fails with the same code and details as the pending call. A
    // client that has not yet seen a core behaves differently: there a call waits up to 10 s.
    auto next = call(CoreMethod::getIsInit);
    // No time passed on the clock: neither call waited for anything.
    for (const auto &probe : {pending, next}) {
        ASSERT_TRUE(probe->done);
        EXPECT_EQ(probe->errorCode(), "transport_disconnected");
        try {
            std::rethrow_exception(probe->error);
        } catch (const CoreMethodException &error) {
            EXPECT_EQ(error.details(), std::optional<Json>(Json("IPC error: connection ended inside a frame")));
        }
    }
    EXPECT_EQ(transport->sent.size(), 1);
    EXPECT_EQ(client.pendingCount(), 0);

    transport->connect();
    settle();
    auto again = call(CoreMethod::getIsInit);
    EXPECT_FALSE(again->done);
    ASSERT_EQ(transport->sent.size(), 2);
    // The refused call used up no id: the first frame had 1, and this one gets 2.
    EXPECT_EQ(sentJson(1)["id"], "2");
    answer("2", true);
    EXPECT_EQ(again->result, Json(true));
}

TEST_F(CoreRpcClientTest, ASendFailureIsUnableToSend)
{
    transport->connect();
    transport->failSend = true;
    auto probe = call(CoreMethod::getConfig);
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->errorCode(), "transport_error");
    EXPECT_EQ(probe->errorMessage(), "Unable to send getConfig to Core");
    EXPECT_EQ(client.pendingCount(), 0);
}

TEST_F(CoreRpcClientTest, AResultOfTheWrongKindIsUnableToSend)
{
    transport->connect();
    auto probe = call(CoreMethod::getProxies, std::nullopt, std::nullopt, JsonKind::object);
    // The answer arrives and matches the id, but a list is not the object the call asked for. The
    // caller sees the same code and message as for a failed send.
    answer("1", Json::array());
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->errorCode(), "transport_error");
    EXPECT_EQ(probe->errorMessage(), "Unable to send getProxies to Core");
}

TEST_F(CoreRpcClientTest, UnreadableFramesAreLoggedAndChangeNoCall)
{
    transport->connect();
    auto probe = call(CoreMethod::getConfig);
    // The bad frames are a list at the top level, text that is no JSON, a numeric id, a byte that
    // is not valid UTF-8, and an unknown method. Two of them look like an answer to the pending
    // call, which must stay pending all the same.
    for (const char *frame : {"[1,2]", "not json", R"({"id":1,"result":{}})", "{\"id\":\"1\",\"result\":\"\xff\"}",
             R"({"method":"noSuchMethod","arguments":null})"}) {
        transport->receive(frame);
    }
    // A known method, but not one the client handles as a callback, so it gets its own log line
    // after the five parse failures.
    transport->receive(R"({"method":"getProxies","arguments":null})");
    settle();
    EXPECT_FALSE(probe->done);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(lines[i].startsWith("[APP] Failed to parse transport data: ")) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[0].contains("Core transport data is not an object"));
    EXPECT_EQ(lines[5], "[APP] Unknown core callback method: getProxies");
    answer("1", Json::object());
    EXPECT_TRUE(probe->done);
}

TEST_F(CoreRpcClientTest, MessageCallbacksReachTheEventDispatcher)
{
    struct Loaded : CoreEventListener {
        QStringList names;
        void onLoaded(const QString &name) override { names.append(name); }
    } listener;
    coreEventManager().addListener(&listener);
    // The arguments may be a list or a single event, and an id on a message frame does not turn it
    // into an answer. The events go to the shared manager, which outlives this test, so the local
    // listener has to be removed afterwards.
    transport->receive(
        R"({"method":"message","arguments":[{"type":"loaded","data":"a"},{"type":"loaded","data":"b"}]})");
    transport->receive(R"({"id":"7","method":"message","arguments":{"type":"loaded","data":"c"}})");
    settle();
    coreEventManager().removeListener(&listener);
    EXPECT_EQ(listener.names, QStringList({"a", "b", "c"}));
}

// A call goes on in the turn its answer arrives, yet never ahead of an event
// the core sent before that answer.
TEST_F(CoreRpcClientTest, AnEventSentBeforeAnAnswerIsHeardBeforeTheCallGoesOn)
{
    struct Loaded : CoreEventListener {
        std::shared_ptr<CallProbe> probe;
        QStringList heard;
        void onLoaded(const QString &name) override
        {
            heard.append(name + (probe->done ? " after the answer" : " before the answer"));
        }
    } listener;
    coreEventManager().addListener(&listener);
    transport->connect();
    auto probe = call(CoreMethod::changeProxy);
    listener.probe = probe;
    // The three frames arrive back to back with no settle between them, so the order the listener
    // sees comes from the client alone. The probe must still be open when first is heard and done
    // when second is.
    transport->receive(R"({"method":"message","arguments":{"type":"loaded","data":"first"}})");
    transport->receive(R"({"id":"1","result":{"changed":true}})");
    transport->receive(R"({"method":"message","arguments":{"type":"loaded","data":"second"}})");
    settle();
    coreEventManager().removeListener(&listener);
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->result, Json::parse(R"({"changed": true})"));
    EXPECT_EQ(listener.heard, QStringList({"first before the answer", "second after the answer"}));
}

TEST_F(CoreRpcClientTest, LateAnswersDeleteTheirSpillFiles)
{
    transport->connect();
    auto probe = call(CoreMethod::getProxies, std::nullopt, 10s);
    clock->advanceBy(10s);
    ASSERT_TRUE(probe->done);
    const QString viaFile = writeSpill("late.json", R"({"id":"1","result":{}})");
    const QString viaResult = writeSpill("named.json", "{}");
    // Named by no frame, so it shows that clean-up touches just the files an answer points to.
    const QString kept = writeSpill("kept.json", "{}");
    transport->receive(QByteArray::fromStdString(Json{{"id", "1"}, {"file", viaFile.toStdString()}}.dump()));
    // Here the path is the result text itself, under an id that no call used. The plain text in
    // the next frame names no file and must cause no trouble.
    transport->receive(QByteArray::fromStdString(Json{{"id", "42"}, {"result", viaResult.toStdString()}}.dump()));
    transport->receive(QByteArray::fromStdString(Json{{"id", "43"}, {"result", "just text"}}.dump()));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(viaFile) && !QFile::exists(viaResult); }));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(probe->result.has_value());
}

TEST_F(CoreRpcClientTest, SpilledAnswersAreReadAndDeleted)
{
    transport->connect();
    auto ok = call(CoreMethod::getProxies);
    auto failed = call(CoreMethod::getConfig);
    // The file holds the whole frame, id included, while the transport frame carries just the id
    // and the path. Results and errors can both arrive this way.
    const QString good = writeSpill("1.json", R"({"id":"1","result":{"proxies":{},"all":[]}})");
    const QString bad
        = writeSpill("2.json", R"({"id":"2","error":{"code":"request_error","message":"m","details":null}})");
    transport->receive(QByteArray::fromStdString(Json{{"id", "1"}, {"file", good.toStdString()}}.dump()));
    transport->receive(QByteArray::fromStdString(Json{{"id", "2"}, {"file", bad.toStdString()}}.dump()));
    ASSERT_TRUE(test::waitUntil([&] { return ok->done && failed->done; }));
    EXPECT_EQ(ok->result, Json::parse(R"({"proxies":{},"all":[]})"));
    EXPECT_EQ(failed->errorCode(), "request_error") << failed->errorMessage().toStdString();
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_FALSE(QFile::exists(bad));
}

TEST_F(CoreRpcClientTest, CloseFailsPendingAndLaterCalls)
{
    transport->connect();
    auto pending = call(CoreMethod::getProxies);
    // Closing twice is allowed: both tasks finish, and the pending call fails with the closed
    // message.
    auto first = client.close();
    auto second = client.close();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    settle();
    ASSERT_TRUE(pending->done);
    EXPECT_EQ(pending->errorCode(), "transport_disconnected");
    EXPECT_EQ(pending->errorMessage(), "Core RPC client is closed");
    auto after = call(CoreMethod::getIsInit);
    ASSERT_TRUE(after->done);
    EXPECT_EQ(after->errorCode(), "transport_disconnected");
    EXPECT_EQ(after->errorMessage(), "Core RPC client is closed");
    EXPECT_EQ(transport->sent.size(), 1);
}

TEST(CoreFailureLogLevelTest, DebugForTimeOutsAndAnUnavailableCore)
{
    // A time-out and a core that cannot be reached log at debug; another error code or a foreign
    // exception logs as a warning.
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(TimeoutError("t"))), LogLevel::debug);
    EXPECT_EQ(
        coreFailureLogLevel(std::make_exception_ptr(CoreMethodException("transport_error", "x"))), LogLevel::debug);
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(CoreMethodException("transport_disconnected", "x"))),
        LogLevel::debug);
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(CoreMethodException("no_response", "x"))), LogLevel::warning);
    EXPECT_EQ(coreFailureLogLevel(std::make_exception_ptr(std::runtime_error("x"))), LogLevel::warning);
}

TEST(CoreRpcClientLibraryTest, TwoHundredConcurrentCallsAnsweredInReverseOrder)
{
    if (!NativeBridge::instance().isInitialised()) {
        test::runTask(NativeBridge::instance().init());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("core.sock");
    auto transport = std::make_shared<IpcCoreTransport>(path, NativeBridge::instance().binder());
    DesktopCoreTransportBinding binding(transport);
    CoreRpcClient client(binding);
    // The peer is a thread of this same process, so the process's own id is the one to let in.
    binding.allowPeer(::getpid());
    test::runTask(binding.open());

    std::atomic<bool> done{false};
    std::thread peer([&] {
        test::BlockingPeer core;
        if (core.connectTo(path)) {
            std::vector<std::string> ids;
            // The requests are collected before the first answer goes out, so the client has 200
            // calls pending at once.
            for (int i = 0; i < 200; ++i) {
                if (auto frame = core.readFrame()) {
                    ids.push_back(Json::parse(*frame)["id"].get<std::string>());
                }
            }
            for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                core.sendFrame(Json{{"id", *it}, {"result", "answer " + *it}}.dump());
            }
            // Keeps the connection open until the other side ends it; leaving earlier could fail
            // calls whose answers are still on the way.
            core.waitForEnd();
        }
        done = true;
    });
    std::vector<std::shared_ptr<CallProbe>> probes;
    for (int i = 0; i < 200; ++i) {
        auto probe = std::make_shared<CallProbe>();
        track(client.invoke(CoreMethod::getConfig, Json{{"n", i}}, 20s, JsonKind::string), probe);
        probes.push_back(probe);
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return std::all_of(probes.begin(), probes.end(), [](const auto &p) { return p->done; }); }));
    for (int i = 0; i < 200; ++i) {
        // Ids count from 1 in call order, so probe 0 expects answer 1 and probe 199 expects answer
        // 200, although the peer sent 200 first.
        ASSERT_FALSE(probes[static_cast<std::size_t>(i)]->error) << i;
        EXPECT_EQ(probes[static_cast<std::size_t>(i)]->result, Json("answer " + std::to_string(i + 1))) << i;
    }
    test::runTask(client.close());
    test::runTask(binding.close());
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    peer.join();
}

} // namespace
