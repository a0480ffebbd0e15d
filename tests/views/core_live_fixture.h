#pragma once

// A running stand-in core behind the real actions and the core manager: a
// one-file profile applied with the settings over it, the listener started
// on a free mixed port, and what every request handed the core kept (the
// core's own request log blanks secrets and the settings laid over a
// profile). For settings that must reach the core, and, bare (nothing
// applied or saved), for the core manager's own updates.

#include "../common/local_http_server.h"
#include "../providers/database_drain.h"

#include "common/async/debouncer.h"
#include "common/dialogs/dialog.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "l10n/app_localizations.h"
#include "manager/app_lifecycle.h"
#include "manager/core_manager.h"
#include "providers/actions/core_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/store_action.h"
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
#include "support/live_core.h"
#include "support/notice_host.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin::test {

using namespace std::chrono_literals;

/// Free loopback ports the form accepts (1024 to 49151), all different,
/// each kept from other test programs (see freeLoopbackPort).
inline QList<int> freeFormPorts(int count)
{
    QList<int> ports;
    for (int i = 0; i < count; ++i) {
        if (const quint16 port = freeLoopbackPort(); port != 0) {
            ports.append(port);
        }
    }
    return ports;
}

/// How a connection to the port ends: connected, or the socket's error.
inline QAbstractSocket::SocketError connectTo(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (socket.waitForConnected(5000)) {
        return QAbstractSocket::UnknownSocketError;
    }
    return socket.error();
}

/// The status line a CONNECT to `target` through the proxy at `port` answers;
/// `credentials` ("user:password") go in a Proxy-Authorization header.
inline QByteArray connectThrough(int port, int target, const QByteArray &credentials = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(target);
    QByteArray request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (!credentials.isEmpty()) {
        request += "Proxy-Authorization: Basic " + credentials.toBase64() + "\r\n";
    }
    socket.write(request + "\r\n");
    QByteArray answer;
    const QDeadlineTimer deadline(10s);
    while (!answer.contains("\r\n") && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(200)) {
            answer += socket.readAll();
        }
    }
    return answer.left(answer.indexOf("\r\n"));
}

/// The stand-in core's service, keeping what each request handed the core
/// (its own request log blanks the settings laid over a profile).
class HandedCoreService final : public CoreService {
public:
    using CoreService::CoreService;

    QList<std::pair<CoreMethod, Json>> handed;

    /// How many requests of `method` it handed on.
    [[nodiscard]] int count(CoreMethod method) const
    {
        return int(std::count_if(
            handed.begin(), handed.end(), [method](const auto &request) { return request.first == method; }));
    }

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
        std::optional<std::chrono::milliseconds> timeout, JsonKind expected) override
    {
        handed.append({method, arguments.value_or(Json())});
        co_return co_await CoreService::invokeMethod(method, std::move(arguments), timeout, expected);
    }
};

/// The core's log lines, for a failure to say what the core met (a port it
/// could not listen on, say).
class CoreLogLines final : public CoreEventListener {
public:
    QStringList lines;
    void onLog(const Log &log) override { lines.append(log.payload); }
};

class CoreLiveFixture : public ::testing::Test {
protected:
    void SetUp() override { startCore(true); }

    /// Starts the core under the container. `profiled`: a one-file profile
    /// applied with the settings over it and saved as the application saves
    /// them, and the listener started on `ports[0]`; else a bare core with
    /// nothing applied.
    void startCore(bool profiled)
    {
        AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
        dialogs.setHost(notices);
        events_.addListener(&coreLog);
        ports = freeFormPorts(6);
        ASSERT_EQ(ports.size(), 6);
        qputenv("TOVRIN_STAND_IN", ("log-requests=" + requestLog()).toUtf8());
        const QString home = home_.path();
        paths_ = std::make_unique<AppPath>(test::fixedPath(home), test::fixedPath(home + QStringLiteral("/tmp")));
        service_ = std::make_unique<HandedCoreService>(
            test::standInCoreOptions(home_.filePath(QStringLiteral("responses")), &events_));
        controller_ = std::make_unique<CoreController>(*service_, *paths_);
        db_ = std::make_unique<Database>(
            test::fixedPath(home_.filePath(QStringLiteral("database.sqlite"))), std::make_shared<MemorySecretStore>());
        preferences_ = std::make_unique<Preferences>(
            [path = home_.filePath(QStringLiteral("prefs/preferences.ini"))]() {
                return Preferences::openIniFile(path);
            },
            std::make_shared<MemorySecretStore>());

        Config config;
        config.patchClashConfig.mixedPort = ports[0];
        if (profiled) {
            // A profile of one file: its configuration goes to the core as
            // a base with the settings laid over it, ports included.
            Profile profile = Profile::normal(QStringLiteral("Local"));
            profile.id = 1;
            (void)test::runTask(db_->profilesDao().put(*db_, profile));
            QDir().mkpath(home_.filePath(QStringLiteral("profiles")));
            QFile file(home_.filePath(QStringLiteral("profiles/1.yaml")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("proxies: []\nrules:\n  - MATCH,DIRECT\n");
            file.close();
            config.currentProfileId = 1;
        }
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(profileDatabaseProvider.overrideWithBuild(db_.get()));
        overrides.push_back(coreHandlerProvider.overrideWithBuild(controller_.get()));
        overrides.push_back(globalStateProvider.overrideWithBuild(static_cast<GlobalState *>(&global_)));
        overrides.push_back(appPathProvider.overrideWithBuild(paths_.get()));
        overrides.push_back(systemProvider.overrideWithBuild(static_cast<System *>(&system_)));
        overrides.push_back(preferencesProvider.overrideWithBuild(preferences_.get()));
        container_ = std::make_unique<ProviderContainer>(overrides);
        global_.container = container_.get();
        if (profiled) {
            saving_ = listenConfigForSaving(*container_);
            profiles_ = container_->listen(profilesProvider, [](const QList<Profile> &) {});
            test::drainDatabase(*db_);
        }

        manager_ = test::startLiveCore(
            *container_, lifecycle_, events_, [this] { return global_.shownTexts().join(u'\n'); });
        ASSERT_NE(manager_, nullptr);
        if (!profiled) {
            return;
        }
        // As a start does: the configuration first, then the listener.
        ASSERT_TRUE(test::runTask(container_->notifier(setupActionProvider).applyProfile(true), 30s))
            << global_.shownTexts().join(u'\n').toStdString();
        ASSERT_TRUE(test::runTask(controller_->startListener(), 15s));
    }

    void TearDown() override
    {
        manager_.reset();
        if (container_) {
            test::drainDatabase(*db_);
        }
        profiles_.close();
        debouncer().cancel(FunctionTag::updateConfig);
        debouncer().cancel(FunctionTag::applyProfile);
        debouncer().cancel(FunctionTag::savePreferences);
        dialogs.setHost(nullptr);
        saving_.close();
        container_.reset();
        test::runTask(db_->close());
        test::runTask(service_->close(), 15s);
        events_.removeListener(&coreLog);
        qunsetenv("TOVRIN_STAND_IN");
    }

    [[nodiscard]] QString requestLog() const { return home_.filePath(QStringLiteral("requests.jsonl")); }

    /// The requests the core logged with this method, in order.
    [[nodiscard]] QList<QJsonObject> logged(const QString &method) const
    {
        QList<QJsonObject> out;
        QFile file(requestLog());
        if (!file.open(QIODevice::ReadOnly)) {
            return out;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            if (request.value(QStringLiteral("method")).toString() == method) {
                out.append(request);
            }
        }
        return out;
    }

    QList<int> ports;
    CoreLogLines coreLog;
    std::shared_ptr<test::NoticeHost> notices = std::make_shared<test::NoticeHost>();
    QTemporaryDir home_;
    std::unique_ptr<AppPath> paths_;
    CoreEventManager events_;
    std::unique_ptr<HandedCoreService> service_;
    std::unique_ptr<CoreController> controller_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Preferences> preferences_;
    test::RecordingGlobalState global_;
    test::FakeSystem system_;
    std::unique_ptr<ProviderContainer> container_;
    ProviderSubscription saving_;
    ProviderSubscription profiles_;
    AppLifecycle lifecycle_;
    std::unique_ptr<CoreManager> manager_;
};

} // namespace tovrin::test
