#include "common/config/group_building.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

// A 10,000-proxy answer with 50 groups: five list every proxy, the other 45
// list 1,000 each (region groups), as a large subscription does.
ComputeGroupsState largeAnswer(ProxiesSortType sort)
{
    ComputeGroupsState state;
    Json proxies = Json::object();
    QStringList all;
    const QString url = QStringLiteral("http://default.test");
    auto &delays = state.delayMap[url];
    for (int i = 0; i < 10000; ++i) {
        const std::string name = "proxy-" + std::to_string(i);
        proxies[name] = Json{{"name", name}, {"type", "Shadowsocks"}, {"udp", true}, {"history", Json::array()}};
        all << QString::fromStdString(name);
        delays.insert(QString::fromStdString(name), (i * 7919) % 1500 - 2);
    }
    for (int g = 0; g < 50; ++g) {
        const std::string name = "group-" + std::to_string(g);
        Json members = Json::array();
        const int first = g < 5 ? 0 : (g * 1000) % 10000;
        const int count = g < 5 ? 10000 : 1000;
        for (int i = 0; i < count; ++i) {
            members.push_back("proxy-" + std::to_string((first + i) % 10000));
        }
        proxies[name] = Json{{"name", name}, {"type", g % 2 == 0 ? "Selector" : "URLTest"}, {"now", "proxy-1"},
            {"all", std::move(members)}};
        all << QString::fromStdString(name);
    }
    state.proxiesData.proxies = std::move(proxies);
    state.proxiesData.all = all;
    state.sortType = sort;
    state.defaultTestUrl = url;
    return state;
}

} // namespace

static void BM_BuildGroups(benchmark::State &state)
{
    const auto input = largeAnswer(static_cast<ProxiesSortType>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildGroups(input));
    }
}
BENCHMARK(BM_BuildGroups)
    ->Arg(static_cast<int>(ProxiesSortType::none))
    ->Arg(static_cast<int>(ProxiesSortType::name))
    ->Arg(static_cast<int>(ProxiesSortType::delay))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
