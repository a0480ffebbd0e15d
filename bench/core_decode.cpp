// Decoding a 5 MB getProxies answer of 24,000 proxies (--size): the client's decoder
// against nlohmann's plain json (std::map objects) and its order-keeping
// json (which scans keys on every insert). Goal: the client's decoder within
// twice the plain json's time.

#include "bench_size.h"
#include "core/json_decoder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times three JSON parsers on one generated answer held in memory. main sets this count through
// runWithSize before any benchmark runs, and answerText reads it when it first builds the text.
int proxyCount = 24000;

const std::string &answerText()
{
    // Built on the first call and then kept, so a later change of proxyCount has no effect.
    static const std::string text = [] {
        std::string out = R"({"id":"1","result":{"proxies":{)";
        std::string all;
        for (int i = 0; i < proxyCount; ++i) {
            const std::string n = std::to_string(i);
            // The comma goes before every entry but the first, which keeps the JSON valid. Delays
            // repeat from 0 to 899: proxy 1000 gets 100.
            out += (i ? "," : "") + std::string("\"Node ") + n + "\":{\"name\":\"Node " + n
                + "\",\"type\":\"Shadowsocks\",\"udp\":true,\"xudp\":false,\"tfo\":false,\"mptcp\":false,"
                  "\"alive\":true,\"history\":[{\"time\":\"2024-05-01T10:00:00Z\",\"delay\":"
                + std::to_string(i % 900) + "}],\"extra\":{},\"id\":\"" + n
                + "\",\"interface\":\"\",\"routing-mark\":0,\"provider-name\":\"\",\"dialer-proxy\":\"\","
                  "\"smux\":false,\"uot\":false,\"testUrl\":\"\"}";
            all += (i ? "," : "") + std::string("\"Node ") + n + "\"";
        }
        out += "},\"all\":[" + all + "]}}";
        return out;
    }();
    return text;
}

void ClientDecoder(benchmark::State &state)
{
    // Converted before the loop, so the copy into a QByteArray is not timed.
    const QByteArray bytes = QByteArray::fromStdString(answerText());
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrin::decodeJsonStrict(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(ClientDecoder)->Unit(benchmark::kMillisecond);

void PlainJson(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(answerText()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(answerText().size()));
}
BENCHMARK(PlainJson)->Unit(benchmark::kMillisecond);

void OrderedJson(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(answerText()));
    }
}
// Each new key is compared with those before it, about 288 million comparisons for 24,000 proxies,
// so the iterations are fixed at two.
BENCHMARK(OrderedJson)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // These benchmarks take no size argument, so --size reaches them through proxyCount alone.
    return bench::runWithSize(argc, argv, proxyCount);
}
