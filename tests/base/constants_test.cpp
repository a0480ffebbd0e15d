#include "base/constants.h"
#include "base/network_ext.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace tovrin;

TEST(Constants, UnixSocketPathIsDrawnOnce)
{
    static const QRegularExpression shape(QStringLiteral("^/tmp/PondrelSocket_(0|[1-9][0-9]{0,3})\\.sock$"));
    EXPECT_TRUE(shape.match(unixSocketPath()).hasMatch()) << unixSocketPath().toStdString();
    EXPECT_EQ(&unixSocketPath(), &unixSocketPath());
}

TEST(Constants, CoreGuard)
{
    EXPECT_EQ(coreGuardFor(3000), std::chrono::milliseconds(11000));
    EXPECT_EQ(coreGuardFor(0), std::chrono::milliseconds(5000));
    EXPECT_FALSE(feature.windowBlur);
}

namespace {

class FixedInterfaces : public ::testing::Test {
protected:
    void SetUp() override { saved_ = listNetworkInterfaces(); }
    void TearDown() override { listNetworkInterfaces() = saved_; }
    void use(QList<NetworkInterface> interfaces)
    {
        listNetworkInterfaces() = [interfaces](bool) { return interfaces; };
    }

private:
    NetworkInterfaceLister saved_;
};

NetworkAddress v4(const char *a)
{
    return {QString::fromLatin1(a), true};
}
NetworkAddress v6(const char *a)
{
    return {QString::fromLatin1(a), false};
}

} // namespace

TEST(NetworkInterfaceExt, IsWifi)
{
    for (const char *name : {"wlan0", "Wi-Fi 2", "en0", "eth0", "WLAN"}) {
        EXPECT_TRUE(NetworkInterfaceExt::isWifi({QString::fromLatin1(name), {}})) << name;
    }
    for (const char *name : {"en1", "eth1", "docker0", "lo"}) {
        EXPECT_FALSE(NetworkInterfaceExt::isWifi({QString::fromLatin1(name), {}})) << name;
    }
}

TEST_F(FixedInterfaces, WifiFirstThenIPv4ThenIPv4Address)
{
    use({{"docker0", {v4("172.17.0.1")}}, {"wlan0", {v6("fe80::1"), v4("192.168.1.5")}}});
    EXPECT_EQ(getLocalIpAddress(), "192.168.1.5");

    use({{"tun0", {v6("fd00::2")}}, {"enp3s0", {v4("10.0.0.2")}}});
    EXPECT_EQ(getLocalIpAddress(), "10.0.0.2");

    use({{"wlan0", {}}, {"tun0", {v6("fd00::2")}}});
    EXPECT_EQ(getLocalIpAddress(), "fd00::2");

    use({{"wlan0", {}}});
    EXPECT_EQ(getLocalIpAddress(), "");
}

TEST(NetworkInterfaces, SystemListLeavesOutLoopback)
{
    for (const NetworkInterface &iface : systemNetworkInterfaces(false)) {
        for (const NetworkAddress &a : iface.addresses) {
            EXPECT_NE(a.address, "127.0.0.1");
            EXPECT_NE(a.address, "::1");
        }
    }
}
