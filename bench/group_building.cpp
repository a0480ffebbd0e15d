/*
 * Times buildGroups over a made-up proxies answer. largeAnswer builds the input before the timed
 * loop, and BM_BuildGroups hands the same const state to each call, so building it costs the loop
 * nothing. The proxy records, the name list, the delay map and the group members must all spell
 * names as proxy-i, or members and delays would point at nothing.
 */
#include "common/config/group_building.h"
#include "bench_size.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

// An answer of n proxies (the size) with 50 groups: five list every proxy,
// the other 45 list a tenth each (region groups), as a large subscription does.
ComputeGroupsState largeAnswer(int n, ProxiesSortType sort)
{
    ComputeGroupsState state;
    Json proxies = Json::object();
    QStringList all;
    const QString url = QStringLiteral("http://default.test");
    auto &delays = state.delayMap[url];
    for (int i = 0; i < n; ++i) {
        const std::string name = "proxy-" + std::to_string(i);
        proxies[name] = Json{{"name", name}, {"type", "Shadowsocks"}, {"udp", true}, {"history", Json::array()}};
        all << QString::fromStdString(name);
        // Spreads the delays over -2 to 1497, so values at or below zero occur too: i = 0 gives
        // -2, i = 1 gives 7919 % 1500 - 2 = 417.
        delays.insert(QString::fromStdString(name), (i * 7919) % 1500 - 2);
    }
    for (int g = 0; g < 50; ++g) {
        const std::string name = "group-" + std::to_string(g);
        Json members = Json::array();
        // Region groups start a tenth apart and wrap at n: with n = 10,000, group 7 starts at 7000
        // and group 13 at 13,000 % 10,000 = 3000.
        const int first = g < 5 ? 0 : (g * (n / 10)) % n;
        const int count = g < 5 ? n : n / 10;
        for (int i = 0; i < count; ++i) {
            members.push_back("proxy-" + std::to_string((first + i) % n));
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

// The sort type by its number: 0 none, 1 delay, 2 name.
void BM_BuildGroups(benchmark::State &state)
{
    const auto input = largeAnswer(static_cast<int>(state.range(0)), static_cast<ProxiesSortType>(state.range(1)));
    bench::firstCall(state, [&] { return buildGroups(input); });
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildGroups(input));
    }
}
SIZED_BENCHMARK(BM_BuildGroups,
    [](auto *b) {
        b->ArgNames({"size", "sort"})->Unit(benchmark::kMillisecond);
    },
    {{static_cast<int>(ProxiesSortType::none)}, {static_cast<int>(ProxiesSortType::name)},
        {static_cast<int>(ProxiesSortType::delay)}});

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {10'000, 50'000});
}
