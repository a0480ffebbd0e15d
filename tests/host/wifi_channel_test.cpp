#include "channel/binary_messenger.h"
#include "host/host_log.h"
#include "host/plugin_registry.h"
#include "host/wifi/wifi_ssid_plugin.h"
#include "support/channel_peer.h"
#include "support/network_manager_stand_in.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::NetworkManagerStandIn;

const QString kWifiChannel = QStringLiteral("wifi_ssid");

// A location service whose status and reports the test sets.
class ScriptedAuthorization final : public LocationAuthorization {
public:
    [[nodiscard]] int status() const override { return current; }
    // Counts the request and emits nothing, so the decision stays open until the test calls
    // report.
    void requestWhenInUseAuthorization() override { ++requests; }
    void report(int status)
    {
        // Stored before the signal goes out, so a slot that calls status() sees the same value as
        // its argument.
        current = status;
        Q_EMIT statusChanged(status);
    }

    int current = notDetermined;
    int requests = 0;
};

// The Wi-Fi channel as the application calls it, over a stand-in
// NetworkManager on a private bus.
class WifiChannel : public ::testing::Test {
protected:
    // The connection check holds for both values of the flag: the private bus must be up even when
    // no NetworkManager runs on it. It is an EXPECT because googletest's fatal assertions cannot
    // be used in a constructor.
    explicit WifiChannel(bool networkManagerRunning = true)
        : networkManager(networkManagerRunning)
    {
        setHostLogSink([this](const QString &line) { logged.append(line); });
        EXPECT_TRUE(networkManager.connected());
    }
    // The sink captures this fixture. It is removed before the members go, because logged is
    // destroyed first and a late log line would otherwise append to a dead list.
    ~WifiChannel() override { setHostLogSink(nullptr); }

    // An empty pointer registers the plugin without a location service, the case where both
    // permission calls reply 0.
    void registerPlugin(std::unique_ptr<LocationAuthorization> authorization = {})
    {
        WifiSsidPlugin::registerWith(registry.registrarFor(QStringLiteral("WifiSsidPlugin")),
            WifiSsidPlugin::Options{networkManager.address(), std::move(authorization)});
    }
    MethodResult call(const QString &method)
    {
        // A call that gets no answer becomes an error result, so the comparison in the test fails
        // normally instead of reading an empty optional.
        return app.call(kWifiChannel, method).value_or(MethodResult::error(QStringLiteral("no answer")));
    }

    // The order matters: app and registry are built from the two sides of link, so link must come
    // before them and is destroyed after them.
    NetworkManagerStandIn networkManager;
    MessengerLink link;
    ChannelPeer app{link.applicationSide()};
    PluginRegistry registry{link.hostSide(), nullptr};
    QStringList logged;
};

TEST_F(WifiChannel, GetSsidReadsTheJoinedNetwork)
{
    registerPlugin();
    struct Case {
        const char *what;
        QByteArray bytes;
        QVariant want;
    };
    // The invalid name is split into two literals because "\xffc" would be read as a single hex
    // escape. The byte 0xff is not valid UTF-8 and comes out as U+FFFD, while "ab" and "c" around
    // it survive.
    const Case cases[] = {
        {"a plain name", QByteArray("Office"), QStringLiteral("Office")},
        {"UTF-8", QByteArray("caf\xc3\xa9 \xe6\x97\xa5"), QStringLiteral(u"café 日")},
        {"invalid UTF-8",
            QByteArray("ab\xff"
                       "c"),
            QStringLiteral(u"ab\uFFFDc")},
    };
    for (const Case &c : cases) {
        networkManager.join(c.bytes);
        EXPECT_EQ(call(QStringLiteral("getSsid")), MethodResult::success(c.want)) << c.what;
    }
    // Replacing an invalid byte is not logged either.
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(WifiChannel, NotJoinedGivesNil)
{
    registerPlugin();
    using Device = NetworkManagerStandIn::Device;
    // Three device lists: an empty one, then one device with first value 1, then one with first
    // value 2, both with the path "/". Each must give a successful reply with a null value, not an
    // error.
    const QList<QList<std::pair<QString, Device>>> cases = {
        {},
        {{QStringLiteral("/org/freedesktop/NetworkManager/Devices/1"), Device{1, QStringLiteral("/")}}},
        {{QStringLiteral("/org/freedesktop/NetworkManager/Devices/3"), Device{2, QStringLiteral("/")}}},
    };
    for (const auto &devices : cases) {
        networkManager.devices = devices;
        EXPECT_EQ(call(QStringLiteral("getSsid")), MethodResult::success(QVariant()));
    }
}

// TEST_F default-constructs its fixture, so the flag has to be passed by a subclass.
class WifiChannelWithoutNetworkManager : public WifiChannel {
protected:
    WifiChannelWithoutNetworkManager()
        : WifiChannel(false)
    {
    }
};

TEST_F(WifiChannelWithoutNetworkManager, GivesNilAndLogsOnce)
{
    registerPlugin();
    EXPECT_EQ(call(QStringLiteral("getSsid")), MethodResult::success(QVariant()));
    EXPECT_EQ(call(QStringLiteral("getSsid")), MethodResult::success(QVariant()));
    // The whole list is compared, so a second line from the second call would fail here.
    EXPECT_EQ(logged, QStringList{QStringLiteral("NetworkManager is not running: Wi-Fi names are unknown")});
}

// The reads run in the order asked for, and while NetworkManager holds one
// back the host still answers everything else.
TEST_F(WifiChannel, AHeldReadBlocksNothingElse)
{
    registerPlugin();
    // The channel object is a temporary, yet its handler has to stay registered: the "ping"
    // further down still expects an answer.
    MethodChannel(link.hostSide(), QStringLiteral("other"))
        .setMethodCallHandler(
            [](const MethodCall &, const MethodReply &reply) { reply.success(QStringLiteral("pong")); });
    networkManager.join("First");
    networkManager.holdSsidReads = true;
    QList<QVariant> answers;
    MethodChannel channel(link.applicationSide(), kWifiChannel);
    channel.call(
        QStringLiteral("getSsid"), {}, [&answers](const MethodResult &result) { answers.append(result.value); });
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return networkManager.heldSsidReads() == 1; }));
    channel.call(
        QStringLiteral("getSsid"), {}, [&answers](const MethodResult &result) { answers.append(result.value); });

    EXPECT_EQ(app.call(QStringLiteral("other"), QStringLiteral("ping")), MethodResult::success(QStringLiteral("pong")));
    EXPECT_EQ(call(QStringLiteral("checkPermission")), MethodResult::success(0));
    ChannelPeer::settle();
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(networkManager.heldSsidReads(), 1) << "the second read waits for the first";

    // The held read still answers "First", although the network changes before its release. The
    // second read begins after that and finds "Second".
    networkManager.join("Second");
    // Cleared before the release; otherwise the second read would be held in its turn and the wait
    // for two answers would fail.
    networkManager.holdSsidReads = false;
    networkManager.releaseSsidReads();
    ASSERT_TRUE(ChannelPeer::waitUntil([&answers] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (QList<QVariant>{QStringLiteral("First"), QStringLiteral("Second")}));
}

TEST_F(WifiChannel, LinuxNeedsNoPermission)
{
    registerPlugin();
    EXPECT_EQ(call(QStringLiteral("checkPermission")), MethodResult::success(0));
    EXPECT_EQ(call(QStringLiteral("requestPermission")), MethodResult::success(0));
    EXPECT_EQ(call(QStringLiteral("startScan")), MethodResult::notImplemented());
}

TEST_F(WifiChannel, CodesOfEveryStatus)
{
    auto owned = std::make_unique<ScriptedAuthorization>();
    // Ownership moves to the plugin, so the test keeps a plain pointer to script the status
    // afterwards.
    ScriptedAuthorization *source = owned.get();
    registerPlugin(std::move(owned));
    networkManager.join("Office");
    struct Case {
        int status;
        int code;
        QVariant ssid;
    };
    // Restricted and denied share code 2, and both authorized statuses give 0. The unknown status
    // 7 is treated like an undecided one and gives 1. The name is released with code 0 alone,
    // although "Office" is joined throughout.
    const Case cases[] = {
        {LocationAuthorization::notDetermined, 1, {}},
        {LocationAuthorization::restricted, 2, {}},
        {LocationAuthorization::denied, 2, {}},
        {LocationAuthorization::authorizedAlways, 0, QStringLiteral("Office")},
        {LocationAuthorization::authorizedWhenInUse, 0, QStringLiteral("Office")},
        {7, 1, {}},
    };
    for (const Case &c : cases) {
        // Set without a signal, so the plugin has to ask for the status on each call.
        source->current = c.status;
        EXPECT_EQ(call(QStringLiteral("checkPermission")), MethodResult::success(c.code)) << c.status;
        EXPECT_EQ(call(QStringLiteral("getSsid")), MethodResult::success(c.ssid)) << c.status;
        // An undecided request is answered by a later report, which this test never sends, so such
        // rows skip the request.
        if (c.status >= 1 && c.status <= 4) {
            EXPECT_EQ(call(QStringLiteral("requestPermission")), MethodResult::success(c.code)) << c.status;
        }
    }
    EXPECT_EQ(source->requests, 0) << "a decided status asks nothing";
}

TEST_F(WifiChannel, UndecidedRequestsWaitForTheFirstDecision)
{
    struct Case {
        int decided;
        int code;
    };
    for (const Case c : {Case{LocationAuthorization::authorizedWhenInUse, 0}, Case{LocationAuthorization::denied, 2}}) {
        auto owned = std::make_unique<ScriptedAuthorization>();
        ScriptedAuthorization *source = owned.get();
        registerPlugin(std::move(owned));
        WifiSsidPlugin *plugin = WifiSsidPlugin::lastRegistered();
        QList<QVariantList> answers;
        MethodChannel channel(link.applicationSide(), kWifiChannel);
        for (int i = 0; i < 2; ++i) {
            channel.call(QStringLiteral("requestPermission"), {}, [&answers, i](const MethodResult &result) {
                answers.append(QVariantList{i, result.value});
            });
        }
        // The requests cross the link asynchronously. Reporting before both are pending could
        // leave one of them out of the decision.
        ASSERT_TRUE(ChannelPeer::waitUntil([plugin] { return plugin->pendingPermissionCount() == 2; }));
        EXPECT_EQ(source->requests, 2) << "every undecided request asks";

        source->report(LocationAuthorization::notDetermined);
        ChannelPeer::settle();
        EXPECT_TRUE(answers.isEmpty()) << "a not-determined report answers nothing";
        EXPECT_EQ(plugin->pendingPermissionCount(), 2);

        // One report answers both waiting requests: with denied, the answers are {0, 2} and then
        // {1, 2}.
        source->report(c.decided);
        ASSERT_TRUE(ChannelPeer::waitUntil([&answers] { return answers.size() == 2; }));
        EXPECT_EQ(answers, (QList<QVariantList>{{0, c.code}, {1, c.code}})) << "in arrival order";
        EXPECT_EQ(plugin->pendingPermissionCount(), 0);
        delete plugin; // the next row registers a fresh plugin on the channel
    }
}

} // namespace
} // namespace tovrin
