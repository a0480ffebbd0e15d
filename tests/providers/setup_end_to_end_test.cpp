// The setup run against a real TovrinCore (our stand-in core) and a real
// database: what reaches the core and what is written to the home directory.

#include "base/yaml_reader.h"
#include "common/settings/memory_secret_store.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "custom_proxy_fixture.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "database_drain.h"
#include "providers/actions/setup_action.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/global_state_fake.h"
#include "providers/seams/global_state.h"
#include "support/fixed_path.h"
#include "support/free_port.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

/// Hands every call to the real core and keeps a copy of what was sent.
class RecordingCore : public CoreHandlerInterface {
public:
    explicit RecordingCore(CoreHandlerInterface &core)
        : core_(core)
    {
    }

    // Calls are kept in the order they were made, and a call without arguments is stored as a null
    // Json.
    QList<std::pair<CoreMethod, Json>> sent;

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
        std::optional<std::chrono::milliseconds> timeout, JsonKind expected) override
    {
        // The copy has to be taken before the next line moves the arguments away. Recording ahead
        // of the await also means a call that fails or times out still counts as sent.
        sent.append({method, arguments.value_or(Json())});
        co_return co_await core_.invokeMethod(method, std::move(arguments), timeout, expected);
    }

    // Filters the record by method and keeps call order, so the size of the result is the number
    // of times that method was sent; it is empty if there were none.
    [[nodiscard]] QList<Json> argumentsOf(CoreMethod method) const
    {
        QList<Json> out;
        for (const auto &[sentMethod, arguments] : sent) {
            if (sentMethod == method) {
                out.append(arguments);
            }
        }
        return out;
    }

private:
    // Not owned: the wrapped core must outlive this object. In the fixture below, service_ is
    // declared before recorder_ and so is destroyed after it.
    CoreHandlerInterface &core_;
};

// Each test first writes its rows and files, then calls start() with the id of the current
// profile, then apply(), and finally inspects the recorder, the home directory and global_.
class SetupEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString home = home_.path();
        paths_ = std::make_unique<AppPath>(fixedPath(home), fixedPath(home + QStringLiteral("/tmp")));
        service_
            = std::make_unique<CoreService>(standInCoreOptions(home_.filePath(QStringLiteral("responses")), &events_));
        // This short-lived controller talks to the service directly, so starting and initialising
        // the core leave no trace in the recorder. The controller_ made below goes through the
        // recorder, and is the one the providers get.
        CoreController lifecycle(*service_, *paths_);
        runTask(lifecycle.start(), 15s);
        ASSERT_TRUE(runTask(lifecycle.init(12), 15s));
        recorder_ = std::make_unique<RecordingCore>(*service_);
        controller_ = std::make_unique<CoreController>(*recorder_, *paths_);

        const QString file = home_.filePath(QStringLiteral("database.sqlite"));
        db_ = std::make_unique<Database>(fixedPath(file), std::make_shared<MemorySecretStore>());
        port_ = freeLoopbackPort();
    }

    // The order matters. Pending database work is drained while the container still exists, the
    // subscriptions close before the container they came from, and the container goes before the
    // database and core, to which its overrides hold raw pointers. The container is null when a
    // test never called start().
    void TearDown() override
    {
        if (container_) {
            drain();
        }
        profiles_.close();
        config_.close();
        container_.reset();
        runTask(db_->close());
        runTask(service_->close(), 15s);
    }

    void start(std::int64_t current)
    {
        Config config;
        config.currentProfileId = current;
        config.patchClashConfig.mixedPort = port_;
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        // These overrides pass plain pointers; the fixture keeps ownership, so the objects must
        // stay alive until container_ is reset.
        overrides.push_back(profileDatabaseProvider.overrideWithBuild(db_.get()));
        overrides.push_back(coreHandlerProvider.overrideWithBuild(controller_.get()));
        overrides.push_back(globalStateProvider.overrideWithBuild(&global_));
        overrides.push_back(appPathProvider.overrideWithBuild(paths_.get()));
        container_ = std::make_unique<ProviderContainer>(overrides);
        // Set only now because the container is built from an override that already points at
        // global_, so each needs the other.
        global_.container = container_.get();
        // The callbacks are empty because only the subscriptions matter here: they are held in
        // members so that both providers stay listened to until TearDown. The drain then lets
        // database work settle before a test applies anything.
        profiles_ = container_->listen(profilesProvider, [](const QList<Profile> &) {});
        config_ = container_->listen(configProvider, [](const Config &) {});
        drain();
    }

    void drain() { drainDatabase(*db_); }

    bool apply() { return runTask(container_->notifier(setupActionProvider).applyProfile(true), 15s); }

    // Declared first so that it is destroyed last: the directory is removed only after the members
    // that use paths inside it are gone.
    QTemporaryDir home_;
    std::unique_ptr<AppPath> paths_;
    CoreEventManager events_;
    std::unique_ptr<CoreService> service_;
    std::unique_ptr<RecordingCore> recorder_;
    std::unique_ptr<CoreController> controller_;
    std::unique_ptr<Database> db_;
    RecordingGlobalState global_;
    quint16 port_ = 0;
    std::unique_ptr<ProviderContainer> container_;
    ProviderSubscription profiles_;
    ProviderSubscription config_;
};

} // namespace

TEST_F(SetupEndToEndTest, AFileProfileTravelsAsItsBaseAndWritesNoConfigFile)
{
    Profile profile = Profile::normal(QStringLiteral("Local"));
    // The id ties three things together: the database row, the file profiles/1.yaml and the
    // start(1) call.
    profile.id = 1;
    (void)runTask(db_->profilesDao().put(*db_, profile));
    QDir().mkpath(home_.filePath(QStringLiteral("profiles")));
    QFile file(home_.filePath(QStringLiteral("profiles/1.yaml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("proxies:\n"
               "  - {name: a, type: http, server: 127.0.0.1, port: 9}\n"
               "proxy-groups:\n"
               "  - {name: G, type: select, proxies: [a, DIRECT]}\n"
               "rules:\n"
               "  - MATCH,G\n");
    // QFile buffers its writes, so the file must be closed before anything else reads the YAML.
    file.close();
    start(1);

    ASSERT_TRUE(apply()) << global_.shownTexts().join(u'\n').toStdString();
    const QList<Json> setups = recorder_->argumentsOf(CoreMethod::setupConfig);
    // Exactly one is expected, as one apply() should send one setup.
    ASSERT_EQ(setups.size(), 1);
    ASSERT_TRUE(setups.front().contains("base")) << setups.front().dump();
    const Json base = setups.front()["base"];
    EXPECT_EQ(base["path"].get<QString>(), home_.filePath(QStringLiteral("profiles/1.yaml")));
    EXPECT_TRUE(base.contains("overlay"));
    EXPECT_FALSE(QFile::exists(home_.filePath(QStringLiteral("config.yaml"))));
    EXPECT_TRUE(global_.lastAppliedDigest.has_value());
    EXPECT_TRUE(global_.failures.isEmpty());
}

TEST_F(SetupEndToEndTest, ACustomProfileWritesAnOwnerOnlyConfigWithItsDialersAndNoLoops)
{
    Profile custom = Profile::normal(QStringLiteral("Mine"));
    custom.id = 3;
    custom.type = ProfileType::custom;
    (void)runTask(db_->profilesDao().put(*db_, custom));
    Batch batch;
    ProxyGroup group;
    group.profileId = 3;
    group.id = 300;
    group.name = QStringLiteral("G");
    group.proxies = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    db_->proxyGroupsDao().putAllWithBatch(batch, {group});
    db_->customProxiesDao().putAllWithBatch(batch,
        {loopbackCustomProxy(60, QStringLiteral("A"), 9), loopbackCustomProxy(61, QStringLiteral("B"), 10),
            loopbackCustomProxy(62, QStringLiteral("C"), 11)});
    // A dials B (fine); C dials G, which lists C: a loop.
    db_->proxyDialersDao().putAllWithBatch(
        batch, {ProxyDialer{3, 60, QStringLiteral("B")}, ProxyDialer{3, 62, QStringLiteral("G")}});
    // The group, proxies and dialers are gathered in one batch and written here, before start()
    // lets the providers read them.
    runTask(db_->batch(std::move(batch)));
    start(3);

    ASSERT_TRUE(apply()) << global_.shownTexts().join(u'\n').toStdString();
    const QList<Json> setups = recorder_->argumentsOf(CoreMethod::setupConfig);
    ASSERT_EQ(setups.size(), 1);
    EXPECT_FALSE(setups.front().contains("base"));
    const QString path = home_.filePath(QStringLiteral("config.yaml"));
    ASSERT_TRUE(QFile::exists(path));
    struct stat info { };
    // The mask drops the file type bits: a regular file with mode 0100600 gives 0600, which means
    // read and write for the owner and nothing for group or others.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "it holds credentials";
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const Json config = readYaml(written.readAll());
    // Inserting a repeated name would replace the earlier entry, so the size check below also
    // shows that the three names are distinct.
    QHash<QString, Json> byName;
    for (const Json &proxy : config["proxies"]) {
        byName.insert(proxy["name"].get<QString>(), proxy);
    }
    ASSERT_EQ(byName.size(), 3);
    // The dialer row {3, 60, "B"} belongs to proxy 60, which is A, so A dials through B. B has no
    // row and gets no key. C's row names G, and G lists C, so following it would lead from C to G
    // and back to C.
    EXPECT_EQ(byName["A"].value("dialer-proxy", Json()), Json("B"));
    EXPECT_FALSE(byName["B"].contains("dialer-proxy"));
    EXPECT_FALSE(byName["C"].contains("dialer-proxy")) << "the looping link is dropped";
    EXPECT_TRUE(global_.lastAppliedDigest.has_value()) << "the core accepted it";
}
