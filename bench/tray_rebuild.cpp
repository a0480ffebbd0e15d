// The tray's rebuild with a menu of 20 groups of 50 proxies: an unchanged
// one (the menu built and encoded, its signature compared, nothing sent)
// against a changed one (the icon's four scales loaded and the whole
// description sent to a host that accepts it).

#include "bench_await.h"
#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "l10n/app_localizations.h"
#include "plugins/tray/platform_app_tray.h"
#include "plugins/tray/tray.h"
#include "providers/app.h"
#include "providers/seams/app_tray.h"
#include "providers/state/proxies.h"
#include "providers/state/tray.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tovrin;

namespace {

// Times a tray update through a message channel whose two ends live in one process. A rig fills
// the state and the providers with generated groups, and its host end counts the "show" calls and
// the icon sizes they carry. Each benchmark runs updates against that rig, then uses the counts to
// prove that it measured the intended path, and reports an error otherwise.
constexpr int kGroups = 20;
constexpr int kProxies = 50;

struct TrayRig {
    TrayRig()
    {
        loadStartupLocalizations(QStringLiteral("en"));
        // The handler captures this, so the rig must stay where it was built. It answers each
        // call, and "show" with true.
        host.setMethodCallHandler([this](const MethodCall &call, const MethodReply &reply) {
            if (call.method == QStringLiteral("show")) {
                ++shows;
                reps = call.arguments.toMap()
                           .value(QStringLiteral("icon"))
                           .toMap()
                           .value(QStringLiteral("reps"))
                           .toList()
                           .size();
                reply.success(true);
                return;
            }
            reply.success();
        });
        QList<Group> groups;
        TrayDelays delays;
        for (int g = 0; g < kGroups; ++g) {
            Group group;
            group.name = QStringLiteral("Group %1").arg(g);
            group.hidden = false;
            QHash<QString, std::int64_t> members;
            for (int p = 0; p < kProxies; ++p) {
                Proxy proxy;
                proxy.name = QStringLiteral("Proxy %1-%2").arg(g).arg(p);
                group.all.append(proxy);
                // Every seventh proxy gets -1 and the others differ: p = 0 and 7 give -1, p = 1
                // gives 41, p = 48 gives 88.
                members.insert(proxy.name, p % 7 == 0 ? -1 : 40 + p);
            }
            group.now = group.all.constFirst().name;
            delays.insert(group.name, members);
            groups.append(group);
        }
        state.isStart = true;
        state.groups = groups;
        container = std::make_unique<ProviderContainer>(std::vector<BuildOverride>{
            groupsProvider.overrideWithBuild(groups), trayDelaysProvider.overrideWithBuild(delays)});
    }

    // Waits for the update to finish, so an iteration covers the whole exchange and the counters
    // are current afterwards.
    void update() { await(appTray.update(container.get(), Traffic(), state)); }

    // Declaration order matters: the link must exist before the two ends built on it, and the tray
    // before appTray.
    MessengerLink link;
    MethodChannel host{link.hostSide(), QStringLiteral("tray")};
    Tray tray{link.applicationSide()};
    PlatformAppTray appTray{tray};
    std::unique_ptr<ProviderContainer> container;
    TrayState state;
    int shows = 0;
    qsizetype reps = 0;
};

void BM_UnchangedRebuild(benchmark::State &state)
{
    TrayRig rig;
    // The first update has no earlier signature to match and sends the menu; done here, it stays
    // out of the timing.
    rig.update();
    const int shows = rig.shows;
    for (auto _ : state) {
        rig.update();
    }
    // Exactly one show, the untimed one, may have arrived.
    if (rig.shows != shows || shows != 1) {
        state.SkipWithError("an unchanged rebuild reached the host");
    }
}
BENCHMARK(BM_UnchangedRebuild)->Unit(benchmark::kMillisecond);

void BM_ChangedRebuild(benchmark::State &state)
{
    TrayRig rig;
    for (auto _ : state) {
        // One checkbox flips: a new signature, so the whole description goes.
        rig.state.autoLaunch = !rig.state.autoLaunch;
        rig.update();
    }
    // No update runs before the loop, so shows must equal the iterations; reps holds the count
    // from the last show.
    if (rig.shows != state.iterations() || rig.reps != 4) {
        state.SkipWithError("a changed rebuild did not send the description with four scales");
    }
}
BENCHMARK(BM_ChangedRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Built first, because Qt removes its own options from argv before the benchmark library
    // parses the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
