// The TUN hand-over against a real TovrinCore: with TUN on and the system
// granting the authorisation, the apply hands over to a real core restart
// through the core action, and the core comes back connected with the
// configuration applied.

#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "providers/actions/core_action.h"
#include "providers/actions/setup_action.h"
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
#include "support/printers.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <variant>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

// Wires the provider container by hand: the service, controller and database are the real classes,
// while global state and the system are fakes that record calls and give set answers. The test can
// then count authorisations and restarts while a real process is replaced underneath.
class TunRestartTest : public ::testing::Test {
protected:
    // Builds from the bottom up, since each object takes references or pointers to earlier ones.
    // The container only gets raw pointers through its overrides, so the fixture keeps ownership.
    void SetUp() override
    {
        const QString home = home_.path();
        paths_ = std::make_unique<AppPath>(fixedPath(home), fixedPath(home + QStringLiteral("/tmp")));
        service_
            = std::make_unique<CoreService>(standInCoreOptions(home_.filePath(QStringLiteral("responses")), &events_));
        controller_ = std::make_unique<CoreController>(*service_, *paths_);
        const QString file = home_.filePath(QStringLiteral("database.sqlite"));
        db_ = std::make_unique<Database>(fixedPath(file), std::make_shared<MemorySecretStore>());

        // The real core listens on this port, so a free one keeps it clear of other listeners on
        // the machine. TUN is on from the start, and the fake system answers the authorisation
        // request with success.
        Config config;
        config.patchClashConfig.mixedPort = freeLoopbackPort();
        config.patchClashConfig.tun.enable = true;
        system_.authorizeAnswer = AuthorizeCode::success;
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(profileDatabaseProvider.overrideWithBuild(db_.get()));
        overrides.push_back(coreHandlerProvider.overrideWithBuild(controller_.get()));
        // The casts hand over the interface pointer that the provider is declared with, not the
        // fake's own type.
        overrides.push_back(globalStateProvider.overrideWithBuild(static_cast<GlobalState *>(&global_)));
        overrides.push_back(appPathProvider.overrideWithBuild(paths_.get()));
        overrides.push_back(systemProvider.overrideWithBuild(static_cast<System *>(&system_)));
        container_ = std::make_unique<ProviderContainer>(overrides);
        // The container is built from an override that points at global_, so the way back can only
        // be set once the container exists.
        global_.container = container_.get();
    }

    // The container goes first because its providers hold raw pointers to the database, controller
    // and service. These are closed while their objects still live.
    void TearDown() override
    {
        container_.reset();
        runTask(db_->close());
        runTask(service_->close(), 15s);
    }

    // Reads the process id out of the lifecycle's state. A state other than running gives nullopt,
    // so a missing core is not mistaken for a process id.
    [[nodiscard]] std::optional<qint64> corePid() const
    {
        const auto *running = std::get_if<DesktopCoreRunning>(&service_->lifecycle().state());
        return running != nullptr ? std::optional<qint64>(running->session.pid()) : std::nullopt;
    }

    // Members are destroyed in reverse order, so the folder is removed only after the objects that
    // use files in it.
    QTemporaryDir home_;
    std::unique_ptr<AppPath> paths_;
    CoreEventManager events_;
    std::unique_ptr<CoreService> service_;
    std::unique_ptr<CoreController> controller_;
    std::unique_ptr<Database> db_;
    RecordingGlobalState global_;
    FakeSystem system_;
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(TunRestartTest, AFreshAuthorisationRestartsTheRealCoreAndItComesBackConnected)
{
    runTask(container_->notifier(coreActionProvider).startCore(), 30s);
    ASSERT_EQ(container_->read(coreStatusProvider), CoreStatus::connected)
        << global_.shownTexts().join(u'\n').toStdString();
    // Copied out before the apply, because the restart replaces the session that holds it.
    const std::optional<qint64> before = corePid();
    ASSERT_TRUE(before.has_value());

    EXPECT_TRUE(runTask(container_->notifier(setupActionProvider).applyProfile(true), 30s))
        << global_.shownTexts().join(u'\n').toStdString();

    // Exactly one of each: the apply that follows the restart must neither ask again nor restart
    // again.
    EXPECT_EQ(system_.authorizeCalls, 1);
    EXPECT_EQ(container_->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
    EXPECT_EQ(container_->notifier(coreActionProvider).restartRequests(), 1);
    // The status alone would also read connected if the first core had simply kept running; a
    // different process id shows a new one.
    const std::optional<qint64> after = corePid();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(*after, *before) << "the core process was restarted";
    EXPECT_EQ(container_->read(coreStatusProvider), CoreStatus::connected);
    EXPECT_TRUE(runTask(controller_->isInit()));
    EXPECT_TRUE(global_.lastAppliedDigest.has_value()) << "the restart applied the configuration again";
    EXPECT_TRUE(global_.failures.isEmpty()) << global_.shownTexts().join(u'\n').toStdString();
}

} // namespace
