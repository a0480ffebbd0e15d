#pragma once

// A container over a real database in a temporary home, with the download
// server the test controls, the setting that lets resources update, and a
// record of every re-apply the actions ask for. Tests that compile rule sets
// start the stand-in core over the same home.

#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "database/record_lists.h"
#include "database_drain.h"
#include "l10n/app_localizations.h"
#include "providers/actions/profile_apply.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/temp_home.h"

#include "../common/local_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

namespace tovrin {

inline void PrintTo(const IconSet &value, std::ostream *out)
{
    *out << value.toString().toStdString();
}
inline void PrintTo(const Script &value, std::ostream *out)
{
    *out << value.toString().toStdString();
}
inline void PrintTo(const ClashProvider &value, std::ostream *out)
{
    *out << value.toString().toStdString();
}

} // namespace tovrin

namespace tovrin::test {

/// @brief Answers each request by its path with a canned body. A path listed
/// in `held` is answered only when the test releases it, after it changed
/// what it wanted changed "during the download".
class ResourceServer {
public:
    QHash<QString, CannedReply> replies;
    /// Runs when a request for the path arrives (the change made meanwhile).
    QHash<QString, std::function<void()>> onRequest;

    LocalHttpServer server{[this](const SeenRequest &request) { return answer(request); }};

    [[nodiscard]] QString url(const QString &path) const { return server.url(path); }
    void serve(const QString &path, const QByteArray &body, int status = 200)
    {
        replies.insert(path, CannedReply{httpResponse(status, body)});
    }
    [[nodiscard]] int requestsFor(const QString &path) const
    {
        int count = 0;
        for (const SeenRequest &request : server.requests()) {
            count += QString::fromUtf8(request.target) == path ? 1 : 0;
        }
        return count;
    }

private:
    CannedReply answer(const SeenRequest &request)
    {
        const QString path = QString::fromUtf8(request.target);
        if (const auto hook = onRequest.find(path); hook != onRequest.end() && *hook) {
            (*hook)();
        }
        return replies.value(path, CannedReply{httpResponse(404, "missing")});
    }
};

class ResourceFixture : public ::testing::Test {
protected:
    TempHome home;
    AppPath paths{fixedPath(home.path()), fixedPath(home.filePath(QStringLiteral("tmp")))};
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Database> db;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
    std::unique_ptr<ProviderContainer> container;
    ResourceServer server;
    LogCapture log;

    /// Seeds of the container, set before makeContainer().
    PatchClashConfig patch = [] {
        PatchClashConfig seed;
        seed.geoAutoUpdate = true;
        seed.geoUpdateInterval = 24;
        return seed;
    }();
    CoreStatus coreStatus = CoreStatus::connected;
    std::optional<std::int64_t> currentProfileId;
    /// The force flag of every re-apply asked for.
    QList<bool> applies;

    void SetUp() override
    {
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        const QString file = home.filePath(QStringLiteral("database.sqlite"));
        db = std::make_unique<Database>(fixedPath(file), secrets);
    }

    void TearDown() override
    {
        container.reset();
        if (service) {
            (void)runTask(service->close(), std::chrono::seconds(15));
        }
        drain();
        runTask(db->close());
        qputenv("TOVRIN_STAND_IN", QByteArray());
    }

    /// Starts the stand-in core over the test's home; `switches` go to it.
    void startCore(const QByteArray &switches = {})
    {
        qputenv("TOVRIN_STAND_IN", switches);
        service = std::make_unique<CoreService>(standInCoreOptions(home.filePath(QStringLiteral("responses"))));
        controller = std::make_unique<CoreController>(*service, paths);
        (void)runTask(controller->start(), std::chrono::seconds(15));
        ASSERT_TRUE(runTask(controller->init(12), std::chrono::seconds(15)));
    }

    void makeContainer()
    {
        container = std::make_unique<ProviderContainer>(std::vector<BuildOverride>{
            profileDatabaseProvider.overrideWithBuild(db.get()),
            appPathProvider.overrideWithBuild(&paths),
            coreHandlerProvider.overrideWithBuild(controller.get()),
            coreStatusProvider.overrideWithBuild(coreStatus),
            patchClashConfigProvider.overrideWithBuild(patch),
            currentProfileIdProvider.overrideWithBuild(currentProfileId),
            applyProfileRequestProvider.overrideWithBuild(
                ApplyProfileRequest([this](ProviderContainer &, bool force) { applies.append(force); })),
        });
        (void)container->read(profilesProvider);
        drain();
    }

    /// Lets queued database results and notifications arrive.
    void drain() { drainDatabase(*db); }

    template <class Companion> void store(const Companion &companion) { (void)runTask(put(*db, companion)); }
    void storeProfile(const Profile &profile) { (void)runTask(db->profilesDao().put(*db, profile)); }

    /// Runs a statement with the notification of a change to the table.
    void change(const QString &sql, const QString &table, UpdateKind kind, SqlArgs args = {})
    {
        (void)runTask(db->execute(sql, std::move(args), {TableUpdate{table, kind}}));
    }

    [[nodiscard]] bool logged(const QString &text) { return log.contains(text); }
};

} // namespace tovrin::test
