/*
 * Checks where the local socket lives, how long the core guard waits and which local address is
 * picked. The folder tests build real folders with chosen modes and owners under a temporary
 * directory, pass them to privateSocketFolder and inspect the result with lstat. The address tests
 * swap the shared interface lister for a fixed list, and their fixture puts the old one back so
 * that other tests see the real system again.
 */
#include "base/constants.h"
#include "base/network_ext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace tovrin;

TEST(Constants, UnixSocketPathIsDrawnOnceInAnOwnerOnlyFolder)
{
    const QString folder = socketFolder();
    const QRegularExpression shape(
        QStringLiteral("^") + QRegularExpression::escape(folder) + QStringLiteral("/[0-9a-f]{16}\\.sock$"));
    EXPECT_TRUE(shape.match(unixSocketPath()).hasMatch()) << unixSocketPath().toStdString();
    // Equal addresses mean both calls return a reference to one stored string, so the sixteen hex
    // digits stay the same for the whole process.
    EXPECT_EQ(&unixSocketPath(), &unixSocketPath());
    EXPECT_FALSE(unixSocketPath().startsWith(QStringLiteral("/tmp/PondrelSocket_")));
    struct stat info { };
    // lstat does not follow links, so a link in the folder's place would fail the directory check
    // below.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    // 077 selects the group and other bits: 0700 leaves 0, while 0755 would leave 055.
    EXPECT_EQ(info.st_mode & 077, 0U);
}

TEST(Constants, TheSocketFolderIsTheRuntimeFolderOnlyWhenItIsTheUsersAlone)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home/TovrinVPN"));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const QString ownRuntime = runtime + QStringLiteral("/TovrinVPN");
    // Each case sets up the disk, then names the runtime folder to offer and the folder that must
    // come back. A refused runtime folder gives home.
    const struct {
        const char *name;
        std::function<void()> prepare;
        QString runtime;
        QString expected;
    } cases[] = {
        {"an owner-only runtime folder",
            [&] {
                // The mode mkpath gives depends on the process umask, so chmod sets it outright.
                QDir().mkpath(runtime);
                ::chmod(QFile::encodeName(runtime).constData(), 0700);
            },
            runtime, ownRuntime},
        {"no runtime folder set", [] {}, QString(), home},
        {"a relative runtime folder", [] {}, QStringLiteral("run"), home},
        {"a runtime folder that does not exist", [] {}, runtime, home},
        {"a runtime folder others may enter",
            [&] {
                QDir().mkpath(runtime);
                ::chmod(QFile::encodeName(runtime).constData(), 0755);
            },
            runtime, home},
        {"a runtime folder that is a link",
            [&] {
                // The link's target is itself owner-only, which leaves the link as the sole reason
                // to refuse it.
                QDir().mkpath(dir.filePath(QStringLiteral("real")));
                ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("real"))).constData(), 0700);
                QFile::link(dir.filePath(QStringLiteral("real")), runtime);
            },
            runtime, home},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share these paths, so leftovers would decide the next one. This call takes
        // away a link, and removeRecursively on the next line takes away a real folder.
        QFile::remove(runtime);
        QDir(runtime).removeRecursively();
        QDir(dir.filePath(QStringLiteral("real"))).removeRecursively();
        QDir(home).removeRecursively();
        c.prepare();
        const QString folder = privateSocketFolder(c.runtime, home);
        EXPECT_EQ(folder, c.expected);
        struct stat info { };
        // No case creates the expected folder itself, so this also shows that privateSocketFolder
        // made it, with mode 0700.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700U);
    }
}

TEST(Constants, AFolderOfAnotherAccountIsNeverTheSocketFolder)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another account needs root";
    }
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
    // The mode is 0700, so only the foreign owner can rule the runtime folder out.
    EXPECT_EQ(privateSocketFolder(runtime, home), home);
    QDir().mkpath(home);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    // With both candidates owned by another account there is no folder left, and the result is an
    // empty string.
    EXPECT_EQ(privateSocketFolder(runtime, home), QString());
}

TEST(Constants, CoreGuard)
{
    // Both results fit 5000 ms plus twice the argument: 5000 + 2 × 3000 = 11000, and 0 leaves
    // 5000.
    EXPECT_EQ(coreGuardFor(3000), std::chrono::milliseconds(11000));
    EXPECT_EQ(coreGuardFor(0), std::chrono::milliseconds(5000));
    EXPECT_FALSE(feature.windowBlur);
}

namespace {

// listNetworkInterfaces() hands out a reference to a process-wide callable. Saving it in SetUp and
// assigning it back in TearDown keeps a fixed list from leaking into later tests.
class FixedInterfaces : public ::testing::Test {
protected:
    void SetUp() override { saved_ = listNetworkInterfaces(); }
    void TearDown() override { listNetworkInterfaces() = saved_; }
    void use(QList<NetworkInterface> interfaces)
    {
        // The list is captured by value because the lister runs after use() has returned. Its bool
        // argument is ignored.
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
    // Case does not matter, and "en0" and "eth0" count as Wi-Fi while "en1" and "eth1" do not.
    for (const char *name : {"wlan0", "Wi-Fi 2", "en0", "eth0", "WLAN"}) {
        EXPECT_TRUE(NetworkInterfaceExt::isWifi({QString::fromLatin1(name), {}})) << name;
    }
    for (const char *name : {"en1", "eth1", "docker0", "lo"}) {
        EXPECT_FALSE(NetworkInterfaceExt::isWifi({QString::fromLatin1(name), {}})) << name;
    }
}

TEST_F(FixedInterfaces, WifiFirstThenIPv4ThenIPv4Address)
{
    // docker0 comes first and has an IPv4 address, yet wlan0 wins by name; inside wlan0 the IPv4
    // address beats the IPv6 one listed before it.
    use({{"docker0", {v4("172.17.0.1")}}, {"wlan0", {v6("fe80::1"), v4("192.168.1.5")}}});
    EXPECT_EQ(getLocalIpAddress(), "192.168.1.5");

    // Without Wi-Fi, the interface holding an IPv4 address goes ahead of the earlier IPv6-only
    // one.
    use({{"tun0", {v6("fd00::2")}}, {"enp3s0", {v4("10.0.0.2")}}});
    EXPECT_EQ(getLocalIpAddress(), "10.0.0.2");

    // A Wi-Fi interface without addresses does not end the search.
    use({{"wlan0", {}}, {"tun0", {v6("fd00::2")}}});
    EXPECT_EQ(getLocalIpAddress(), "fd00::2");

    use({{"wlan0", {}}});
    EXPECT_EQ(getLocalIpAddress(), "");
}

TEST(NetworkInterfaces, SystemListLeavesOutLoopback)
{
    // This reads the machine's real interfaces, so it also passes where there are none.
    for (const NetworkInterface &iface : systemNetworkInterfaces(false)) {
        for (const NetworkAddress &a : iface.addresses) {
            EXPECT_NE(a.address, "127.0.0.1");
            EXPECT_NE(a.address, "::1");
        }
    }
}
