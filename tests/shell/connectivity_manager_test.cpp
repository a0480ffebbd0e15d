/*
 * Tests how ConnectivityManager turns reports of the network kind into reads of the Wi-Fi name and
 * publishes the result in currentSSIDProvider. The test plays both ends: it pushes reports through
 * PushedConnectivity and completes the reads that HeldWifiReader holds open, so it decides in
 * which order they finish. A read is known by its index, counted in the order the reads began.
 * Excluded names and safe mode are fixed before the manager is built, so the variants are
 * subclasses that pass other constructor arguments.
 */
#include "core/completer.h"
#include "manager/connectivity_manager.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/on_demand/location_permissions.h"
#include "providers/setup.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

namespace tovrin {
namespace {

using test::LogCapture;
using Kinds = QList<ConnectivityKind>;
const Kinds kWifi{ConnectivityKind::wifi};
const Kinds kEthernet{ConnectivityKind::ethernet};

// Reports only when the test pushes one.
class PushedConnectivity final : public Connectivity {
public:
    void start() override { ++starts; }
    void push(const Kinds &kinds) { report(kinds); }
    int starts = 0;
};

// Every read waits until the test answers it.
class HeldWifiReader final : public WifiSsidManager {
public:
    QCoro::Task<std::optional<QString>> getSsid() override
    {
        // A copy, not a reference: a later call may grow the vector and move its elements while
        // this coroutine is suspended. The copy shares its state with the stored one, which is the
        // one the test completes.
        const Completer<std::optional<QString>> read = reads.emplace_back();
        co_return co_await read.wait();
    }
    QCoro::Task<WifiSsidPermission> checkPermission() override { co_return WifiSsidPermission::granted; }
    QCoro::Task<WifiSsidPermission> requestPermission() override { co_return WifiSsidPermission::granted; }

    std::vector<Completer<std::optional<QString>>> reads;
};

// Lets resumed coroutines run on. Handling one event may post another, hence several passes.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

class ConnectivityManagerTest : public ::testing::Test {
protected:
    // The overrides must be complete before the container is built, and the container must exist
    // before the manager, which takes it by reference.
    explicit ConnectivityManagerTest(QStringList excluded = {QStringLiteral("Office")}, bool safeMode = false)
    {
        Config config;
        config.excludeSSIDs = std::move(excluded);
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(wifiSsidManagerProvider.overrideWithBuild(std::shared_ptr<WifiSsidManager>(reader)));
        overrides.push_back(safeModeProvider.overrideWithBuild(safeMode));
        container = std::make_unique<ProviderContainer>(overrides);
        manager = std::make_unique<ConnectivityManager>(
            *container, connectivity, [this](const Kinds &kinds) { reported.append(kinds); });
    }
    ~ConnectivityManagerTest() override
    {
        // Every read ends, so no coroutine outlives the test.
        for (auto &read : reader->reads) {
            read.complete(std::nullopt);
        }
        // Runs in the destructor's body, while the container and the other members still exist for
        // the coroutines that resume here.
        settle();
    }

    std::optional<QString> current() { return container->read(currentSSIDProvider); }
    void setExcluded(QStringList names) { container->notifier(excludeSSIDsProvider).set(std::move(names)); }
    // The vector's at() throws when the read was never started, so a wrong index fails the test.
    void answer(std::size_t read, const QString &ssid)
    {
        reader->reads.at(read).complete(ssid);
        settle();
    }

    LogCapture log;
    // Shared with the provider's override, so the test can answer reads that the manager starts
    // through the container.
    std::shared_ptr<HeldWifiReader> reader = std::make_shared<HeldWifiReader>();
    PushedConnectivity connectivity;
    std::unique_ptr<ProviderContainer> container;
    // Declared after the container and the connectivity it refers to, and so destroyed before
    // them.
    std::unique_ptr<ConnectivityManager> manager;
    QList<Kinds> reported;
};

TEST_F(ConnectivityManagerTest, ReportsReachTheCallbackAndReadOnWifi)
{
    EXPECT_EQ(connectivity.starts, 1);
    EXPECT_TRUE(reader->reads.empty()) << "nothing is delivered at once";

    connectivity.push(kWifi);
    ASSERT_EQ(reader->reads.size(), 1U);
    answer(0, QStringLiteral("Office"));
    EXPECT_EQ(current(), QStringLiteral("Office"));
    // "Office" is in the fixture's excluded names, so being on that network suspends the proxy.
    EXPECT_TRUE(container->read(suspendProvider));
    EXPECT_TRUE(log.contains(QStringLiteral("Wi-fi SSID: Office")));

    connectivity.push(kEthernet);
    EXPECT_EQ(current(), std::nullopt) << "leaving Wi-Fi clears the name";
    EXPECT_EQ(reader->reads.size(), 1U);
    EXPECT_EQ(reported, (QList<Kinds>{kWifi, kEthernet}));
}

class ConnectivityManagerWithoutExcludedNames : public ConnectivityManagerTest {
protected:
    ConnectivityManagerWithoutExcludedNames()
        : ConnectivityManagerTest({})
    {
    }
};

TEST_F(ConnectivityManagerWithoutExcludedNames, ReadsOnlyWhileNamesAreExcluded)
{
    connectivity.push(kWifi);
    // A second, different report that still contains Wi-Fi; with no excluded names it starts no
    // read either.
    connectivity.push({ConnectivityKind::wifi, ConnectivityKind::vpn});
    EXPECT_TRUE(reader->reads.empty());
    EXPECT_EQ(current(), std::nullopt);

    setExcluded({QStringLiteral("Office")});
    ASSERT_EQ(reader->reads.size(), 1U) << "the first excluded name reads at once";
    answer(0, QStringLiteral("Office"));
    EXPECT_EQ(current(), QStringLiteral("Office"));

    setExcluded({QStringLiteral("Office"), QStringLiteral("Cafe")});
    EXPECT_EQ(reader->reads.size(), 1U) << "another name changes nothing";

    setExcluded({});
    EXPECT_EQ(current(), std::nullopt) << "removing the last name clears it";
    EXPECT_EQ(reader->reads.size(), 1U);
}

TEST_F(ConnectivityManagerTest, OnlyTheNewestReadPublishes)
{
    connectivity.push(kWifi);
    // Adding the VPN changes the report while Wi-Fi stays, so a second read starts with the first
    // still open.
    connectivity.push({ConnectivityKind::wifi, ConnectivityKind::vpn});
    ASSERT_EQ(reader->reads.size(), 2U);

    // Answered in reverse: "Second" is published, and the late "First" must neither replace it nor
    // be logged.
    answer(1, QStringLiteral("Second"));
    answer(0, QStringLiteral("First"));
    EXPECT_EQ(current(), QStringLiteral("Second")) << "the first read finished last";
    EXPECT_FALSE(log.contains(QStringLiteral("Wi-fi SSID: First")));
}

TEST_F(ConnectivityManagerTest, GrantingThePermissionReadsAgain)
{
    connectivity.push(kWifi);
    answer(0, QStringLiteral("Office"));
    // No new report is pushed, so the second read comes from the permission alone.
    container->notifier(locationPermissionsProvider).setState(WifiSsidPermission::granted);
    ASSERT_EQ(reader->reads.size(), 2U);
    answer(1, QStringLiteral("Cafe"));
    EXPECT_EQ(current(), QStringLiteral("Cafe"));
}

TEST_F(ConnectivityManagerTest, AFailingReadClearsTheName)
{
    connectivity.push(kWifi);
    answer(0, QStringLiteral("Office"));
    // Checked first, so that the suspension seen to be gone below was really there.
    ASSERT_TRUE(container->read(suspendProvider));

    connectivity.push({ConnectivityKind::wifi, ConnectivityKind::vpn});
    reader->reads.at(1).completeError(std::runtime_error("channel gone"));
    settle();
    EXPECT_EQ(current(), std::nullopt);
    EXPECT_FALSE(container->read(suspendProvider)) << "an unreadable name never pauses the proxy";
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to read the Wi-Fi SSID: channel gone")));
}

TEST_F(ConnectivityManagerTest, AManagerGoneBeforeTheAnswerPublishesNothing)
{
    connectivity.push(kWifi);
    // The read is still suspended here and resumes only after the manager is destroyed, so it must
    // not publish on its behalf.
    manager.reset();
    answer(0, QStringLiteral("Office"));
    EXPECT_EQ(current(), std::nullopt);
}

class ConnectivityManagerInSafeMode : public ConnectivityManagerTest {
protected:
    ConnectivityManagerInSafeMode()
        : ConnectivityManagerTest({QStringLiteral("Office")}, true)
    {
    }
};

TEST_F(ConnectivityManagerInSafeMode, ClearsTheName)
{
    // Set by hand, so that there is a name to clear. "Office" is excluded here too, so it is safe
    // mode that stops the read.
    container->notifier(currentSSIDProvider).set(QStringLiteral("Office"));
    connectivity.push(kWifi);
    EXPECT_TRUE(reader->reads.empty());
    EXPECT_EQ(current(), std::nullopt);
}

} // namespace
} // namespace tovrin
