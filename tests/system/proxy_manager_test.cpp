#include "manager/proxy_manager.h"
#include "plugins/proxy/proxy.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/system_proxy_queue.h"
#include "providers/state/tray.h"

#include "system/fake_tools.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::FakeTools;

class ProxyManagerTest : public ::testing::Test {
protected:
    ProxyManagerTest()
    {
        tools_.addAt(QStringLiteral("/usr/sbin/networksetup"),
            QStringLiteral("[ \"$1\" = -listallnetworkservices ] && echo Wi-Fi; exit 0"));
    }

    /// Waits until the queue has run everything asked of it so far.
    void drain() { test::runTask(queue_.apply(container_.read(proxyStateProvider))); }

    /// The runs so far: one "list" per enumeration, then the first command of each.
    [[nodiscard]] QStringList runs() const
    {
        QStringList found;
        for (const QString &call : tools_.calls()) {
            if (call.contains(QStringLiteral("-setautoproxystate"))) {
                found << QStringLiteral("stop");
            } else if (call.contains(QStringLiteral("-setwebproxy|"))) {
                found << QStringLiteral("start ") + call.section(QLatin1Char('|'), 4, 4);
            }
        }
        return found;
    }

    FakeTools tools_;
    ProcessRunner runner_{toolRootLookup(tools_.root())};
    SystemProxy proxy_{processRun(runner_), ProxyPlatform::macos};
    SystemProxyQueue queue_{proxy_};
    ProviderContainer container_{{systemProxyQueueProvider.overrideWithBuild(&queue_)}};
};

TEST_F(ProxyManagerTest, ALaunchRunsOneStopAndEachChangeOneStartOrStop)
{
    ProxyManager manager(container_);
    ASSERT_TRUE(test::waitUntil([this] { return runs().size() == 1; }));
    container_.notifier(runTimeProvider).set(1000);
    ASSERT_TRUE(test::waitUntil([this] { return runs().size() == 2; }));
    auto patch = container_.read(patchClashConfigProvider);
    patch.mixedPort = 7891;
    container_.notifier(patchClashConfigProvider).set(patch);
    ASSERT_TRUE(test::waitUntil([this] { return runs().size() == 3; }));
    container_.notifier(runTimeProvider).set(std::nullopt);
    ASSERT_TRUE(test::waitUntil([this] { return runs().size() == 4; }));
    test::runTask(queue_.close());
    EXPECT_EQ(runs(),
        (QStringList{QStringLiteral("stop"), QStringLiteral("start 7890"), QStringLiteral("start 7891"),
            QStringLiteral("stop"), QStringLiteral("stop")}));
}

TEST_F(ProxyManagerTest, AnEqualStateQueuesNothing)
{
    container_.notifier(runTimeProvider).set(1000);
    ProxyManager manager(container_);
    auto network = container_.read(networkSettingProvider);
    const QStringList same = network.bypassDomain;
    network.bypassDomain = QStringList(same.begin(), same.end());
    network.autoSetSystemDns = !network.autoSetSystemDns;
    container_.notifier(networkSettingProvider).set(network);
    drain();
    // The launch's start, then the drain's own.
    EXPECT_EQ(runs(), (QStringList{QStringLiteral("start 7890"), QStringLiteral("start 7890")}));
}

} // namespace
} // namespace tovrin
