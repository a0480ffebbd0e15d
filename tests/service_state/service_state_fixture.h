#pragma once

// The service client's state against the stand-in service (real HTTP on
// loopback) and the stand-in core (real validation of downloads), with a
// real profile database, in one provider container per test.

#include "base/worker_pool.h"
#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "database/record_lists.h"
#include "database/rule_lists.h"
#include "l10n/app_localizations.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "stand_in_service.h"
#include "state/provider_future.h"
#include "support/fixed_path.h"
#include "support/free_port.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/temp_home.h"
#include "tovrin/service_settings.h"
#include "tovrin/state/tovrin_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace tovrin::test {

using namespace std::chrono_literals;

inline const QString demoEmail = QString::fromLatin1(standin::StandInService::demoEmail);
inline const QString demoPassword = QString::fromLatin1(standin::StandInService::demoPassword);
inline const QString managedLabel = QString::fromLatin1(kManagedProfileLabel);

/// Retry timers that never fire: the container's policy is in force, and a
/// test sees which retries it asked for without waiting for them.
class HeldRetryTimers : public RetryTimers {
public:
    std::vector<std::chrono::milliseconds> delays;
    std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()>) override
    {
        delays.push_back(delay);
        return std::make_shared<int>(0);
    }
};

/// The value of an asynchronous state that loaded none.
template <typename T> std::optional<std::optional<T>> loadedNone()
{
    return std::optional<std::optional<T>>(std::optional<T>());
}

/// The text a failure shows, and whether it was a refused sign-in.
struct Shown {
    QString text;
    bool auth = false;
    bool operator==(const Shown &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Shown &shown)
{
    return out << (shown.auth ? "[auth] " : "") << shown.text.toStdString();
}

inline Shown shownOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TovrinAuthException &auth) {
        return {auth.message(), true};
    } catch (const TovrinApiException &api) {
        return {api.message(), false};
    } catch (const std::exception &other) {
        return {QString::fromUtf8(other.what()), false};
    }
}

/// Runs an operation; its failure's text, or "done".
inline Shown outcomeOf(QCoro::Task<void> task, std::chrono::milliseconds limit = 20s)
{
    try {
        runTask(std::move(task), limit);
        return {QStringLiteral("done")};
    } catch (const TaskTimeout &) {
        throw;
    } catch (...) {
        return shownOf(std::current_exception());
    }
}

class ServiceStateTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // The profiles' files live in one home for the whole program: the
        // process-wide paths are resolved once.
        appHome_ = new QTemporaryDir();
        const QString home = appHome_->path();
        AppPath::supportDirectory = fixedPath(home);
        coreHome_ = new QTemporaryDir();
        const QString coreHome = coreHome_->path();
        events_ = new CoreEventManager();
        coreService_ = new CoreService(
            standInCoreOptions(coreHome + QStringLiteral("/responses"), events_, DesktopCoreTimeouts{10s, 10s, 5s}));
        // The controller finds the profiles where the application writes
        // them, as in a real run: one paths object for both.
        core_ = new CoreController(*coreService_, appPath());
        runTask(core_->start(), 20s);
        coreReady_ = runTask(core_->init(12), 20s);
    }

    static void TearDownTestSuite()
    {
        (void)runTask(core_->close(), 20s);
        delete core_;
        delete coreService_;
        delete events_;
        delete coreHome_;
        delete appHome_;
    }

    void SetUp() override
    {
        ASSERT_TRUE(coreReady_) << "the stand-in core did not start";
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        service_ = std::make_unique<standin::StandInService>(standInOptions());
        service_->start();
        // One route, so that faults on its paths always apply.
        service_->patchDocument({{"api", {service_->origin() + "/edge-a"}}});
        preferences_ = std::make_unique<Preferences>(
            [path = home_.filePath("prefs/preferences.ini")]() { return Preferences::openIniFile(path); }, secrets_);
        const QString file = home_.filePath(QStringLiteral("database.sqlite"));
        database_ = std::make_unique<Database>(fixedPath(file), secrets_);
        makeClient();
    }

    void TearDown() override
    {
        // Nothing may still wait on the stores when they go.
        if (container_) {
            waitUntil([this] { return !busy(); });
        }
        // A superseded load may still wait on a request: stopping the service
        // ends it, and its waiter must finish while the client and the stores
        // it uses are still there (a reply deleted under it never resumes it).
        service_->stop();
        spinUntil(
            [this] {
                return (!api_ || api_->httpClient().unfinishedReplies() == 0)
                    && (!config_ || config_->httpClient().unfinishedReplies() == 0);
            },
            15s);
        drain();
        container_.reset();
        drain();
        api_.reset();
        config_.reset();
        if (database_) {
            runTask(database_->close());
        }
        AppLocalizations::resetForTests();
    }

    /// A fresh configuration store and API client over the same stores, as
    /// after a restart.
    void makeClient()
    {
        ServiceSettings settings = serviceSettings();
        settings.configUrls = {origin() + "/bucket-a/config.json", origin() + "/bucket-b/config.json"};
        config_ = std::make_unique<TovrinConfig>(*preferences_, secrets_, settings);
        config_->setRaceLimit(limit_);
        config_->httpClient().setLimits(limit_, limit_);
        api_ = std::make_unique<TovrinApi>(*config_);
        api_->httpClient().setLimits(limit_, limit_);
    }

    /// The container as the application makes it, pointed at this test's
    /// service, database and core, with the test's own `extra` overrides.
    ProviderContainer &start(std::vector<BuildOverride> extra = {})
    {
        // Test programs run side by side: each core listens on a port of its
        // own, never on the shared default.
        PatchClashConfig patch;
        patch.mixedPort = freeLoopbackPort();
        std::vector<BuildOverride> overrides{
            patchClashConfigProvider.overrideWithBuild(patch),
            tovrinClientProvider.overrideWithBuild(TovrinClient{config_.get(), api_.get()}),
            profileDatabaseProvider.overrideWithBuild(database_.get()),
            coreHandlerProvider.overrideWithBuild(core_),
            packageVersionProvider.overrideWithBuild(QStringLiteral("1.0.0")),
        };
        overrides.insert(overrides.end(), extraOverrides_.begin(), extraOverrides_.end());
        for (BuildOverride &more : extra) {
            overrides.push_back(std::move(more));
        }
        container_
            = std::make_unique<ProviderContainer>(std::move(overrides), ContainerOptions{defaultRetryPolicy, retries_});
        // As the screens do: the list of profiles and the subscription are watched.
        profilesWatch_ = container_->listen(profilesProvider, [](const QList<Profile> &) {});
        // The settings' state manager keeps every section watched.
        currentWatch_ = container_->listen(currentProfileIdProvider, [](const auto &) {});
        return *container_;
    }

    [[nodiscard]] ProviderContainer &container() { return *container_; }
    [[nodiscard]] QString origin() const { return QString::fromStdString(service_->origin()); }
    [[nodiscard]] QString base() const { return origin() + QStringLiteral("/edge-a"); }

    /// "GET /path" for every request the stand-in saw.
    [[nodiscard]] QStringList seen() const
    {
        QStringList lines;
        for (const auto &request : service_->requests()) {
            lines << QString::fromStdString(request.method + " " + request.path);
        }
        return lines;
    }
    [[nodiscard]] int seenCount(const QString &line) const { return static_cast<int>(seen().count(line)); }

    void fault(const QString &path, const char *kind, standin::JsonValue extra = standin::JsonValue::object())
    {
        extra["path"] = path.toStdString();
        extra["kind"] = kind;
        service_->addFault(standin::Fault::fromJson(extra));
    }

    /// Signs the demo account in through the stores alone (no container).
    void storeSignIn()
    {
        runTask(config_->init());
        runTask(config_->setActiveApi(base()));
        const AuthData record = runTask(api_->login(QString::fromLatin1(standin::StandInService::demoEmail),
            QString::fromLatin1(standin::StandInService::demoPassword)));
        runTask(config_->saveAuthData(record, QString::fromLatin1(standin::StandInService::demoEmail)));
        signIn_ = record;
        service_->clearRequests();
    }

    /// Whether the credential store holds a sign-in.
    [[nodiscard]] bool storedSignIn()
    {
        const auto text = runTask(secrets_->read(QString::fromLatin1(TovrinConfig::authDataEntry)));
        return text && !text->isEmpty();
    }

    [[nodiscard]] QList<Profile> profiles() { return container_->read(profilesProvider); }
    [[nodiscard]] std::optional<Profile> profileLabelled(const QString &label)
    {
        for (const Profile &profile : profiles()) {
            if (profile.label == label) {
                return profile;
            }
        }
        return std::nullopt;
    }
    [[nodiscard]] int countLabelled(const QString &label)
    {
        int count = 0;
        for (const Profile &profile : profiles()) {
            count += profile.label == label ? 1 : 0;
        }
        return count;
    }
    [[nodiscard]] std::optional<std::int64_t> currentProfileId() { return container_->read(currentProfileIdProvider); }

    /// This test's mixed port.
    [[nodiscard]] quint16 mixedPort() { return quint16(container().read(patchClashConfigProvider).mixedPort); }
    /// Whether the core's mixed port takes a connection: its listener runs.
    /// (The running flag turns on the moment a start is asked for, before
    /// the core has answered it.)
    bool listenerUp()
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, mixedPort());
        return probe.waitForConnected(2000);
    }

    /// Lets posted work and the database's writes finish.
    void drain()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (database_) {
                (void)runTask(database_->select(QStringLiteral("SELECT 1"), {}));
            }
            QCoreApplication::processEvents();
        }
    }

    /// Lets what the test set going in the background end before the
    /// container goes: the core answers everything asked so far (it answers
    /// in order), then a build that still reads the database or assembles
    /// the configuration on the worker pool finishes (each finished piece
    /// resumes its coroutine, which may hand the pool the next).
    void settleBackground()
    {
        for (int round = 0; round < 2; ++round) {
            try {
                (void)runTask(core_->getProxiesGroups(QString(), {}, {}, ProxiesSortType::none), 15s);
            } catch (...) {
            }
            drain();
        }
        for (int round = 0; round < 20; ++round) {
            workerPool().waitForDone();
            drain();
            if (workerPool().activeThreadCount() == 0) {
                break;
            }
        }
    }

    /// Whether a load of the service state is still running.
    [[nodiscard]] bool busy()
    {
        const auto loading = [this](const auto &provider) {
            return container_->exists(provider) && container_->read(provider).isLoading();
        };
        return loading(tovrinRemoteConfigProvider) || loading(tovrinAuthProvider) || loading(tovrinSubscribeProvider)
            || loading(tovrinAppUpdateProvider);
    }

    template <typename N> AsyncValue<typename N::Data> settled(const NotifierProvider<N> &provider)
    {
        EXPECT_TRUE(waitUntil([&] { return !container_->read(provider).isLoading(); }));
        return container_->read(provider);
    }

    static standin::StandInService::Options standInOptions()
    {
        const ServiceSettings &settings = serviceSettings();
        standin::StandInService::Options options;
        options.clientToken = settings.clientToken.toStdString();
        options.keys = {settings.masterKeyBytes()->toStdString(), settings.encryptionLabel.toStdString(),
            settings.macLabel.toStdString()};
        return options;
    }

    std::chrono::milliseconds limit_ = 3s;
    TempHome home_;
    std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
    std::shared_ptr<HeldRetryTimers> retries_ = std::make_shared<HeldRetryTimers>();
    std::unique_ptr<standin::StandInService> service_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<TovrinConfig> config_;
    std::unique_ptr<TovrinApi> api_;
    /// More overrides for the next start (a suite's own seams).
    std::vector<BuildOverride> extraOverrides_;
    std::unique_ptr<ProviderContainer> container_;
    ProviderSubscription profilesWatch_;
    ProviderSubscription currentWatch_;
    AuthData signIn_;

    static inline QTemporaryDir *appHome_ = nullptr;
    static inline QTemporaryDir *coreHome_ = nullptr;
    static inline CoreEventManager *events_ = nullptr;
    static inline CoreService *coreService_ = nullptr;
    static inline CoreController *core_ = nullptr;
    static inline bool coreReady_ = false;
};

} // namespace tovrin::test
