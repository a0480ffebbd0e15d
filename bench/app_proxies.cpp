#include "providers/app_proxies.h"
#include "base/common_print.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

// A large custom profile: 10,000 proxies in 50 groups of 200, and 5,000
// dialer links. 1,000 of them form one ring (all dropped); the other 4,000
// dial a proxy without a link or a group of such proxies (all kept).
struct LargeProfile {
    QList<CustomProxy> proxies;
    ProxyDialerLinks links;
    QList<ProxyGroup> groups;
};

LargeProfile largeProfile()
{
    LargeProfile profile;
    const auto nameOf = [](int i) { return QStringLiteral("proxy-%1").arg(i); };
    for (int i = 0; i < 10000; ++i) {
        CustomProxy proxy;
        proxy.id = i + 1;
        proxy.definition = Json{{"name", nameOf(i)}, {"type", "ss"}, {"server", "198.51.100.7"},
            {"port", 8000 + i % 1000}, {"cipher", "aes-128-gcm"}, {"password", "secret"}, {"udp", true}};
        profile.proxies.append(std::move(proxy));
    }
    for (int g = 0; g < 50; ++g) {
        ProxyGroup group;
        group.id = g + 1;
        group.name = QStringLiteral("group-%1").arg(g);
        QStringList members;
        for (int i = g * 200; i < (g + 1) * 200; ++i) {
            members.append(nameOf(i));
        }
        group.proxies = members;
        profile.groups.append(std::move(group));
    }
    for (int i = 0; i < 1000; ++i) {
        profile.links.append({i + 1, nameOf((i + 1) % 1000)});
    }
    for (int i = 1000; i < 5000; ++i) {
        // Groups 25 to 49 hold only proxies without links.
        const QString target = i % 2 == 0 ? QStringLiteral("group-%1").arg(25 + i % 25) : nameOf(5000 + (i * 7) % 5000);
        profile.links.append({i + 1, target});
    }
    return profile;
}

} // namespace

static void BM_AppProxiesPayload(benchmark::State &state)
{
    const LargeProfile profile = largeProfile();
    // The 1,000 drop lines of each run are queued as usual, then discarded.
    commonPrint.setSink([](const QString &) {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(appProxiesPayload(profile.proxies, profile.links, profile.groups));
    }
    commonPrint.flush();
    commonPrint.setSink({});
}
BENCHMARK(BM_AppProxiesPayload)->Unit(benchmark::kMillisecond);

// The loop check alone, over the same links by name.
static void BM_DialLoops(benchmark::State &state)
{
    const LargeProfile profile = largeProfile();
    DialerMap dialers;
    for (const auto &[id, target] : profile.links) {
        dialers.append({QStringLiteral("proxy-%1").arg(id - 1), target});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DialLoops::of(profile.groups, dialers));
    }
}
BENCHMARK(BM_DialLoops)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
