// Wide JSON objects: the core's proxies answer is one object keyed by proxy
// name, so a large subscription gives 10,000 to 20,000 keys.
// Goals on the development machine: parsing with `Json` within 1.3x of
// nlohmann::json (a sorted map) at every size, 20,000 keys within 2.3x of
// 10,000 (linear growth), and 10,000 lookups in a 10,000-key object under 2 ms.
// nlohmann::ordered_json is the type `Json` used to be (a searched vector).

#include "base/json.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using tovrin::Json;
using SortedJson = nlohmann::json;
using VectorJson = nlohmann::ordered_json;

namespace {

std::string proxyName(int i)
{
    return "🇯🇵 Japan " + std::to_string(i) + " | IEPL";
}

/// A proxies answer of `count` small proxy records.
std::string proxiesText(int count)
{
    std::string out = "{\"proxies\":{";
    for (int i = 0; i < count; ++i) {
        const std::string name = proxyName(i);
        if (i > 0) {
            out += ',';
        }
        out += "\"" + name
            + "\":{\"alive\":true,\"extra\":{},\"history\":[{\"time\":\"2024-05-01T10:00:00.123456+08:00\","
              "\"delay\":"
            + std::to_string(40 + i % 900) + "}],\"id\":\"\",\"mptcp\":false,\"name\":\"" + name
            + "\",\"smux\":false,\"tfo\":false,\"type\":\"Shadowsocks\",\"udp\":true,\"uot\":false,\"xudp\":false}";
    }
    out += "}}";
    return out;
}

template <class J> void BM_Parse(benchmark::State &state)
{
    const std::string text = proxiesText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        J parsed = J::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_TEMPLATE(BM_Parse, Json)->Arg(1'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Parse, SortedJson)->Arg(1'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Parse, VectorJson)->Arg(1'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

/// 10,000 lookups, each key once, in a 10,000-key object.
template <class J> void BM_Lookup(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const J answer = J::parse(proxiesText(count));
    const J &proxies = answer.at("proxies");
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(proxyName((i * 7919) % count));
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string &name : names) {
            found += proxies.find(name) != proxies.end() ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_TEMPLATE(BM_Lookup, Json)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Lookup, SortedJson)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Lookup, VectorJson)->Arg(10'000)->Unit(benchmark::kMillisecond);

/// Building a wide object key by key, as the builder and the group code do.
template <class J> void BM_Build(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(proxyName(i));
    }
    for (auto _ : state) {
        J object = J::object();
        for (const std::string &name : names) {
            object[name] = J{{"name", name}, {"type", "Shadowsocks"}, {"udp", true}};
        }
        benchmark::DoNotOptimize(object);
    }
}
BENCHMARK_TEMPLATE(BM_Build, Json)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Build, SortedJson)->Arg(10'000)->Unit(benchmark::kMillisecond);

/// Small objects are nearly every object there is: one proxy record, read
/// field by field.
template <class J> void BM_SmallRecordReads(benchmark::State &state)
{
    const J answer = J::parse(proxiesText(1'000));
    const J &proxies = answer.at("proxies");
    for (auto _ : state) {
        std::size_t alive = 0;
        for (const auto &proxy : proxies) {
            alive += proxy.find("alive") != proxy.end() ? 1 : 0;
            alive += proxy.find("type") != proxy.end() ? 1 : 0;
            alive += proxy.find("xudp") != proxy.end() ? 1 : 0;
        }
        benchmark::DoNotOptimize(alive);
    }
}
BENCHMARK_TEMPLATE(BM_SmallRecordReads, Json)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SmallRecordReads, SortedJson)->Unit(benchmark::kMicrosecond);

/// Copying a parsed answer, as handing it to a worker thread does.
template <class J> void BM_Copy(benchmark::State &state)
{
    const J answer = J::parse(proxiesText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        J copy = answer;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK_TEMPLATE(BM_Copy, Json)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Copy, SortedJson)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
