// The whole exit in a process of its own, for the exit test: starts the core
// (TovrinCore, with whatever TOVRIN_STAND_IN asks of it), changes a setting,
// writes a proxy selection through the live profile list and at once asks
// for the exit, which must end this process by itself.
//
//   exit_sequence_child <home> <core path>
//
// Standard output: "core <pid>" once the core runs, "exiting <ms>" (the
// steady clock, shared by all processes) just before the exit starts.

#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "providers/actions/store_action.h"
#include "providers/actions/system_action.h"
#include "providers/config.h"
#include "providers/core_handler.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <variant>

using namespace tovrin;

namespace {

struct Child {
    QString home;
    AppPath *paths = nullptr;
    CoreService *service = nullptr;
    CoreController *controller = nullptr;
    Database *database = nullptr;
    ProviderContainer *container = nullptr;
};

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QCoro::Task<void> run(Child *child)
{
    try {
        co_await child->controller->start();
        const auto *running = std::get_if<DesktopCoreRunning>(&child->service->lifecycle().state());
        if (running == nullptr) {
            say(QStringLiteral("error core not running"));
            std::_Exit(5);
        }
        say(QStringLiteral("core %1").arg(running->session.pid()));

        Profile profile = Profile::normal(QStringLiteral("work"), QStringLiteral("https://example.com/sub"));
        profile.id = 7;
        co_await child->database->profilesDao().put(*child->database, profile);
        ProviderContainer *const container = child->container;
        // Kept for the rest of the process, as the application keeps its lists.
        static ProviderSubscription watching = container->listen(profilesProvider, [](const QList<Profile> &) {});
        while (container->read(profilesProvider).isEmpty()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }

        PatchClashConfig patch = container->read(patchClashConfigProvider);
        patch.mixedPort = 7999;
        container->notifier(patchClashConfigProvider).set(patch);
        profile.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("Tokyo")}};
        container->notifier(profilesProvider).put(profile);

        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        say(QStringLiteral("exiting %1").arg(now.count()));
        co_await container->notifier(systemActionProvider).handleExit();
    } catch (const std::exception &error) {
        say(QStringLiteral("error ") + QString::fromUtf8(error.what()));
    }
    // The exit must have ended the process.
    std::_Exit(4);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: exit_sequence_child <home> <core path>\n");
        return 2;
    }
    // Everything below lives until the process ends, as in the application:
    // the exit ends it without tearing anything down.
    auto *child = new Child;
    child->home = QString::fromLocal8Bit(argv[1]);
    const QString home = child->home;
    child->paths = new AppPath([home]() -> QCoro::Task<QString> { co_return home; },
        [home]() -> QCoro::Task<QString> { co_return home + QStringLiteral("/tmp"); });
    CoreServiceOptions options;
    options.socketPath = home + QStringLiteral("/core.sock");
    options.corePath = QString::fromLocal8Bit(argv[2]);
    options.spillDirectory = [home]() -> QCoro::Task<QString> { co_return home + QStringLiteral("/responses"); };
    child->service = new CoreService(options);
    child->controller = new CoreController(*child->service, *child->paths);
    auto secrets = std::make_shared<MemorySecretStore>();
    auto *preferences
        = new Preferences([home]() { return Preferences::openIniFile(home + QStringLiteral("/prefs.ini")); }, secrets);
    child->database
        = new Database([home]() -> QCoro::Task<QString> { co_return home + QStringLiteral("/profiles.db"); }, secrets);

    std::vector<BuildOverride> overrides = buildConfigOverrides(Config());
    overrides.push_back(coreHandlerProvider.overrideWithBuild(child->controller));
    overrides.push_back(preferencesProvider.overrideWithBuild(preferences));
    overrides.push_back(profileDatabaseProvider.overrideWithBuild(child->database));
    child->container = new ProviderContainer(overrides);

    QTimer::singleShot(0, [child] { run(child); });
    app.exec();
    return 3;
}
