#include "common/dialogs/dialog.h"
#include "l10n/app_localizations.h"
#include "manager/proxy_manager.h"
#include "plugins/proxy/proxy.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/system_proxy_queue.h"
#include "providers/state/tray.h"

#include "system/fake_tools.h"

#include "support/notice_host.h"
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

/// A desktop whose proxy settings cannot be written: the start runs, fails,
/// and the user is told why.
struct FailingDesktop {
    const char *name;
    /// The fake gsettings' body ("" for none on PATH).
    const char *gsettings;
    /// What the English notice says after "could not be set: ".
    const char *reason;
    const char *chineseReason;
};

class SystemProxyFailureTest : public ::testing::TestWithParam<FailingDesktop> {
protected:
    SystemProxyFailureTest()
    {
        host_ = std::make_shared<test::NoticeHost>();
        dialogs.setHost(host_);
        if (*GetParam().gsettings != '\0') {
            tools_.add(QStringLiteral("gsettings"), QString::fromUtf8(GetParam().gsettings));
        }
        // Neither KDE's tools nor anything else the machine has.
        tools_.add(QStringLiteral("which"), QStringLiteral("exit 1"));
        auto network = container_.read(networkSettingProvider);
        network.systemProxy = true;
        container_.notifier(networkSettingProvider).set(network);
    }
    ~SystemProxyFailureTest() override
    {
        // The stop a reverted switch queued runs its tools still: wait for
        // it, so nothing resumes after the proxy has gone.
        test::runTask(queue_.apply(container_.read(proxyStateProvider)));
        dialogs.setHost(nullptr);
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    }
    SystemProxyFailureTest(const SystemProxyFailureTest &) = delete;
    SystemProxyFailureTest &operator=(const SystemProxyFailureTest &) = delete;

    /// Starts the proxy and waits for the notice of the failed start.
    void startAndFail()
    {
        container_.notifier(runTimeProvider).set(1000);
        ASSERT_TRUE(test::waitUntil([this] { return !host_->notices.isEmpty(); }));
    }

    std::shared_ptr<test::NoticeHost> host_;
    FakeTools tools_{FakeTools::Path::alone};
    SystemProxy proxy_{processRun(), ProxyPlatform::desktopLinux};
    SystemProxyQueue queue_{proxy_};
    ProviderContainer container_{{systemProxyQueueProvider.overrideWithBuild(&queue_)}};
};

TEST_P(SystemProxyFailureTest, AFailedStartIsShownAndTheSwitchGoesOff)
{
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    const auto tray = container_.listen(trayStateProvider, [](const auto &, const auto &) {});
    ProxyManager manager(container_);
    ASSERT_TRUE(container_.read(trayStateProvider).systemProxy);
    startAndFail();
    ASSERT_EQ(host_->notices.size(), 1);
    EXPECT_EQ(host_->notices[0].first,
        QStringLiteral("The system proxy could not be set: ") + QString::fromUtf8(GetParam().reason)
            + QStringLiteral(". It has been turned off."));
    EXPECT_EQ(host_->notices[0].second, MessageLevel::error);
    // The switch and the tray's row say what is applied, and nothing is
    // recorded as set: the next start does not try again unasked.
    EXPECT_FALSE(container_.read(networkSettingProvider).systemProxy);
    EXPECT_FALSE(container_.read(trayStateProvider).systemProxy);
    EXPECT_FALSE(container_.read(proxyStateProvider).systemProxy);
    // The stop the switch change queued fails too, and says nothing.
    test::runTask(queue_.apply(container_.read(proxyStateProvider)));
    EXPECT_EQ(host_->notices.size(), 1);
}

TEST_P(SystemProxyFailureTest, TheNoticeSpeaksTheUsersLanguage)
{
    AppLocalizations::load(Locale{"zh", std::nullopt, "CN"});
    ProxyManager manager(container_);
    startAndFail();
    ASSERT_EQ(host_->notices.size(), 1);
    EXPECT_EQ(host_->notices[0].first,
        QStringLiteral("无法设置系统代理：") + QString::fromUtf8(GetParam().chineseReason)
            + QStringLiteral("。已将其关闭。"));
}

TEST_P(SystemProxyFailureTest, AStartTheUserHasOvertakenChangesNothing)
{
    ProxyManager manager(container_);
    container_.notifier(runTimeProvider).set(1000);
    container_.notifier(runTimeProvider).set(std::nullopt);
    test::runTask(queue_.apply(container_.read(proxyStateProvider)));
    EXPECT_TRUE(host_->notices.isEmpty());
    EXPECT_TRUE(container_.read(networkSettingProvider).systemProxy);
}

INSTANTIATE_TEST_SUITE_P(Desktops, SystemProxyFailureTest,
    ::testing::Values(FailingDesktop{"GsettingsRefuses",
                          "[ \"$1\" = list-keys ] && exit 0; echo 'Failed to commit: no session bus' >&2; exit 1",
                          "gsettings exited with code 1 (Failed to commit: no session bus)",
                          "gsettings 以退出码 1 结束 (Failed to commit: no session bus)"},
        FailingDesktop{"NothingKept", "[ \"$1\" = get ] && echo \"'none'\"; exit 0",
            "the settings were not kept (the session bus may be unreachable)", "设置未被保存（会话总线可能无法连接）"},
        FailingDesktop{"NoGnomeNorKde", "", "this desktop has no GNOME or KDE proxy settings",
            "当前桌面没有 GNOME 或 KDE 的代理设置"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tovrin
