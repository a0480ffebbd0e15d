/*
 * Gives each test a provider container wired to an opened database and a started core controller,
 * and takes it all down afterwards. SetUp builds from the bottom up: dialog host, database, core
 * service, controller, and then the container, whose overrides point at objects the fixture owns.
 * The subscriptions opened last stay open until TearDown, which closes them and drops the
 * container before the database and the service beneath it are closed. Between writing through the
 * action and reading through the helpers, a test calls drain so that queued database work reaches
 * the profile list.
 */
#pragma once

// A container with a real profile database in a throw-away home, the
// profile paths inside it and a real stand-in core behind the core facade;
// the shell's seams and the other actions are recording fakes.

#include "common/dialogs/dialog.h"
#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "fakes/action_ports_fake.h"
#include "fakes/global_state_fake.h"
#include "fakes/root_navigator_fake.h"
#include "l10n/app_localizations.h"
#include "providers/actions/profiles_action.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/seams/root_navigator.h"
#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/notice_host.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/temp_home.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tovrin::test {

/// Answers the age-key prompt from a script and records notices.
class ScriptedDialogHost : public NoticeHost {
public:
    /// The answers of the next prompts, in order; none dismisses.
    QList<std::optional<QString>> answers;
    // Counts dismissed prompts too, so it can exceed the number of scripted answers.
    int prompts = 0;

    QCoro::Task<std::optional<QVariant>> showFloatingDialog(DialogContent, DialogContext, bool) override
    {
        ++prompts;
        // The emptiness check comes first because takeFirst needs a non-empty list. With one
        // answer scripted, the first prompt gets it and the second is dismissed.
        const std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
        co_return answer ? std::optional<QVariant>(*answer) : std::nullopt;
    }
};

class ProfilesActionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace std::chrono_literals;
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        host_ = std::make_shared<ScriptedDialogHost>();
        dialogs.setHost(host_);
        const QString file = home_.filePath(QStringLiteral("database.sqlite"));
        db_ = std::make_unique<Database>(fixedPath(file), secrets_);

        // The service keeps its responses under the same "h" directory that paths_ points at, and
        // gets the address of events_.
        service_ = std::make_unique<CoreService>(
            standInCoreOptions(home_.filePath(QStringLiteral("h/responses")), &events_));
        controller_ = std::make_unique<CoreController>(*service_, paths_);
        runTask(controller_->start(), 15s);
        // A failure here leaves SetUp before the container exists, which is why TearDown tests
        // container_ before draining.
        ASSERT_TRUE(runTask(controller_->init(12), 15s));

        container_ = std::make_unique<ProviderContainer>(std::vector<BuildOverride>{
            profileDatabaseProvider.overrideWithBuild(db_.get()),
            coreHandlerProvider.overrideWithBuild(controller_.get()),
            appPathProvider.overrideWithBuild(&paths_),
            globalStateProvider.overrideWithBuild(static_cast<GlobalState *>(&global_)),
            rootNavigatorProvider.overrideWithBuild(static_cast<RootNavigator *>(&navigator_)),
            clashProvidersActionPortProvider.overrideWithBuild(static_cast<ClashProvidersActionPort *>(&providers_)),
            setupActionPortProvider.overrideWithBuild(static_cast<SetupActionPort *>(&setup_)),
        });
        // Set only now because the two refer to each other: the container is built with the
        // address of global_.
        global_.container = container_.get();
        watching_ = container_->listen(profilesProvider, [](const QList<Profile> &) {});
        // The shell keeps the settings sections watched for the whole run.
        watchingCurrent_ = container_->listen(currentProfileIdProvider, [](const std::optional<std::int64_t> &) {});
        watchingSettings_ = container_->listen(appSettingProvider, [](const AppSettingProps &) {});
        drain();
    }

    void TearDown() override
    {
        using namespace std::chrono_literals;
        watching_.close();
        watchingCurrent_.close();
        watchingSettings_.close();
        if (container_) {
            // Needs both the container and the database, so it comes before either is released.
            drain();
        }
        container_.reset();
        // dialogs is not part of the fixture, so the host is taken out by hand before host_ goes.
        dialogs.setHost(nullptr);
        if (db_) {
            runTask(db_->close());
        }
        if (service_) {
            runTask(service_->close(), 15s);
        }
    }

    /// Lets the database deliver everything queued so far to the list.
    void drain()
    {
        // Delivering the first round's results can queue new work, which the second round then
        // waits for.
        for (int round = 0; round < 2; ++round) {
            (void)runTask(db_->select(QStringLiteral("SELECT 1"), {}));
            QCoreApplication::processEvents();
            runTask(container_->notifier(profilesProvider).writesDone());
        }
    }

    ProfilesAction &action() { return container_->notifier(profilesActionProvider); }
    QList<Profile> profiles() { return container_->read(profilesProvider); }
    // Looks in the provider's list and not in the database, so it sees what the last drain
    // delivered.
    std::optional<Profile> stored(std::int64_t id) { return ProfilesExt::getProfile(profiles(), id); }
    std::optional<std::int64_t> currentId() { return container_->read(currentProfileIdProvider); }
    // Id 7 gives "h/profiles/7.yaml" in the temporary home.
    QString profilePath(std::int64_t id) const { return home_.filePath(QStringLiteral("h/profiles/%1.yaml").arg(id)); }

    // Declared first because the initializer of paths_ calls it, and so also destroyed last.
    TempHome home_;
    AppPath paths_{fixedPath(home_.filePath(QStringLiteral("h"))), nullptr};
    std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Database> db_;
    CoreEventManager events_;
    std::unique_ptr<CoreService> service_;
    std::unique_ptr<CoreController> controller_;
    std::shared_ptr<ScriptedDialogHost> host_;
    RecordingGlobalState global_;
    FakeRootNavigator navigator_;
    RecordingClashProvidersAction providers_;
    RecordingSetupAction setup_;
    // Declared after the objects its overrides point at, so that it is destroyed before them.
    std::unique_ptr<ProviderContainer> container_;
    ProviderSubscription watching_;
    ProviderSubscription watchingCurrent_;
    ProviderSubscription watchingSettings_;
    LogCapture log_;
};

} // namespace tovrin::test
