// Delay tests of 10,000 proxies in 50 groups, with 10,000 watchers of single
// delays and a 16 ms heartbeat timer on the same thread. Goals: the run
// within 10 % of what the pool allows, 10,000 / 32 x 5 ms = 1.56 s; the
// heartbeat never more than 16 ms late.
//
// Facade: each test answered by a fake core 5 ms after it is asked.
// Stand-in core: the same tests over the real socket against TovrinCore,
// which answers every call 5 ms late ("delay-ms=5") and measures a test URL
// that refuses at once.
//
// Counters, each the median of the iterations: total_ms, bound_ms, flushes
// (timer batches), max_flush_ms (the costliest timer batch, watchers
// included), late_max_ms (the heartbeat's worst lateness), start_ms (what the
// call does before it first returns to the event loop), and floor_ms: the
// same 10,000 waits of 5 ms, 32 at a time, with nothing else running, which
// is what this machine's timers allow at its present load; over_floor_ms,
// the run's total less the floor measured just before it.

#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/records/setup_params.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "providers/actions/proxies_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/state/proxies.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 200;
constexpr double kBoundMs = 10'000.0 / ProxiesAction::kDelayTestSlots * 5.0;

void await(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done) {
        loop.exec();
    }
}

/// A core that answers every delay test 5 ms after it is asked.
class FiveMsCore : public CoreHandlerInterface {
public:
    QCoro::Task<std::optional<Json>> invokeMethod(
        CoreMethod method, std::optional<Json> arguments, std::optional<std::chrono::milliseconds>, JsonKind) override
    {
        if (method != CoreMethod::asyncTestDelay) {
            co_return std::nullopt;
        }
        const Json args = arguments.value_or(Json::object());
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(5ms);
        co_await timer;
        Json delay = Json::object();
        delay["name"] = args["proxy-name"];
        delay["url"] = args["test-url"];
        delay["value"] = 5;
        co_return delay;
    }
};

/// Qt timers that time each batch they fire.
class TimedTimers : public OneShotTimers {
public:
    int fires = 0;
    double maxMs = 0;

    std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        return inner_->start(delay, [this, fire] {
            QElapsedTimer timer;
            timer.start();
            fire();
            ++fires;
            maxMs = std::max(maxMs, double(timer.nsecsElapsed()) / 1e6);
        });
    }

private:
    std::shared_ptr<OneShotTimers> inner_ = qtOneShotTimers();
};

/// The groups and their members, every member a plain proxy.
QList<Group> groupsOf(const QString &testUrl)
{
    QList<Group> groups;
    for (int g = 0; g < kGroups; ++g) {
        Group group;
        group.name = QStringLiteral("group-%1").arg(g);
        group.testUrl = testUrl;
        for (int i = 0; i < kPerGroup; ++i) {
            group.all.append(
                Proxy{QStringLiteral("proxy-%1").arg(g * kPerGroup + i), QStringLiteral("Shadowsocks"), std::nullopt});
        }
        groups.append(group);
    }
    return groups;
}

/// 10,000 waits of 5 ms on Qt timers, 32 chains at a time, and nothing else.
double timerFloorMs()
{
    int left = 10'000;
    auto chain = [&left]() -> QCoro::Task<void> {
        while (left > 0) {
            --left;
            QTimer timer;
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            timer.start(5ms);
            co_await timer;
        }
    };
    auto all = [&chain]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<void>> chains;
        for (int i = 0; i < ProxiesAction::kDelayTestSlots; ++i) {
            chains.push_back(chain());
        }
        for (QCoro::Task<void> &running : chains) {
            co_await std::move(running);
        }
    };
    QElapsedTimer total;
    total.start();
    await(all());
    return double(total.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void runDelayTests(benchmark::State &state, CoreController &controller, const QString &testUrl)
{
    std::vector<double> totals, flushes, maxFlushes, lateMaxes, starts, told, floors;
    for (auto _ : state) {
        state.PauseTiming();
        floors.push_back(timerFloorMs());
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("database.sqlite"));
        Database db([file]() -> QCoro::Task<QString> { co_return file; }, std::make_shared<MemorySecretStore>());
        auto timers = std::make_shared<TimedTimers>();
        auto container = std::make_unique<ProviderContainer>(std::vector<BuildOverride>{
            profileDatabaseProvider.overrideWithBuild(&db),
            coreHandlerProvider.overrideWithBuild(&controller),
            delayFlushTimersProvider.overrideWithBuild(std::static_pointer_cast<OneShotTimers>(timers)),
        });
        container->notifier(coreStatusProvider).set(CoreStatus::connected);
        const QList<Group> groups = groupsOf(testUrl);
        container->notifier(groupsProvider).set(groups);
        // One watcher of one delay per proxy, as the server list keeps them.
        // Its members follow the groups and the settings' test URL.
        std::vector<ProviderSubscription> watchers;
        watchers.reserve(kGroups * kPerGroup);
        std::int64_t seen = 0;
        for (const Group &group : groups) {
            for (const Proxy &proxy : group.all) {
                watchers.push_back(container->listen(delayProvider(DelayProviderKey{proxy.name, group.testUrl}),
                    [&seen](const std::optional<std::int64_t> &) { ++seen; }));
            }
        }
        ProxiesAction &action = container->notifier(proxiesActionProvider);
        QElapsedTimer beat;
        double lateMax = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            lateMax = std::max(lateMax, double(beat.nsecsElapsed()) / 1e6 - 16.0);
            beat.restart();
        });
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        beat.start();
        heartbeat.start(16ms);
        QElapsedTimer startup;
        startup.start();
        QCoro::Task<void> testing = action.delayTestGroups(groups);
        const double startMs = double(startup.nsecsElapsed()) / 1e6;
        await(std::move(testing));
        const double totalMs = double(total.nsecsElapsed()) / 1e6;
        heartbeat.stop();

        state.PauseTiming();
        totals.push_back(totalMs);
        flushes.push_back(timers->fires);
        maxFlushes.push_back(timers->maxMs);
        lateMaxes.push_back(lateMax);
        starts.push_back(startMs);
        told.push_back(double(seen));
        watchers.clear();
        container.reset();
        QCoro::Task<void> closing = db.close();
        await(std::move(closing));
        state.ResumeTiming();
    }
    state.counters["total_ms"] = median(totals);
    state.counters["bound_ms"] = kBoundMs;
    state.counters["flushes"] = median(flushes);
    state.counters["max_flush_ms"] = median(maxFlushes);
    state.counters["late_max_ms"] = median(lateMaxes);
    state.counters["watchers_told"] = median(told);
    state.counters["start_ms"] = median(starts);
    state.counters["floor_ms"] = median(floors);
    std::vector<double> over;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        over.push_back(totals[i] - floors[i]);
    }
    state.counters["over_floor_ms"] = median(over);
}

void DelayTestGroupsFacade(benchmark::State &state)
{
    FiveMsCore core;
    CoreController controller(core);
    runDelayTests(state, controller, QStringLiteral("http://delay.test/"));
}
BENCHMARK(DelayTestGroupsFacade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The stand-in core, every answer 5 ms late.
struct StandInRig {
    QTemporaryDir home;
    QTemporaryDir sockets;
    AppPath paths;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;

    StandInRig()
        : paths([this]() -> QCoro::Task<QString> { co_return home.path(); },
            [this]() -> QCoro::Task<QString> { co_return home.filePath("tmp"); })
    {
        qputenv("TOVRIN_STAND_IN", "delay-ms=5");
        CoreServiceOptions options;
        options.socketPath = sockets.filePath("core.sock");
        options.corePath = QDir(QCoreApplication::applicationDirPath()).filePath("TovrinCore");
        const QString spill = home.filePath("responses");
        options.spillDirectory = [spill]() -> QCoro::Task<QString> { co_return QString(spill); };
        service = std::make_unique<CoreService>(options);
        controller = std::make_unique<CoreController>(*service, paths);
        await(startCore(controller.get()));
        qputenv("TOVRIN_STAND_IN", QByteArray());
    }
    ~StandInRig() { await(closeCore(controller.get())); }

    static QCoro::Task<void> startCore(CoreController *core)
    {
        QCoro::Task<CoreLifecycleResult> starting = core->start();
        co_await std::move(starting);
        QCoro::Task<bool> initialising = core->init(1);
        co_await std::move(initialising);
    }
    static QCoro::Task<void> closeCore(CoreController *core)
    {
        QCoro::Task<CoreLifecycleResult> closing = core->close();
        co_await std::move(closing);
    }
};

void DelayTestGroupsStandInCore(benchmark::State &state)
{
    StandInRig rig;
    // A port nothing listens on: the core's probe fails at once, so the
    // 5 ms answer delay is the test's whole cost.
    runDelayTests(state, *rig.controller, QStringLiteral("http://127.0.0.1:9/"));
}
BENCHMARK(DelayTestGroupsStandInCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
