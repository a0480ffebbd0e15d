/*
 * Prepares the process up to a filled provider container, then lets the application root start the
 * rest once. init() reads the desktop colours, and initData() claims the data directory, migrates
 * the stored config, evaluates the boot guard, builds the container and loads profiles, texts and
 * window. attach() comes later and relies on the boot decision that initData() stored. Outside
 * effects such as the lock, storage and process end go through a table of services, for which
 * platform() supplies the real functions.
 */
#include "manager/bootstrap/bootstrap.h"

#include "base/app_version.h"
#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/migration/migration.h"
#include "common/settings/preferences.h"
#include "common/system/single_instance_lock.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/profile_list.h"
#include "l10n/app_localizations.h"
#include "manager/bootstrap/portal_accent_color.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/seams/global_state.h"
#include "providers/seams/window.h"

#include <cstdio>
#include <exception>
#include <utility>

#include <unistd.h>

namespace tovrin {

namespace {

[[noreturn]] void bootstrapEndProcess(int code)
{
    // _exit runs no exit handlers or static destructors and leaves stdio buffers unwritten, so the
    // log and the open output streams are flushed first.
    commonPrint.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

QCoro::Task<Config> bootstrapMigrate()
{
    // The store and the migration are locals of this coroutine, whose frame keeps them until run()
    // has finished. Returning the task without awaiting it would destroy them while it still runs.
    AppMigrationStore store(
        preferences(), [](MigrationData data) { return restoreMigrationData(database(), std::move(data)); });
    Migration migration(store, [] { return appPath().homeDirPath(); });
    auto run = migration.run();
    co_return co_await run;
}

QCoro::Task<QList<Profile>> bootstrapQueryProfiles()
{
    const ProfilesDao dao(database());
    auto query = dao.query();
    co_return co_await query;
}

QCoro::Task<std::optional<QList<quint32>>> bootstrapNoCorePalette()
{
    // The Linux desktops publish an accent colour but no tonal palette.
    co_return std::nullopt;
}

} // namespace

BootstrapServices BootstrapServices::platform()
{
    BootstrapServices services;
    services.acquireLock = [] { return singleInstanceLock().acquire(); };
    services.endProcess = &bootstrapEndProcess;
    services.migrate = &bootstrapMigrate;
    services.saveConfig = [](Config config) { return preferences().saveConfig(std::move(config)); };
    services.queryProfiles = &bootstrapQueryProfiles;
    services.accentColor = [] { return readPortalAccentColor(QDBusConnection::sessionBus()); };
    services.corePalette = &bootstrapNoCorePalette;
    services.reorderProfiles = [](ProviderContainer &container, const QList<Profile> &profiles) {
        container.notifier(profilesProvider).reorder(profiles);
    };
    services.seams = [] { return std::vector<BuildOverride>(); };
    return services;
}

Bootstrap::Bootstrap(BootstrapServices services)
    : services_(std::move(services))
{
}

Bootstrap &Bootstrap::instance()
{
    // One object serves the whole process, so the decision that init() stores is there when
    // attach() reads it.
    static Bootstrap value;
    return value;
}

Config withConsistentControllerSecret(const Config &config, bool *changed)
{
    // The changed pointer must not be null, as it is written on each call. Comparing the two
    // values shows whether ensureControllerSecret altered anything, and initData saves only in
    // that case.
    Config next = config;
    next.patchClashConfig = config.patchClashConfig.ensureControllerSecret();
    *changed = next.patchClashConfig != config.patchClashConfig;
    return next;
}

// The alpha byte is kept: 0x80FF0000 becomes red 255 with alpha 128.
QColor toneColor(quint32 argb)
{
    return QColor::fromRgba(argb);
}

QCoro::Task<ProviderContainer *> Bootstrap::init(int osMajorVersion)
{
    globalState().setAppEnv(QStringLiteral("stable"));
    // The window, tray and navigation handles are read through their
    // providers, which fall back to what the shell installed.
    auto colors = initDynamicColor();
    const DynamicColorState dynamicColors = co_await colors;
    auto data = initData(osMajorVersion, dynamicColors);
    co_return co_await data;
}

QCoro::Task<ProviderContainer *> Bootstrap::initData(int osMajorVersion, DynamicColorState colors)
{
    // The claim has to precede the migration, or a second instance could change stored data that
    // the first one is using.
    auto claim = claimDataDirectory();
    co_await claim;

    GlobalState &state = globalState();
    state.packageInfo.appName = QStringLiteral("TovrinVPN");
    state.packageInfo.version = appVersion();

    auto migration = services_.migrate();
    Config config = co_await migration;

    // This needs the profile id from the migrated config. The result goes into a member because
    // attach() passes its recovery level to initApp later.
    bootDecision_ = bootGuard().evaluate(config.currentProfileId);

    bool secretChanged = false;
    config = withConsistentControllerSecret(config, &secretChanged);
    if (secretChanged) {
        auto save = services_.saveConfig(config);
        co_await save;
    }

    AppState appState;
    appState.systemBrightness = platformBrightness();
    appState.version = osMajorVersion;

    // Overrides are appended in a fixed order: app state, config, then seams. Each loop moves
    // entries out of a temporary vector that the range-for keeps alive until the loop ends.
    std::vector<BuildOverride> overrides = buildAppStateOverrides(appState);
    for (BuildOverride &entry : buildConfigOverrides(config)) {
        overrides.push_back(std::move(entry));
    }
    if (services_.seams) {
        for (BuildOverride &entry : services_.seams()) {
            overrides.push_back(std::move(entry));
        }
    }
    // The container is allocated with new and not deleted here; the global state and the caller
    // share the plain pointer. Colours and profiles are put in afterwards, since their notifiers
    // exist only through it.
    auto *container = new ProviderContainer(std::move(overrides));
    state.container = container;

    container->notifier(dynamicColorProvider).set(colors);

    auto query = services_.queryProfiles();
    const QList<Profile> profiles = co_await query;
    services_.reorderProfiles(*container, profiles);

    loadStartupLocalizations(config.appSettingProps.locale);

    // Without an installed window the start goes on and skips the sizing.
    if (Window *const window = installedWindow()) {
        auto sized = window->init(osMajorVersion, config.windowProps);
        co_await sized;
    }
    co_return container;
}

QCoro::Task<void> Bootstrap::claimDataDirectory()
{
    auto acquire = services_.acquireLock();
    if (co_await acquire) {
        co_return;
    }
    commonPrint.log(QStringLiteral("another instance owns the data directory, exiting"));
    // The platform's endProcess does not return, so initData gets no further in a second instance.
    services_.endProcess(0);
}

QCoro::Task<DynamicColorState> Bootstrap::initDynamicColor()
{
    std::optional<QList<quint32>> palette;
    // Palette and accent have separate try blocks, so a failure of one is logged and the other is
    // still read.
    try {
        auto read = services_.corePalette();
        palette = co_await read;
    } catch (...) {
        commonPrint.log(QStringLiteral("Failed to get core palette: ") + compactError(std::current_exception()));
    }
    // A list that is too short is dropped whole, because the code below reads index 4 (tone 40)
    // and index 8 (tone 80), and QList::at needs a valid index. Without a palette both seeds keep
    // their defaults.
    if (palette && palette->size() < tonalPaletteSize) {
        palette.reset();
    }
    std::optional<QColor> accent;
    try {
        auto read = services_.accentColor();
        accent = co_await read;
    } catch (...) {
        commonPrint.log(QStringLiteral("Failed to get accent color: ") + compactError(std::current_exception()));
    }
    DynamicColorState colors;
    colors.accentColor = accent.value_or(QColor::fromRgba(defaultAccentColor));
    if (palette) {
        // The palette's tones in the colour library's order: 0, 10, 20, 30,
        // 40, 50, 60, 70, 80, 90, 95, 99, 100.
        colors.lightSeed = toneColor(palette->at(4));
        colors.darkSeed = toneColor(palette->at(8));
    }
    co_return colors;
}

QCoro::Task<void> Bootstrap::attach(AppStartActions actions)
{
    // Once per process, even when a second root asks while the first start
    // still runs.
    if (globalState().appAttached || std::exchange(attachStarted_, true)) {
        co_return;
    }
    // If initApp throws, appAttached stays false but attachStarted_ stays true, so later calls
    // return without a new start.
    auto start = initApp(std::move(actions), static_cast<int>(bootDecision_.recovery));
    co_await start;
    globalState().appAttached = true;
    commonPrint.log(QStringLiteral("app attached"));
}

} // namespace tovrin
