// The core manager between the real actions and a real TovrinCore (the
// stand-in): live settings changes become one live update of the running
// core, turning TUN on with the system granting it ends in a restart of the
// core process, and a core that dies is reported only to a user in front.

#include "../views/core_live_fixture.h"

#include "common/async/debouncer.h"
#include "support/hand_fired_timers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <signal.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using LiveUpdateTimers = test::HandFiredTimers<OneShotTimers>;

/// A bare started stand-in core under a container with real actions, a
/// core manager with the real actions, a system that grants TUN, and the
/// process-wide debouncer on hand-fired timers.
class CoreLiveUpdateTest : public test::CoreLiveFixture {
protected:
    void SetUp() override
    {
        debouncer().setTimers(timers);
        system_.authorizeAnswer = AuthorizeCode::success;
        startCore(false);
        if (!HasFatalFailure()) {
            service_->handed.clear();
        }
    }

    void TearDown() override
    {
        CoreLiveFixture::TearDown();
        debouncer().setTimers(qtOneShotTimers());
    }

    void changePatch(const std::function<void(PatchClashConfig &)> &change)
    {
        container_->notifier(patchClashConfigProvider).update([&change](PatchClashConfig patch) {
            change(patch);
            return patch;
        });
    }

    /// The pending debounce windows, fired once.
    int firePending()
    {
        int fired = 0;
        const auto started = timers->started;
        for (const auto &timer : started) {
            if (!timer.handle.expired()) {
                ++fired;
                timer.fire();
            }
        }
        return fired;
    }

    [[nodiscard]] std::optional<qint64> corePid() const
    {
        const auto *running = std::get_if<DesktopCoreRunning>(&service_->lifecycle().state());
        return running != nullptr ? std::optional<qint64>(running->session.pid()) : std::nullopt;
    }

    std::shared_ptr<LiveUpdateTimers> timers = std::make_shared<LiveUpdateTimers>();
};

TEST_F(CoreLiveUpdateTest, ABurstOfLiveChangesSendsOneUpdateAfterTheDebounce)
{
    for (const LogLevel level : {LogLevel::debug, LogLevel::warning, LogLevel::error}) {
        changePatch([level](PatchClashConfig &patch) { patch.logLevel = level; });
    }
    changePatch([](PatchClashConfig &patch) { patch.allowLan = !patch.allowLan; });
    QCoreApplication::processEvents();
    EXPECT_EQ(service_->count(CoreMethod::updateConfig), 0) << "nothing before the debounce";
    ASSERT_EQ(firePending(), 1) << "one debounce window for the whole burst";
    EXPECT_TRUE(test::waitLong([this] { return service_->count(CoreMethod::updateConfig) == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(service_->count(CoreMethod::updateConfig), 1);
    EXPECT_EQ(service_->count(CoreMethod::setupConfig), 0) << "live changes need no re-apply";
    EXPECT_TRUE(global_.failures.isEmpty()) << global_.shownTexts().join(u'\n').toStdString();
}

TEST_F(CoreLiveUpdateTest, TurningTunOnWithAGrantRestartsTheCore)
{
    const std::optional<qint64> before = corePid();
    ASSERT_TRUE(before.has_value());
    changePatch([](PatchClashConfig &patch) { patch.tun.enable = true; });
    ASSERT_EQ(firePending(), 1);
    EXPECT_TRUE(test::waitLong([this, before] {
        const CoreAction &core = container_->notifier(coreActionProvider);
        const std::optional<qint64> pid = corePid();
        return core.restartRequests() == 1 && !core.restarting() && pid.has_value() && *pid != *before;
    })) << global_.shownTexts().join(u'\n').toStdString();
    // The live update that asked for the restart hears its answer.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(container_->read(coreStatusProvider), CoreStatus::connected);
    EXPECT_EQ(system_.authorizeCalls, 1);
    EXPECT_EQ(container_->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
    const std::optional<qint64> after = corePid();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(*after, *before) << "the core process was restarted";
    EXPECT_TRUE(global_.failures.isEmpty()) << global_.shownTexts().join(u'\n').toStdString();
}

/// A core process that dies, with the window in the given state.
class CoreLiveCrashTest : public CoreLiveUpdateTest, public ::testing::WithParamInterface<AppLifecycleState> { };

TEST_P(CoreLiveCrashTest, ACoreThatDiesDisconnectsAndIsShownOnlyToAUserInFront)
{
    const std::optional<qint64> pid = corePid();
    ASSERT_TRUE(pid.has_value());
    lifecycle_.report(GetParam());
    ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGKILL), 0);
    EXPECT_TRUE(test::waitLong([this] { return container_->read(coreStatusProvider) == CoreStatus::disconnected; }));
    QCoreApplication::processEvents();
    if (GetParam() != AppLifecycleState::resumed) {
        EXPECT_TRUE(notices->notices.isEmpty());
        return;
    }
    ASSERT_EQ(notices->notices.size(), 1);
    EXPECT_EQ(notices->notices.front().second, MessageLevel::error);
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, CoreLiveCrashTest, ::testing::Values(AppLifecycleState::hidden, AppLifecycleState::resumed));

} // namespace
} // namespace tovrin
