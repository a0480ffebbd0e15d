/*
 * Times how long it takes to publish a batch of delays through the provider container to a large
 * set of listeners, once with values that differ from the stored ones and once with equal values.
 * Both benchmarks start a container from the same generated groups and delay map, subscribe to
 * each proxy's delay and to the tray's, then time setDelays on the delay source. Names and test
 * URL come from shared helpers, so groups, stored delays, batches and watchers refer to the same
 * proxies.
 */
#include "bench_size.h"
#include "database/profile_list.h"
#include "providers/app.h"
#include "providers/state/proxies.h"
#include "providers/state/tray.h"
#include "state/provider_container.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tovrin;

namespace {

// The stored map and the batches must share this URL, as delays are kept per URL first and per
// proxy name second.
const QString testUrl = QStringLiteral("https://www.gstatic.com/generate_204");
// The proxies, from --size.
int proxyCount = 10000;
constexpr int groupCount = 10;
// With the step of 5 used below, 2,000 delays span 10,000 indices, so at the default size a batch
// names no proxy twice.
constexpr int batchSize = 2000;

QString proxyName(int i)
{
    return QStringLiteral("proxy-%1").arg(i);
}

/// Ten shown groups, a tenth of the proxies each.
QList<Group> tenGroups()
{
    QList<Group> groups;
    for (int g = 0; g < groupCount; ++g) {
        Group group;
        group.name = QStringLiteral("group-%1").arg(g);
        group.hidden = false;
        // Integer division sets the share: of 10,000 proxies group-3 holds proxy-3000 to
        // proxy-3999. With 10,005, the last five are in no group, though they still have delays
        // and watchers.
        for (int i = g * (proxyCount / groupCount); i < (g + 1) * (proxyCount / groupCount); ++i) {
            Proxy proxy;
            proxy.name = proxyName(i);
            proxy.type = QStringLiteral("Shadowsocks");
            group.all.append(proxy);
        }
        groups.append(group);
    }
    return groups;
}

DelayMap fullDelayMap()
{
    QHash<QString, std::optional<std::int64_t>> delays;
    for (int i = 0; i < proxyCount; ++i) {
        delays.insert(proxyName(i), 100 + i % 50);
    }
    return DelayMap{{testUrl, delays}};
}

} // namespace

// One batch of 2,000 new delays published into a map of 10,000 proxies while
// every proxy's delayProvider member and the tray delays are watched.
static void BM_PublishDelayBatch(benchmark::State &state)
{
    ProviderContainer container({
        groupsProvider.overrideWithBuild(tenGroups()),
        delayDataSourceProvider.overrideWithBuild(fullDelayMap()),
        profilesProvider.overrideWithBuild(QList<Profile>()),
    });
    std::vector<ProviderSubscription> watching;
    watching.reserve(proxyCount + 1);
    std::int64_t seen = 0;
    for (int i = 0; i < proxyCount; ++i) {
        watching.push_back(container.listen(
            delayProvider({proxyName(i), std::nullopt}), [&seen](const std::optional<std::int64_t> &) { ++seen; }));
    }
    qsizetype trayGroups = 0;
    watching.push_back(
        container.listen(trayDelaysProvider, [&trayGroups](const TrayDelays &delays) { trayGroups = delays.size(); }));

    // Batches move through the proxies; every batch changes each delay it carries.
    std::vector<QList<Delay>> batches;
    for (int round = 0; round < 10; ++round) {
        QList<Delay> batch;
        for (int j = 0; j < batchSize; ++j) {
            // Round 1 starts at proxy-2000 and wraps to proxy-0 at j = 1600.
            const int i = (round * batchSize + j * 5) % proxyCount;
            batch.append(Delay{proxyName(i), testUrl, 1000 + round * 10 + j % 7});
        }
        batches.push_back(std::move(batch));
    }
    auto &source = container.notifier(delayDataSourceProvider);
    std::size_t next = 0;
    std::int64_t offset = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Shift the values so a batch never repeats the stored delays.
        QList<Delay> batch = batches[next % batches.size()];
        // Only the copy is shifted, so the offset is not added twice to a reused batch: proxy-0
        // gets 1000 in the first iteration and 1001000 in the eleventh.
        for (Delay &delay : batch) {
            *delay.value += offset;
        }
        ++next;
        offset += 100000;
        state.ResumeTiming();
        source.setDelays(batch);
    }
    // Without this check, a publish that reached no watcher would pass for a fast one.
    if (seen == 0 || trayGroups != groupCount) {
        state.SkipWithError("the watchers were not told");
    }
    state.counters["watchers told"] = benchmark::Counter(static_cast<double>(seen), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PublishDelayBatch)->Unit(benchmark::kMillisecond);

// The same batch when it changes nothing: nothing is published.
static void BM_PublishUnchangedDelayBatch(benchmark::State &state)
{
    ProviderContainer container({
        groupsProvider.overrideWithBuild(tenGroups()),
        delayDataSourceProvider.overrideWithBuild(fullDelayMap()),
        profilesProvider.overrideWithBuild(QList<Profile>()),
    });
    std::vector<ProviderSubscription> watching;
    for (int i = 0; i < proxyCount; ++i) {
        watching.push_back(
            container.listen(delayProvider({proxyName(i), std::nullopt}), [](const std::optional<std::int64_t> &) {}));
    }
    watching.push_back(container.listen(trayDelaysProvider, [](const TrayDelays &) {}));
    QList<Delay> batch;
    for (int j = 0; j < batchSize; ++j) {
        const int i = j * 5;
        // Must match the formula in fullDelayMap: proxy-55 has 105 in both. The last name is
        // proxy-9995, so the batch equals stored delays throughout only with at least 9,996
        // proxies.
        batch.append(Delay{proxyName(i), testUrl, 100 + i % 50});
    }
    auto &source = container.notifier(delayDataSourceProvider);
    for (auto _ : state) {
        source.setDelays(batch);
    }
}
BENCHMARK(BM_PublishUnchangedDelayBatch)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWithSize(argc, argv, proxyCount);
}
