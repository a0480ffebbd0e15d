/*
 * Checks how data from the core becomes typed events and how those events reach listeners. The
 * first two tests cover parsing, which turns JSON into a list of CoreEvent values; most of the
 * others pass events to a CoreEventManager and compare what a RecordingListener wrote down.
 * Delivery goes through the Qt event loop, so a test has to call drain between sending and
 * checking. Listeners are registered by address, so one that lives in a test body is removed
 * before the body ends.
 */
#include "core/core_event_manager.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

/// Records each operation as one line, with the data it received.
class RecordingListener : public CoreEventListener {
public:
    QStringList calls;
    // Optional hook that runs inside the operation, so a test can throw or change the set of
    // listeners in the middle of a delivery.
    std::function<void()> onAnyCall;

    void onLog(const Log &log) override { record("log " + log.payload); }
    void onDelay(const Delay &delay) override { record("delay " + delay.toString()); }
    void onRequest(const TrackerInfo &info) override { record("request " + info.id); }
    void onRequestTraffic(const RequestTraffic &traffic) override
    {
        // Download comes first and upload second. For c1, an upload of 12.7 and a download of 3
        // give c1=3/12, which also shows that fractions are cut off, not rounded.
        QStringList parts;
        for (auto it = traffic.begin(); it != traffic.end(); ++it) {
            parts.append(QStringLiteral("%1=%2/%3").arg(it.key()).arg(it->first).arg(it->second));
        }
        record("requestTraffic " + parts.join(','));
    }
    void onDns(const DnsQuery &query) override { record("dns " + query.domain); }
    void onLoaded(const QString &name) override { record("loaded " + name); }
    void onCrash(const QString &text) override { record("crash " + text); }
    void onGeoUpdate(const QString &type, bool updating, bool skipped, const std::optional<QString> &error) override
    {
        record(QStringLiteral("geoUpdate %1 %2 %3 %4")
                   .arg(type, updating ? "updating" : "idle", skipped ? "skipped" : "not-skipped",
                       error.value_or("no-error")));
    }
    void onRouteChanged(const RouteSnapshot &snapshot) override { record("routeChanged " + snapshot.toString()); }
    void onDialerLoop(const QString &text) override { record("dialerLoop " + text); }

private:
    void record(const QString &line)
    {
        // The line is stored before the hook runs, so a call that throws still leaves its trace.
        calls.append(line);
        if (onAnyCall) {
            onAnyCall();
        }
    }
};

void drain()
{
    // Handling one round of queued work may post more, so several rounds run. The test with 1000
    // events allows extra rounds of its own.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

CoreEvent event(const char *type, Json data)
{
    return CoreEvent{fromWordStrict<CoreEventType>(QString::fromLatin1(type)), std::move(data)};
}

TEST(CoreEventsFromDataTest, ReadsListsSingleObjectsAndSkipsOthers)
{
    test::LogCapture log;
    const Json one = Json::parse(R"({"type": "loaded", "data": "p"})");
    EXPECT_EQ(coreEventsFromData(one), QList<CoreEvent>({event("loaded", "p")}));

    const Json list = Json::array({one, 5, Json::parse(R"({"type": "crash", "data": "x"})")});
    EXPECT_EQ(coreEventsFromData(list), QList<CoreEvent>({event("loaded", "p"), event("crash", "x")}));
    EXPECT_TRUE(coreEventsFromData(Json("text")).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(CoreEventsFromDataTest, AnUnreadableItemIsLoggedAndTheRestStay)
{
    test::LogCapture log;
    // Two of the three items cannot be read: the first has a type word that is no event type, the
    // last has no type at all. Each costs one log line, and the readable item between them
    // survives.
    const Json list = Json::parse(R"([{"type": "traffic", "data": 1}, {"type": "loaded", "data": "p"}, {"data": 2}])");
    EXPECT_EQ(coreEventsFromData(list), QList<CoreEvent>({event("loaded", "p")}));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("Unable to parse Core event: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("traffic")) << lines[0].toStdString();
}

class CoreEventManagerTest : public ::testing::Test {
protected:
    CoreEventManager manager;
    RecordingListener listener;
    test::LogCapture log;

    void SetUp() override { manager.addListener(&listener); }
};

struct DeliveryCase {
    const char *type;
    const char *data;
    const char *expected;
};

TEST_F(CoreEventManagerTest, EachTypeReachesItsOperationWithItsRecord)
{
    // Rows that repeat a type cover optional fields: a delay without a value records null, and a
    // geoUpdate without skipped or error counts as not skipped with no error.
    const std::vector<DeliveryCase> cases{
        {"log", R"({"LogLevel": "warning", "Payload": "hello"})", "log hello"},
        {"delay", R"({"name": "a", "url": "u", "value": 12})", "delay Delay(name: a, url: u, value: 12)"},
        {"delay", R"({"name": "a", "url": "u"})", "delay Delay(name: a, url: u, value: null)"},
        {"request",
            R"({"id": "c1", "start": "2024-01-01T00:00:00Z", "metadata": {}, "chains": [], "rule": "", "rulePayload": ""})",
            "request c1"},
        {"requestTraffic",
            R"([{"id": "c1", "upload": 12.7, "download": 3}, {"id": "c2", "upload": 1, "download": 2.2}])",
            "requestTraffic c1=3/12,c2=2/1"},
        {"dns", R"({"domain": "a.example", "type": "A", "time": "2024-01-01T00:00:00Z"})", "dns a.example"},
        {"loaded", R"("provider")", "loaded provider"},
        {"crash", R"("boom")", "crash boom"},
        {"geoUpdate", R"({"type": "GEOIP", "updating": true})", "geoUpdate GEOIP updating not-skipped no-error"},
        {"geoUpdate", R"({"type": "GEOIP", "updating": false, "skipped": true, "error": "e"})",
            "geoUpdate GEOIP idle skipped e"},
        {"routeChanged", R"({"core-epoch": 2, "picks-version": 3, "picks": {"G": "a"}})",
            "routeChanged RouteSnapshot(coreEpoch: 2, picksVersion: 3, picks: {G: a})"},
        {"dialerLoop", R"("loop")", "dialerLoop loop"},
    };
    for (const DeliveryCase &c : cases) {
        listener.calls.clear();
        manager.sendEvent(event(c.type, Json::parse(c.data)));
        drain();
        EXPECT_EQ(listener.calls, QStringList{c.expected}) << c.type << " " << c.data;
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(CoreEventManagerTest, DataThatDoesNotReadIsLoggedPerListenerAndReachesNoOperation)
{
    RecordingListener second;
    manager.addListener(&second);
    // Each row is valid JSON of the wrong shape: a number or an object where text is expected, a
    // missing field, a single object in place of a list, or a number as a pick.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"crash", "5"},
        {"loaded", "{}"},
        {"geoUpdate", R"({"type": "GEOIP"})"},
        {"requestTraffic", R"({"id": "c"})"},
        {"delay", R"({"url": "u"})"},
        {"routeChanged", R"({"picks": {"G": 1}})"},
    };
    for (const auto &[type, data] : cases) {
        log.clear();
        manager.sendEvent(event(type, Json::parse(data)));
        drain();
        const QStringList lines = log.lines();
        // Two listeners are registered and the failure is reported for each, so one bad event
        // gives two lines.
        ASSERT_EQ(lines.size(), 2) << type;
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Unable to dispatch Core event %1: ").arg(type)))
            << lines[0].toStdString();
    }
    EXPECT_TRUE(listener.calls.isEmpty());
    EXPECT_TRUE(second.calls.isEmpty());
    manager.removeListener(&second);
}

TEST_F(CoreEventManagerTest, AThrowingListenerDoesNotStopTheNext)
{
    RecordingListener thrower;
    thrower.onAnyCall = [] { throw std::runtime_error("listener broke"); };
    // Listeners are called in the order they were added. Taking the fixture's listener out and
    // adding it again after the thrower puts it behind the exception.
    manager.removeListener(&listener);
    manager.addListener(&thrower);
    manager.addListener(&listener);
    manager.sendEvent(event("loaded", "p"));
    drain();
    EXPECT_EQ(listener.calls, QStringList{"loaded p"});
    EXPECT_TRUE(log.contains("Unable to dispatch Core event loaded: listener broke"));
    manager.removeListener(&thrower);
}

TEST_F(CoreEventManagerTest, DeliveryIsQueuedAndInOrder)
{
    for (int i = 0; i < 1000; ++i) {
        manager.sendEvent(event("loaded", Json(std::to_string(i))));
        ASSERT_TRUE(listener.calls.isEmpty()) << "delivered inside sendEvent";
    }
    drain();
    // Allows up to 20 more rounds if the backlog is not finished. The bound turns a lost event
    // into a failed size check, not an endless loop.
    for (int i = 0; i < 20 && listener.calls.size() < 1000; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(listener.calls.size(), 1000);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(listener.calls[i], QStringLiteral("loaded %1").arg(i));
    }
}

TEST_F(CoreEventManagerTest, ListenersAddedTwiceAreCalledTwiceAndRemovedOnceAtATime)
{
    // The registration from SetUp plus this one makes two entries for the same object. Event a
    // adds two calls, event b one after a single removal (3 in total), and event c none.
    manager.addListener(&listener);
    manager.sendEvent(event("loaded", "a"));
    drain();
    EXPECT_EQ(listener.calls.size(), 2);
    manager.removeListener(&listener);
    manager.sendEvent(event("loaded", "b"));
    drain();
    EXPECT_EQ(listener.calls.size(), 3);
    manager.removeListener(&listener);
    manager.sendEvent(event("loaded", "c"));
    drain();
    EXPECT_EQ(listener.calls.size(), 3);
    manager.addListener(&listener);
}

TEST_F(CoreEventManagerTest, AListenerRemovedDuringDeliveryGetsThatEventButNotTheNext)
{
    RecordingListener remover;
    manager.removeListener(&listener);
    manager.addListener(&remover);
    manager.addListener(&listener);
    // The remover runs first during event a and takes the listener out before its turn. The
    // listener still gets a, because the receivers of that delivery are already fixed, but b
    // reaches the remover alone. For b the hook removes a listener that is no longer registered,
    // which must do nothing.
    remover.onAnyCall = [&] { manager.removeListener(&listener); };
    manager.sendEvent(event("loaded", "a"));
    manager.sendEvent(event("loaded", "b"));
    drain();
    EXPECT_EQ(listener.calls, QStringList{"loaded a"});
    EXPECT_EQ(remover.calls, QStringList({"loaded a", "loaded b"}));
    manager.removeListener(&remover);
}

TEST_F(CoreEventManagerTest, WithoutListenersEventsAreDropped)
{
    manager.removeListener(&listener);
    // The queue is drained before the listener returns, so an event held back for later would show
    // up in the second drain. Nothing is replayed or logged.
    manager.sendEvent(event("crash", "x"));
    drain();
    manager.addListener(&listener);
    drain();
    EXPECT_TRUE(listener.calls.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(CoreEventManagerGlobalTest, IsOneInstance)
{
    EXPECT_EQ(&coreEventManager(), &coreEventManager());
}

} // namespace
