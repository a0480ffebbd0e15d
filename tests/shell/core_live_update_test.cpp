// The core manager between the real actions and a real TovrinCore (the
// stand-in): live settings changes become one live update of the running
// core, turning TUN on with the system granting it ends in a restart of the
// core process, and a core that dies is reported only to a user in front.

#include "common/async/debouncer.h"
#include "common/dialogs/dialog.h"
#include "common/settings/memory_secret_store.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "manager/app_lifecycle.h"
#include "manager/core_manager.h"
#include "providers/actions/core_action.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/global_state_fake.h"
#include "providers/fakes/system_fake.h"
#include "providers/seams/global_state.h"
#include "providers/seams/system.h"

#include "support/fixed_path.h"
#include "support/free_port.h"
#include "support/hand_fired_timers.h"
#include "support/live_core.h"
#include "support/notice_host.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QCoreApplication>
#include <QTemporaryDir>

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

/// The stand-in core's service, counting the calls of each method it sends.
class CountingCoreService final : public CoreService {
public:
    using CoreService::CoreService;

    QMap<CoreMethod, int> counts;

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
        std::optional<std::chrono::milliseconds> timeout, JsonKind expected) override
    {
        ++counts[method];
        co_return co_await CoreService::invokeMethod(method, std::move(arguments), timeout, expected);
    }
};

/// A started stand-in core under a container with real actions, a core
/// manager with the real actions, a system that grants TUN, and the
/// process-wide debouncer on hand-fired timers.
class CoreLiveUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        debouncer().setTimers(timers);
        dialogs.setHost(notices);
        const QString home = home_.path();
        paths_ = std::make_unique<AppPath>(test::fixedPath(home), test::fixedPath(home + QStringLiteral("/tmp")));
        service_ = std::make_unique<CountingCoreService>(
            test::standInCoreOptions(home_.filePath(QStringLiteral("responses")), &events_));
        controller_ = std::make_unique<CoreController>(*service_, *paths_);
        db_ = std::make_unique<Database>(
            test::fixedPath(home_.filePath(QStringLiteral("database.sqlite"))), std::make_shared<MemorySecretStore>());

        Config config;
        config.patchClashConfig.mixedPort = test::freeLoopbackPort();
        system_.authorizeAnswer = AuthorizeCode::success;
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(profileDatabaseProvider.overrideWithBuild(db_.get()));
        overrides.push_back(coreHandlerProvider.overrideWithBuild(controller_.get()));
        overrides.push_back(globalStateProvider.overrideWithBuild(static_cast<GlobalState *>(&global_)));
        overrides.push_back(appPathProvider.overrideWithBuild(paths_.get()));
        overrides.push_back(systemProvider.overrideWithBuild(static_cast<System *>(&system_)));
        container_ = std::make_unique<ProviderContainer>(overrides);
        global_.container = container_.get();

        manager_ = test::startLiveCore(
            *container_, lifecycle_, events_, [this] { return global_.shownTexts().join(u'\n'); });
        ASSERT_NE(manager_, nullptr);
        service_->counts.clear();
    }

    void TearDown() override
    {
        manager_.reset();
        debouncer().cancel(FunctionTag::updateConfig);
        debouncer().cancel(FunctionTag::applyProfile);
        debouncer().setTimers(qtOneShotTimers());
        dialogs.setHost(nullptr);
        container_.reset();
        test::runTask(db_->close());
        test::runTask(service_->close(), 15s);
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
    std::shared_ptr<test::NoticeHost> notices = std::make_shared<test::NoticeHost>();
    QTemporaryDir home_;
    std::unique_ptr<AppPath> paths_;
    CoreEventManager events_;
    std::unique_ptr<CountingCoreService> service_;
    std::unique_ptr<CoreController> controller_;
    std::unique_ptr<Database> db_;
    test::RecordingGlobalState global_;
    test::FakeSystem system_;
    std::unique_ptr<ProviderContainer> container_;
    AppLifecycle lifecycle_;
    std::unique_ptr<CoreManager> manager_;
};

TEST_F(CoreLiveUpdateTest, ABurstOfLiveChangesSendsOneUpdateAfterTheDebounce)
{
    for (const LogLevel level : {LogLevel::debug, LogLevel::warning, LogLevel::error}) {
        changePatch([level](PatchClashConfig &patch) { patch.logLevel = level; });
    }
    changePatch([](PatchClashConfig &patch) { patch.allowLan = !patch.allowLan; });
    QCoreApplication::processEvents();
    EXPECT_EQ(service_->counts.value(CoreMethod::updateConfig), 0) << "nothing before the debounce";
    ASSERT_EQ(firePending(), 1) << "one debounce window for the whole burst";
    EXPECT_TRUE(test::waitLong([this] { return service_->counts.value(CoreMethod::updateConfig) == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(service_->counts.value(CoreMethod::updateConfig), 1);
    EXPECT_EQ(service_->counts.value(CoreMethod::setupConfig), 0) << "live changes need no re-apply";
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
