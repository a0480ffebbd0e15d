#include "base/platform_exception.h"
#include "channel/binary_messenger.h"
#include "host/plugin_registry.h"
#include "host/wifi/wifi_ssid_plugin.h"
#include "plugins/wifi/connectivity.h"
#include "plugins/wifi/wifi_ssid_client.h"
#include "support/channel_peer.h"
#include "support/network_manager_stand_in.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::NetworkManagerStandIn;
using test::runTask;
using Kinds = QList<ConnectivityKind>;

// The client over the host's plugin, with a stand-in NetworkManager.
TEST(WifiSsidClientOverTheHost, ReadsTheJoinedName)
{
    // Declared first and so destroyed last, since the plugin below is given its address.
    NetworkManagerStandIn networkManager;
    MessengerLink link;
    PluginRegistry registry(link.hostSide(), nullptr);
    WifiSsidPlugin::registerWith(registry.registrarFor(QStringLiteral("WifiSsidPlugin")),
        WifiSsidPlugin::Options{networkManager.address(), nullptr});
    WifiSsidClient client(link.applicationSide());

    networkManager.join("Office");
    EXPECT_EQ(runTask(client.getSsid()), QStringLiteral("Office"));
    // A network name is raw bytes. The first six are the UTF-8 form of two Chinese characters, and
    // 0xff can occur nowhere in UTF-8, so it becomes one replacement character and the rest of the
    // name survives.
    networkManager.join(QByteArray("\xe5\x8a\x9e\xe5\x85\xac\xff"));
    EXPECT_EQ(runTask(client.getSsid()), QStringLiteral(u"办公\uFFFD"));
    // Without a device there is no name, which is an ordinary empty result and not an error. The
    // permission stays granted all the same.
    networkManager.devices.clear();
    EXPECT_EQ(runTask(client.getSsid()), std::nullopt);
    EXPECT_EQ(runTask(client.checkPermission()), WifiSsidPermission::granted);
    EXPECT_EQ(runTask(client.requestPermission()), WifiSsidPermission::granted);
}

TEST(WifiSsidClient, DecodesThePermissionCodes)
{
    MessengerLink link;
    ChannelPeer host(link.hostSide());
    host.listen(QStringLiteral("wifi_ssid"));
    WifiSsidClient client(link.applicationSide());
    struct Case {
        QVariant code;
        WifiSsidPermission want;
    };
    // The last row is a null answer, which counts as denied, the cautious reading, and not as an
    // error.
    const Case cases[] = {
        {0, WifiSsidPermission::granted},
        {1, WifiSsidPermission::denied},
        {2, WifiSsidPermission::permanentlyDenied},
        {QVariant(), WifiSsidPermission::denied},
    };
    for (const Case &c : cases) {
        host.answer(QStringLiteral("wifi_ssid"), QStringLiteral("checkPermission"), MethodResult::success(c.code));
        EXPECT_EQ(runTask(client.checkPermission()), c.want) << c.code.toString().toStdString();
    }

    // A number outside 0 to 2 is refused with an exception instead of being mapped to denied. The
    // exception carries the raw value, so a log can show what the host sent.
    host.answer(QStringLiteral("wifi_ssid"), QStringLiteral("requestPermission"), MethodResult::success(3));
    try {
        runTask(client.requestPermission());
        // Reached only if no exception was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "3 is no permission";
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("INVALID_PERMISSION_STATE"));
        EXPECT_EQ(error.message(), QStringLiteral("Native wifi_ssid returned an invalid permission state."));
        EXPECT_EQ(error.details(), QVariant(3));
    }

    host.answer(QStringLiteral("wifi_ssid"), QStringLiteral("getSsid"),
        MethodResult::error(QStringLiteral("busy"), QStringLiteral("try later")));
    EXPECT_THROW(runTask(client.getSsid()), PlatformException) << "host errors reach the caller";
}

// Records every report of a connectivity source.
struct Reports {
    // Attach this before start or the first poll, or the first report is lost. The connection ends
    // with the source, but the lambda keeps this object's address, so it must stay in place while
    // the source can still report.
    explicit Reports(Connectivity &source)
    {
        QObject::connect(&source, &Connectivity::changed, &source, [this](const Kinds &kinds) { seen.append(kinds); });
    }
    QList<Kinds> seen;
};

TEST(NetworkManagerConnectivity, ReportsTheKindsOfTheActiveConnections)
{
    NetworkManagerStandIn networkManager;
    NetworkManagerConnectivity connectivity(networkManager.address());
    Reports reports(connectivity);
    connectivity.start();
    // The first report describes the state at the start, without any change having happened. No
    // connection is active yet, which is why the expected list below begins with none.
    ASSERT_TRUE(ChannelPeer::waitUntil([&reports] { return reports.seen.size() == 1; }));

    struct Step {
        QStringList types;
        Kinds want;
    };
    // Several types can fold into one kind: vpn, wireguard and tun are all vpn, gsm and cdma are
    // both mobile. Loopback adds nothing beside wireguard, an unlisted type such as bridge gives
    // other, and no connection gives none. The kinds come in a fixed order and not in that of the
    // types: cdma before bluetooth still yields bluetooth first.
    const Step steps[] = {
        {{QStringLiteral("802-11-wireless")}, {ConnectivityKind::wifi}},
        {{QStringLiteral("802-3-ethernet"), QStringLiteral("vpn")},
            {ConnectivityKind::ethernet, ConnectivityKind::vpn}},
        {{QStringLiteral("wireguard"), QStringLiteral("loopback")}, {ConnectivityKind::vpn}},
        {{QStringLiteral("tun")}, {ConnectivityKind::vpn}}, // unchanged: no report
        {{QStringLiteral("gsm")}, {ConnectivityKind::mobile}},
        {{QStringLiteral("cdma"), QStringLiteral("bluetooth")},
            {ConnectivityKind::bluetooth, ConnectivityKind::mobile}},
        {{QStringLiteral("bridge")}, {ConnectivityKind::other}},
        {{}, {ConnectivityKind::none}},
    };
    QList<Kinds> want{{ConnectivityKind::none}};
    for (const Step &step : steps) {
        networkManager.setActiveConnections(step.types);
        // Grows only when the kinds differ from the last ones. Eight steps add seven entries to
        // the initial one, because tun follows wireguard and both are vpn.
        if (want.last() != step.want) {
            want.append(step.want);
        }
        // For the unchanged step this holds at once, so a wrong extra report is caught by a later
        // count or by the full comparison at the end.
        ASSERT_TRUE(ChannelPeer::waitUntil([&] { return reports.seen.size() == want.size(); }))
            << step.types.join(QLatin1Char(',')).toStdString();
    }
    // Silence cannot be waited for, so a real change follows the repeat. Once the wifi report is
    // in, a wrong report for the repeat would stand before it in the list.
    networkManager.repeatActiveConnections();
    networkManager.setActiveConnections({QStringLiteral("802-11-wireless")});
    want.append({ConnectivityKind::wifi});
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return reports.seen.size() == want.size(); }));
    EXPECT_EQ(reports.seen, want) << "in order, each only when it changed";
    // Shows that the reports above came from NetworkManager and not from the polling fallback.
    EXPECT_FALSE(connectivity.fellBack());
}

// A source that is polled by hand.
class ListedInterfaces {
public:
    QList<PolledConnectivity::Interface> up;
    // Reads the list anew on each call, so a test changes what the next poll sees by assigning to
    // up. The lister points back to this object, which must outlive it.
    PolledConnectivity::Lister lister()
    {
        return [this] { return up; };
    }
};

TEST(NetworkManagerConnectivity, FallsBackToPollingWithoutNetworkManager)
{
    NetworkManagerStandIn networkManager(false);
    ListedInterfaces interfaces;
    interfaces.up = {{QStringLiteral("eth0"), QNetworkInterface::Ethernet}};
    // The factory is called when the fallback is needed. The folder it passes does not exist, so
    // no interface can be taken for a wireless one, and eth0 is judged by its type alone.
    NetworkManagerConnectivity connectivity(networkManager.address(), nullptr, [&interfaces] {
        return std::make_unique<PolledConnectivity>(nullptr, interfaces.lister(), QStringLiteral("/nonexistent"));
    });
    Reports reports(connectivity);
    connectivity.start();
    ASSERT_TRUE(ChannelPeer::waitUntil([&reports] { return !reports.seen.isEmpty(); }));
    EXPECT_TRUE(connectivity.fellBack());
    EXPECT_EQ(reports.seen, QList<Kinds>{{ConnectivityKind::ethernet}});
}

TEST(PolledConnectivity, ReportsOnlyChanges)
{
    QTemporaryDir net;
    // A "wireless" folder beneath the interface's name marks it as Wi-Fi, whatever type the system
    // reports for it.
    ASSERT_TRUE(QDir(net.path()).mkpath(QStringLiteral("wlp2s0/wireless")));
    ListedInterfaces interfaces;
    PolledConnectivity connectivity(nullptr, interfaces.lister(), net.path());
    Reports reports(connectivity);
    using Interface = PolledConnectivity::Interface;
    struct Step {
        QList<Interface> up;
        Kinds want;
    };
    // The third row reports wlp2s0 as Ethernet, yet the folder keeps it wifi, so no new report is
    // due. In the last row tap1 also claims to be Ethernet, but its name makes it vpn, and the
    // four interfaces together give vpn once.
    const Step steps[] = {
        {{}, {ConnectivityKind::none}},
        {{{QStringLiteral("wlp2s0"), QNetworkInterface::Ieee80211}}, {ConnectivityKind::wifi}},
        {{{QStringLiteral("wlp2s0"), QNetworkInterface::Ethernet}}, {ConnectivityKind::wifi}},
        {{{QStringLiteral("enp3s0"), QNetworkInterface::Ethernet},
             {QStringLiteral("tun0"), QNetworkInterface::Virtual}},
            {ConnectivityKind::ethernet, ConnectivityKind::vpn}},
        {{{QStringLiteral("wg0"), QNetworkInterface::Unknown}, {QStringLiteral("tap1"), QNetworkInterface::Ethernet},
             {QStringLiteral("ppp0"), QNetworkInterface::Ppp}, {QStringLiteral("modem"), QNetworkInterface::Ppp}},
            {ConnectivityKind::vpn}},
    };
    QList<Kinds> want;
    // The list is still empty here, so a poll made by start itself would give none, just as the
    // first step does.
    connectivity.start();
    for (const Step &step : steps) {
        interfaces.up = step.up;
        connectivity.poll();
        if (want.isEmpty() || want.last() != step.want) {
            want.append(step.want);
        }
        // A second poll of the same list must add nothing. Five steps thus leave four reports:
        // none, wifi, ethernet with vpn, and vpn.
        connectivity.poll();
    }
    EXPECT_EQ(reports.seen, want);
}

} // namespace
} // namespace tovrin
