#include "providers/app_proxies.h"
#include "base/common_print.h"
#include "bench_size.h"
#include "peak_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tovrin;

namespace {

// A large custom profile of n proxies (the size) in groups of 200, and n/2
// dialer links. A tenth of the proxies form one ring (all dropped); the other
// links dial a proxy without a link or a group of such proxies (all kept).
struct LargeProfile {
    QList<CustomProxy> proxies;
    ProxyDialerLinks links;
    QList<ProxyGroup> groups;
};

QString proxyName(int i)
{
    return QStringLiteral("proxy-%1").arg(i);
}

LargeProfile largeProfile(int n)
{
    LargeProfile profile;
    for (int i = 0; i < n; ++i) {
        CustomProxy proxy;
        proxy.id = i + 1;
        proxy.definition = Json{{"name", proxyName(i)}, {"type", "ss"}, {"server", "198.51.100.7"},
            {"port", 8000 + i % 1000}, {"cipher", "aes-128-gcm"}, {"password", "secret"}, {"udp", true}};
        profile.proxies.append(std::move(proxy));
    }
    const int groupCount = std::max(2, n / 200);
    const int perGroup = (n + groupCount - 1) / groupCount;
    for (int g = 0; g < groupCount; ++g) {
        ProxyGroup group;
        group.id = g + 1;
        group.name = QStringLiteral("group-%1").arg(g);
        QStringList members;
        for (int i = g * perGroup; i < std::min(n, (g + 1) * perGroup); ++i) {
            members.append(proxyName(i));
        }
        group.proxies = members;
        profile.groups.append(std::move(group));
    }
    const int ring = n / 10;
    const int half = n / 2;
    for (int i = 0; i < ring; ++i) {
        profile.links.append({i + 1, proxyName((i + 1) % ring)});
    }
    for (int i = ring; i < half; ++i) {
        // The second half of the groups holds only proxies without links.
        const QString target = i % 2 == 0 ? QStringLiteral("group-%1").arg(groupCount / 2 + i % (groupCount / 2))
                                          : proxyName(half + (i * 7) % (n - half));
        profile.links.append({i + 1, target});
    }
    return profile;
}

void BM_AppProxiesPayload(benchmark::State &state)
{
    const LargeProfile profile = largeProfile(static_cast<int>(state.range(0)));
    const bench::PeakMemory memory;
    // The drop lines of each run are queued as usual, then discarded.
    commonPrint.setSink([](const QString &) {});
    bench::firstCall(state, [&] { return appProxiesPayload(profile.proxies, profile.links, profile.groups); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(appProxiesPayload(profile.proxies, profile.links, profile.groups));
    }
    commonPrint.flush();
    commonPrint.setSink({});
    memory.report(state);
}
SIZED_BENCHMARK(BM_AppProxiesPayload, [](auto *b) { b->Unit(benchmark::kMillisecond); });

// The loop check alone, over the same links by name.
void BM_DialLoops(benchmark::State &state)
{
    const LargeProfile profile = largeProfile(static_cast<int>(state.range(0)));
    DialerMap dialers;
    for (const auto &[id, target] : profile.links) {
        dialers.append({proxyName(static_cast<int>(id) - 1), target});
    }
    const bench::PeakMemory memory;
    bench::firstCall(state, [&] { return DialLoops::of(profile.groups, dialers); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(DialLoops::of(profile.groups, dialers));
    }
    memory.report(state);
}
SIZED_BENCHMARK(BM_DialLoops, [](auto *b) { b->Unit(benchmark::kMillisecond); });

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {1'000, 10'000, 50'000});
}
