/*
 * Runs start-up through Bootstrap over a BootstrapServices whose members are lambdas, so that a
 * test changes one answer and then looks at the container, the recorded saves or the log. Tests
 * set services and stored first and then call initData, which drives the start-up coroutine to its
 * end and gives back the container that globalState() also holds. That global outlives a single
 * test, so the fixture notes what it held before a run and restores it afterwards. The two portal
 * tests work without the fixture and read the accent colour over a private D-Bus bus.
 */
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "l10n/app_localizations.h"
#include "manager/bootstrap/bootstrap.h"
#include "manager/bootstrap/portal_accent_color.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/global_state.h"
#include "providers/seams/window.h"
#include "support/desktop_portal_stand_in.h"
#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tovrin {
namespace {

/// Thrown by the recording process end, so that start-up stops where the
/// process would have ended.
struct BootstrapProcessEnded : std::runtime_error {
    // The message is fixed, so a test tells one ending from another by code alone.
    explicit BootstrapProcessEnded(int value)
        : std::runtime_error("process ended")
        , code(value)
    {
    }
    int code;
};

/// Start-up over a document the test gives, with every platform service
/// recorded; the run's container is put back afterwards.
class BootstrapFixture : public ::testing::Test {
protected:
    // The lambdas that capture this read the fixture's members when they are called, not here, so
    // a test may still change lockFree or stored after SetUp.
    void SetUp() override
    {
        // Also serves as the mark for "no container made yet": saveConfig compares the global with
        // it, and releaseContainer deletes only what differs from it.
        previousContainer_ = globalState().container;
        // The name is asked for only when a locale is loaded; an empty string stands for none, and
        // TearDown then reloads nothing.
        previousLocale_ = AppLocalizations::hasCurrent() ? AppLocalizations::currentLocaleName() : QString();
        services.acquireLock = [this]() -> QCoro::Task<bool> { co_return lockFree; };
        // The exception unwinds through the waiting coroutines and out of runTask, so a test can
        // catch it and check the code.
        services.endProcess = [](int code) { throw BootstrapProcessEnded(code); };
        services.migrate = [this]() -> QCoro::Task<Config> {
            ++migrations;
            // A copy: co_return of a member would move out of it.
            const Config copy = stored;
            co_return copy;
        };
        services.saveConfig = [this](Config config) -> QCoro::Task<bool> {
            saves.push_back(config);
            // True while the global still holds the container from before the run. The entry has
            // the same index as its document in saves.
            savedBeforeContainer.push_back(globalState().container == previousContainer_);
            co_return true;
        };
        services.queryProfiles = []() -> QCoro::Task<QList<Profile>> { co_return QList<Profile>{}; };
        services.reorderProfiles = [](ProviderContainer &, const QList<Profile> &) {};
        // An empty optional means that no colour is known, which is not an error; a failing
        // service is a case of its own and throws.
        services.accentColor = []() -> QCoro::Task<std::optional<QColor>> { co_return std::nullopt; };
        services.corePalette = []() -> QCoro::Task<std::optional<QList<quint32>>> { co_return std::nullopt; };
        services.seams = [] { return std::vector<BuildOverride>(); };
    }
    void TearDown() override
    {
        releaseContainer();
        // The loaded language is process-wide, and a run may have changed it, as the zh_CN
        // document does.
        if (!previousLocale_.isEmpty()) {
            loadStartupLocalizations(previousLocale_);
        }
    }

    /// Drops the run's container and puts the previous one back.
    void releaseContainer()
    {
        // After a first call the global equals previousContainer_ again, so a second call deletes
        // nothing. A test may therefore release early and leave TearDown to call this once more; a
        // run that ended before making a container is covered too.
        if (globalState().container != previousContainer_) {
            delete globalState().container;
            globalState().container = previousContainer_;
        }
    }

    // Runs the whole of start-up with 14 as the version. The result stays owned through
    // globalState() and is deleted by releaseContainer, so callers must not delete it.
    ProviderContainer *initData(DynamicColorState colors = {})
    {
        // A named local, so that it is still alive while runTask drives the coroutine started on
        // it.
        Bootstrap start(services);
        return test::runTask(start.initData(14, colors));
    }

    BootstrapServices services;
    bool lockFree = true;
    // What migrate answers with. Start-up receives a copy, so after a run this still holds the
    // input to compare with.
    Config stored;
    int migrations = 0;
    std::vector<Config> saves;
    std::vector<bool> savedBeforeContainer;

private:
    ProviderContainer *previousContainer_ = nullptr;
    QString previousLocale_;
};

// One row of the table of switch and secret; saved says whether start-up has to correct that
// document.
struct BootstrapSecretCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    ExternalControllerStatus controller;
    const char *secret;
    bool saved;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one from the fixture.
class BootstrapSecretTest : public BootstrapFixture, public ::testing::WithParamInterface<BootstrapSecretCase> { };

// A settings document whose controller secret disagrees with its switch is
// corrected and saved once, before the container exists; a consistent one
// is never written.
TEST_P(BootstrapSecretTest, SavesOnlyAnInconsistentDocumentBeforeTheContainerExists)
{
    const BootstrapSecretCase &row = GetParam();
    stored.patchClashConfig.externalController = row.controller;
    stored.patchClashConfig.secret = QString::fromLatin1(row.secret);

    ProviderContainer *container = initData();

    // Fatal on purpose: the front() calls below need an element.
    ASSERT_EQ(saves.size(), row.saved ? 1U : 0U);
    const PatchClashConfig patch = container->read(patchClashConfigProvider);
    // The switch alone decides how the secret must end: some secret when open, whether kept or
    // newly made, and none when closed.
    if (row.controller == ExternalControllerStatus::open) {
        EXPECT_FALSE(patch.secret.isEmpty());
    } else {
        EXPECT_TRUE(patch.secret.isEmpty());
    }
    if (row.saved) {
        EXPECT_TRUE(savedBeforeContainer.front());
        EXPECT_EQ(saves.front().patchClashConfig, patch) << "the container starts from the saved document";
        // Puts the input's patch back into the saved document. If the two are then equal, nothing
        // outside patchClashConfig was touched.
        Config otherSections = saves.front();
        otherSections.patchClashConfig = stored.patchClashConfig;
        EXPECT_EQ(otherSections, stored) << "only the patch changes";
    } else {
        // For openSet this shows that "kept-secret" came through as it was and was not replaced by
        // a new one.
        EXPECT_EQ(patch, stored.patchClashConfig);
    }
}

// All four pairs of switch and secret. closedSet has to lose "left-behind" and openEmpty has to
// gain a secret, so these two are saved; the other two already agree.
INSTANTIATE_TEST_SUITE_P(ControllerSecret, BootstrapSecretTest,
    ::testing::Values(BootstrapSecretCase{"closedEmpty", ExternalControllerStatus::close, "", false},
        BootstrapSecretCase{"closedSet", ExternalControllerStatus::close, "left-behind", true},
        BootstrapSecretCase{"openEmpty", ExternalControllerStatus::open, "", true},
        BootstrapSecretCase{"openSet", ExternalControllerStatus::open, "kept-secret", false}),
    [](const auto &info) { return std::string(info.param.name); });

// The stored document really is written once: read back from a preference
// store the way the next start reads it.
TEST_F(BootstrapFixture, TheCorrectedDocumentReachesThePreferenceStore)
{
    // Declared before the store and so destroyed after it, because QTemporaryDir deletes the
    // directory in its destructor.
    QTemporaryDir folder;
    auto secrets = std::make_shared<MemorySecretStore>();
    Preferences store(
        [&folder] { return Preferences::openIniFile(folder.filePath(QStringLiteral("prefs.ini"))); }, secrets);
    // Still records the document besides storing it, so that the secret start-up used can be
    // compared with the one that was stored.
    services.saveConfig = [this, &store](Config config) -> QCoro::Task<bool> {
        saves.push_back(config);
        co_return co_await store.saveConfig(std::move(config));
    };
    // Only the switch is set; the save expected below comes from the default document having no
    // secret to go with it.
    stored.patchClashConfig.externalController = ExternalControllerStatus::open;

    (void)initData();

    ASSERT_EQ(saves.size(), 1U);
    // This only shows that a document was written. The secret itself is looked up in the secret
    // store below.
    const std::optional<Json> written = test::runTask(store.getConfigMap());
    ASSERT_TRUE(written.has_value());
    const QString secret = saves.front().patchClashConfig.secret;
    EXPECT_EQ(secret.size(), 32);
    EXPECT_EQ(secrets->entries().value(QString::fromLatin1(Preferences::controllerSecretEntry)), secret);
}

// The initial state of the run: the version and brightness given, every
// runtime value at its start, the colours, the migration run once.
TEST_F(BootstrapFixture, TheContainerStartsFromTheDocumentAndTheStartState)
{
    stored.appSettingProps.locale = QStringLiteral("zh_CN");
    stored.patchClashConfig.mixedPort = 7999;
    DynamicColorState colors;
    colors.accentColor = QColor(10, 20, 30);

    ProviderContainer *container = initData(colors);

    EXPECT_EQ(globalState().container, container);
    EXPECT_EQ(migrations, 1);
    EXPECT_EQ(container->read(versionProvider), 14);
    // Building the container does not complete the start: init is still false, no run time is set
    // and the core counts as connecting.
    EXPECT_FALSE(container->read(initProvider));
    EXPECT_EQ(container->read(currentPageLabelProvider), PageLabel::dashboard);
    EXPECT_FALSE(container->read(runTimeProvider).has_value());
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(container->read(patchClashConfigProvider).mixedPort, 7999);
    EXPECT_EQ(container->read(dynamicColorProvider), colors);
    // The setting's language is loaded before the first frame.
    EXPECT_EQ(AppLocalizations::currentLocaleName(), QStringLiteral("zh_CN"));
    EXPECT_EQ(AppLocalizations::current().exit(), QStringLiteral("退出"));
}

// The profiles are numbered in the order the query gives them.
TEST_F(BootstrapFixture, TheProfileOrderIsHandedToTheProfileList)
{
    Profile first;
    // The ids fall, 7 and then 3, so a list sorted by id would come out the other way round and
    // fail.
    first.id = 7;
    Profile second;
    second.id = 3;
    services.queryProfiles = [first, second]() -> QCoro::Task<QList<Profile>> { co_return QList{first, second}; };
    QList<Profile> reordered;
    services.reorderProfiles
        = [&reordered](ProviderContainer &, const QList<Profile> &profiles) { reordered = profiles; };

    (void)initData();

    ASSERT_EQ(reordered.size(), 2);
    EXPECT_EQ(reordered[0].id, 7);
    EXPECT_EQ(reordered[1].id, 3);
}

/// Records what start-up asks of the window.
class BootstrapRecordingWindow final : public Window {
public:
    QCoro::Task<void> init(int osMajorVersion, WindowProps props) override
    {
        // Keeps the arguments of each call, so the test can check both how often the window was
        // set up and with what.
        inits.push_back({osMajorVersion, props});
        co_return;
    }
    QCoro::Task<void> show() override
    {
        ++shows;
        co_return;
    }
    QCoro::Task<void> hide() override { co_return; }
    QCoro::Task<void> close() override { co_return; }
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps) override { co_return std::nullopt; }

    std::vector<std::pair<int, WindowProps>> inits;
    int shows = 0;
};

// Start-up sizes the window from the saved geometry and leaves it hidden:
// only the application shows it.
TEST_F(BootstrapFixture, TheWindowIsSizedButStaysHidden)
{
    BootstrapRecordingWindow window;
    Window *const previous = installedWindow();
    installWindow(&window);
    stored.windowProps.width = 720;
    stored.windowProps.height = 540;

    (void)initData();

    // Put back before the first assertion: a failing ASSERT returns at once and would leave the
    // process-wide pointer on a destroyed local.
    installWindow(previous);
    ASSERT_EQ(window.inits.size(), 1U);
    EXPECT_EQ(window.inits.front().first, 14);
    EXPECT_EQ(window.inits.front().second, stored.windowProps);
    EXPECT_EQ(window.shows, 0);
}

// Over a real database: the stored order becomes 0, 1, 2 in the order the
// query gives (ordered values first, then the unordered ones).
TEST_F(BootstrapFixture, TheProfileOrderIsStored)
{
    QTemporaryDir folder;
    Database db(test::fixedPath(folder.filePath(QStringLiteral("profiles.db"))), std::make_shared<MemorySecretStore>());
    const ProfilesDao dao(db);
    QList<std::int64_t> ids;
    // The orders 5, none and 2 belong to ids[0], ids[1] and ids[2]. The query sorts them as 2, 5,
    // none, so the expected result is ids[2], ids[0], ids[1], renumbered 0, 1, 2.
    for (const std::optional<std::int64_t> order :
        {std::optional<std::int64_t>(5), std::optional<std::int64_t>(), std::optional<std::int64_t>(2)}) {
        Profile profile = Profile::normal(QStringLiteral("p%1").arg(ids.size()));
        profile.order = order;
        ids.append(profile.id);
        auto put = dao.put(db, profile);
        test::runTask(std::move(put));
    }
    services.queryProfiles = [&dao] { return dao.query(); };
    // Takes the platform's reordering in place of the empty lambda from SetUp, so that the new
    // order is really written.
    services.reorderProfiles = BootstrapServices::platform().reorderProfiles;
    // Hands the container this test's database, so the profile list writes where the query below
    // reads.
    services.seams = [&db] { return std::vector<BuildOverride>{profileDatabaseProvider.overrideWithBuild(&db)}; };

    ProviderContainer *container = initData();
    // The writes may still be under way when initData returns; reading before they are done could
    // show the old orders.
    auto written = container->notifier(profilesProvider).writesDone();
    test::runTask(std::move(written));

    auto query = dao.query();
    // From here on this local hides the fixture's stored document.
    const QList<Profile> stored = test::runTask(std::move(query));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].id, ids[2]);
    EXPECT_EQ(stored[1].id, ids[0]);
    EXPECT_EQ(stored[2].id, ids[1]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].order, i);
    }
    // The container holds a pointer to db, so it has to go before the database is closed and
    // destroyed; TearDown would come too late.
    releaseContainer();
    auto closing = db.close();
    test::runTask(std::move(closing));
}

// A second instance logs its line and ends with 0 before it reads anything.
TEST_F(BootstrapFixture, ASecondInstanceEndsWithZeroBeforeReadingData)
{
    lockFree = false;
    test::LogCapture log;
    Bootstrap start(services);
    try {
        test::runTask(start.initData(14, {}));
        // Without this, a start-up that returned normally would skip the catch block and its check
        // of the code.
        FAIL() << "start-up went on without the lock";
    } catch (const BootstrapProcessEnded &ended) {
        EXPECT_EQ(ended.code, 0);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("another instance owns the data directory, exiting")));
    // With no migration run, no document was asked for, so the lock is checked first.
    EXPECT_EQ(migrations, 0);
    EXPECT_EQ(globalState().container, nullptr);
}

// Without a system palette both seeds are absent; the accent falls back to
// the brand's blue when the desktop names none or fails.
TEST_F(BootstrapFixture, ColoursFallBackWithoutPortalOrPalette)
{
    test::LogCapture log;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine: the
    // exception is kept in the task and surfaces when that is awaited, not at the call.
    services.accentColor = []() -> QCoro::Task<std::optional<QColor>> {
        throw std::runtime_error("no portal");
        co_return std::nullopt;
    };
    // Fails as well, to show that the two are handled apart: the accent's failure does not keep
    // the palette from being asked, and each leaves its own log line.
    services.corePalette = []() -> QCoro::Task<std::optional<QList<quint32>>> {
        throw std::runtime_error("no palette");
        co_return std::nullopt;
    };
    Bootstrap start(services);
    const DynamicColorState colors = test::runTask(start.initDynamicColor());
    EXPECT_EQ(colors.accentColor, QColor::fromRgba(0xFF1F5EFF));
    EXPECT_FALSE(colors.lightSeed.has_value());
    EXPECT_FALSE(colors.darkSeed.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to get accent color: no portal")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to get core palette: no palette")));
}

// The light seed is the entry at index 4 and the dark seed the one at index 8 of a list of 13.
TEST_F(BootstrapFixture, APaletteGivesTones40And80AsSeeds)
{
    QList<quint32> tones;
    for (quint32 i = 0; i < 13; ++i) {
        // Each colour carries its index in the lowest byte, so 0xFF000004 can only be the entry at
        // index 4.
        tones.append(0xFF000000U | i);
    }
    services.corePalette = [tones]() -> QCoro::Task<std::optional<QList<quint32>>> { co_return tones; };
    Bootstrap start(services);
    const DynamicColorState colors = test::runTask(start.initDynamicColor());
    EXPECT_EQ(colors.lightSeed, QColor::fromRgba(0xFF000004));
    EXPECT_EQ(colors.darkSeed, QColor::fromRgba(0xFF000008));

    // With 12 entries the index 4 still exists, yet no seed is taken: the length of the list
    // counts, not just the entry.
    tones.removeLast();
    // The earlier lambda holds its own copy of the full list, so the shortened one needs a new
    // lambda.
    services.corePalette = [tones]() -> QCoro::Task<std::optional<QList<quint32>>> { co_return tones; };
    Bootstrap withShort(services);
    EXPECT_FALSE(test::runTask(withShort.initDynamicColor()).lightSeed.has_value());
}

// The desktop portal on a private bus: its accent when it answers, nothing
// (so the brand's blue) when it is missing or silent past 100 ms.
TEST(BootstrapPortal, ReadsTheAccentFromThePortal)
{
    test::DesktopPortalStandIn portal;
    ASSERT_TRUE(portal.connected());
    const QDBusConnection bus = QDBusConnection::connectToBus(portal.address(), QStringLiteral("bootstrap-portal"));
    const std::optional<QColor> accent = test::runTask(readPortalAccentColor(bus));
    ASSERT_TRUE(accent.has_value());
    EXPECT_EQ(*accent, QColor::fromRgbF(0.2F, 0.4F, 0.6F));

    // Colour parts run from 0 to 1. A value outside gives an empty result, not an error, unlike
    // the silent portal below, which throws.
    portal.accent = {-1, -1, -1};
    EXPECT_FALSE(test::runTask(readPortalAccentColor(bus)).has_value()) << "out of range is unset";

    portal.silent = true;
    EXPECT_THROW(test::runTask(readPortalAccentColor(bus)), std::runtime_error);
    // Qt keeps a named connection until it is disconnected by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("bootstrap-portal"));
}

TEST(BootstrapPortal, NoPortalGivesTheBrandAccentAndNoSeeds)
{
    test::DesktopPortalStandIn bus(false);
    ASSERT_TRUE(bus.connected());
    // Only the accent is replaced below, so the absent seeds come from the platform's own palette
    // service.
    BootstrapServices services = BootstrapServices::platform();
    const QString address = bus.address();
    // The address is captured by value, and the connection is made only when start-up asks for the
    // accent.
    services.accentColor = [address] {
        return readPortalAccentColor(QDBusConnection::connectToBus(address, QStringLiteral("bootstrap-no-portal")));
    };
    test::LogCapture log;
    Bootstrap start(services);
    const DynamicColorState colors = test::runTask(start.initDynamicColor());
    EXPECT_EQ(colors.accentColor, QColor::fromRgba(0xFF1F5EFF));
    EXPECT_FALSE(colors.lightSeed.has_value());
    EXPECT_FALSE(colors.darkSeed.has_value());
    // Only the prefix is compared, since the rest is the error's own text.
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to get accent color: ")));
    QDBusConnection::disconnectFromBus(QStringLiteral("bootstrap-no-portal"));
}

} // namespace
} // namespace tovrin
