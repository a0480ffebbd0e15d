// A file profile of 10,000 proxies (--size), 50 groups and twice as many
// rules as proxies applied end to end against the stand-in core:
// SetupAction.fullSetup until the groups are stored. Reported beside the
// total: the CPU time of this process in that span (the app's share, every
// thread of it), the stand-in's own CPU time, and the worst lateness of a
// 16 ms heartbeat timer on the UI thread. Goals: the app's share under
// 600 ms, no heartbeat later than 50 ms.

#include "bench_await.h"
#include "bench_size.h"
#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "models/profile.h"
#include "providers/actions/setup_action.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/seams/global_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <variant>

using namespace tovrin;

namespace {

// The proxies, from --size; twice as many rules.
int proxyCount = 10000;
constexpr int kGroups = 50;
int ruleCount = 20000;

QByteArray bigProfile()
{
    QByteArray text = "proxies:\n";
    for (int i = 0; i < proxyCount; ++i) {
        text += "  - {name: proxy-" + QByteArray::number(i)
            + ", type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: x}\n";
    }
    text += "proxy-groups:\n";
    const int perGroup = proxyCount / kGroups;
    for (int g = 0; g < kGroups; ++g) {
        text += "  - {name: group-" + QByteArray::number(g) + ", type: select, proxies: [";
        for (int i = 0; i < perGroup; ++i) {
            text += (i == 0 ? "" : ", ") + QByteArray("proxy-") + QByteArray::number(g * perGroup + i);
        }
        text += "]}\n";
    }
    text += "rules:\n";
    for (int r = 0; r < ruleCount - 1; ++r) {
        text += "  - DOMAIN-SUFFIX,site-" + QByteArray::number(r) + ".example,group-" + QByteArray::number(r % kGroups)
            + "\n";
    }
    text += "  - MATCH,group-0\n";
    return text;
}

/// CPU time of every thread of this process so far, in milliseconds.
double ownCpuMillis()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// CPU time (user and system) the process has used so far, in milliseconds.
double cpuMillis(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the file; the list starts at field 3.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// The application side of the run: the core, the database with the one
/// profile, and the container the setup action lives in.
struct SetupRig {
    QTemporaryDir home;
    AppPath paths;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
    std::unique_ptr<Database> database;
    GlobalState global;
    std::unique_ptr<ProviderContainer> container;
    ProviderSubscription profiles;
    qint64 corePid = 0;

    SetupRig()
        : paths([this]() -> QCoro::Task<QString> { co_return home.path(); },
            [this]() -> QCoro::Task<QString> { co_return home.filePath("tmp"); })
    {
        CoreServiceOptions options;
        options.socketPath = home.filePath("core.sock");
        options.corePath = QDir(QCoreApplication::applicationDirPath()).filePath("TovrinCore");
        const QString spill = home.filePath("responses");
        options.spillDirectory = [spill]() -> QCoro::Task<QString> { co_return QString(spill); };
        service = std::make_unique<CoreService>(options);
        controller = std::make_unique<CoreController>(*service, paths);
        (void)await(controller->start());
        (void)await(controller->init(1));
        corePid = std::get<DesktopCoreRunning>(service->lifecycle().state()).session.pid();

        const QString file = home.filePath("database.sqlite");
        database = std::make_unique<Database>(
            [file]() -> QCoro::Task<QString> { co_return file; }, std::make_shared<MemorySecretStore>());
        Profile profile = Profile::normal(QStringLiteral("Big"));
        profile.id = 1;
        QDir().mkpath(home.filePath("profiles"));
        QFile out(home.filePath("profiles/1.yaml"));
        out.open(QIODevice::WriteOnly);
        out.write(bigProfile());
        out.close();
        (void)await(database->profilesDao().put(*database, profile));

        Config config;
        config.currentProfileId = 1;
        config.patchClashConfig.mixedPort = 0;
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(profileDatabaseProvider.overrideWithBuild(database.get()));
        overrides.push_back(coreHandlerProvider.overrideWithBuild(controller.get()));
        overrides.push_back(globalStateProvider.overrideWithBuild(&global));
        overrides.push_back(appPathProvider.overrideWithBuild(&paths));
        overrides.push_back(initProvider.overrideWithBuild(true));
        container = std::make_unique<ProviderContainer>(overrides);
        global.container = container.get();
        profiles = container->listen(profilesProvider, [](const QList<Profile> &) {});
        while (container->read(profilesProvider).isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }

    ~SetupRig()
    {
        profiles.close();
        container.reset();
        await(database->close());
        (void)await(controller->close());
    }

    /// fullSetup, which stores the groups the core then reports (the
    /// proxies action's updateGroups); answers how many it stored.
    QCoro::Task<int> applyAndStore()
    {
        QCoro::Task<bool> applying = container->notifier(setupActionProvider).fullSetup();
        if (!co_await std::move(applying)) {
            throw std::runtime_error("fullSetup failed");
        }
        co_return static_cast<int>(container->read(groupsProvider).size());
    }
};

SetupRig *rig = nullptr;

void FullSetupOfALargeFileProfile(benchmark::State &state)
{
    double worstLateness = 0;
    double coreCpu = 0;
    double appCpu = 0;
    double total = 0;
    int groups = 0;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(16);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double gap = static_cast<double>(beat.nsecsElapsed()) / 1e6;
        worstLateness = std::max(worstLateness, gap - 16.0);
        beat.restart();
    });
    for (auto _ : state) {
        const double cpuBefore = cpuMillis(rig->corePid);
        const double ownBefore = ownCpuMillis();
        QElapsedTimer timer;
        timer.start();
        beat.start();
        heartbeat.start();
        groups = await(rig->applyAndStore());
        heartbeat.stop();
        total += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        coreCpu += cpuMillis(rig->corePid) - cpuBefore;
        appCpu += ownCpuMillis() - ownBefore;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["total_ms"] = total / runs;
    state.counters["stand_in_cpu_ms"] = coreCpu / runs;
    state.counters["app_share_ms"] = appCpu / runs;
    state.counters["worst_heartbeat_late_ms"] = worstLateness;
    state.counters["groups"] = groups;
}
BENCHMARK(FullSetupOfALargeFileProfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    proxyCount = static_cast<int>(bench::takeSizes(argc, argv, {10000}).front());
    ruleCount = 2 * proxyCount;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    rig = new SetupRig();
    benchmark::RunSpecifiedBenchmarks();
    delete rig;
    benchmark::Shutdown();
    return 0;
}
