// Reading and writing a subscription profile of n proxies (the size; about
// 3.5 MB of YAML at 10,000, the largest document seen in practice, and five
// times that at 50,000). Goals, as ratios within one run at each size: reading
// within 1.5x of "LibYamlEventsOnly" (the floor: LibYAML's parser without
// building a tree), writing within 0.5x of reading the same document.
// "ReadYaml" also frees the tree it read, which "ReadYamlTreeKept" leaves out
// of its timing.
//
// Two heaps, two figures. Inside this program the reads run on a warm heap:
// freed memory stays with the process (bench_size.h), as in an application
// that has read before, and "ReadYamlTreeKept" reads once untimed first.
// "ReadYamlFirstInProcess" starts the program anew for every read, so the
// read and its floor each run first in a fresh process with glibc's default
// settings, as a freshly started application reads its first profile: on a
// virtual machine whose page faults are dear, that read pays mostly for the
// fresh pages of its tree ("faults"), which the event pass, building
// nothing, hardly touches. Its second argument 1 runs the child with glibc's
// heap in transparent huge pages.
//
// Measured on one core of an 8-vCPU virtual machine under a load of 5-9, as
// read over the event pass: warm 1.27-1.29 at 10,000 and 1.25-1.31 at
// 50,000 (1.34-1.36 and 1.55-1.60 while the reader took turns with the
// parser event by event: see TreeBuilder::run in the reader); first in a
// process 2.0-2.4 and 1.9-2.2, the 50,000 read taking about 21,300 page
// faults (under a load of 35-40, where a fault cost some 25 us, 3.4-4.3);
// with huge pages 1.43-1.56 and 1.54-1.60 (700-1,500 faults). The
// 50,000-proxy tree is about 85 MB in about a million allocations, each a
// node of the Json type itself (the holders of texts, mappings and lists,
// their entries and long texts): the reader makes one per node and sizes
// each mapping and list exactly, so fewer fresh pages would take another
// allocator inside Json, not another reader.

#include "base/yaml_reader.h"
#include "base/yaml_writer.h"
#include "bench_size.h"
#include "libyaml_floor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

const std::string &profileText(std::int64_t proxyCount)
{
    static std::map<std::int64_t, std::string> texts;
    auto [slot, added] = texts.try_emplace(proxyCount);
    if (added) {
        std::string out;
        out.reserve(static_cast<std::size_t>(proxyCount) * 400);
        out += "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\nipv6: true\n"
               "dns:\n  enable: true\n  enhanced-mode: fake-ip\n  nameserver:\n    - https://1.1.1.1/dns-query\n"
               "    - tls://8.8.8.8:853\n";
        out += "proxies:\n";
        for (int i = 0; i < proxyCount; ++i) {
            const std::string n = std::to_string(i);
            switch (i % 3) {
            case 0:
                out += "  - {name: \"🇭🇰 Hong Kong " + n + "\", type: ss, server: hk" + n + ".example-node.net, port: "
                    + std::to_string(10000 + i) + ", cipher: aes-256-gcm, password: \"p4ssw0rd-" + n
                    + "-abcdefghijklmnop\", udp: true, plugin: obfs, plugin-opts: {mode: tls, host: "
                      "bing.com}, "
                      "smux: {enabled: false, protocol: h2mux}}\n";
                break;
            case 1:
                out += "  - name: 'JP Tokyo " + n + "'\n    type: vmess\n    server: jp" + n
                    + ".example-node.net\n    port: 443\n    uuid: 1f0c6a2e-1c5b-4b9e-9d1a-" + n
                    + "0000000000\n    alterId: 0\n    cipher: auto\n    tls: true\n    network: ws\n"
                      "    client-fingerprint: chrome\n    servername: jp.example.com\n    ws-opts:\n      path: "
                      "/ray\n      headers:\n        Host: cdn.example.com\n";
                break;
            default:
                out += "  - {name: US " + n + ", type: trojan, server: us" + n
                    + ".example-node.net, port: 443, password: trojan-" + n
                    + ", sni: us.example.com, skip-cert-verify: false, udp: true, "
                      "alpn: [h2, http/1.1], client-fingerprint: random}\n";
                break;
            }
        }
        out += "proxy-groups:\n";
        for (const char *group : {"Proxy", "Auto", "Fallback"}) {
            out += "  - name: " + std::string(group) + "\n    type: select\n    proxies:\n";
            for (int i = 0; i < proxyCount; ++i) {
                out += "      - US " + std::to_string(i) + "\n";
            }
        }
        out += "rules:\n";
        for (int i = 0; i < proxyCount * 3 / 5; ++i) {
            out += "  - DOMAIN-SUFFIX,site" + std::to_string(i) + ".example.com,Proxy\n";
        }
        out += "  - MATCH,DIRECT\n";
        slot->second = std::move(out);
    }
    return slot->second;
}

void BM_ReadYaml(benchmark::State &state)
{
    const std::string &text = profileText(state.range(0));
    bench::firstCall(state, [&] { return tovrin::readYaml(text); });
    AlternatingRatio ratio;
    for (auto _ : state) {
        ratio.work([&] { benchmark::DoNotOptimize(tovrin::readYaml(text)); });
        ratio.reference(state, [&] { eventPass(text); });
    }
    ratio.report(state, "floor");
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
SIZED_BENCHMARK(BM_ReadYaml, [](auto *b) { b->Unit(benchmark::kMillisecond); });

// The same read with the tree freed outside the timing.
void BM_ReadYamlTreeKept(benchmark::State &state)
{
    readYamlTreeKept(state, profileText(state.range(0)));
}
SIZED_BENCHMARK(BM_ReadYamlTreeKept, [](auto *b) { b->Unit(benchmark::kMillisecond); });

void BM_WriteYaml(benchmark::State &state)
{
    const std::string &source = profileText(state.range(0));
    const tovrin::Json tree = tovrin::readYaml(source);
    bench::firstCall(state, [&] { return tovrin::writeYaml(tree); });
    std::size_t size = 0;
    // Goal: "x_read" (writing against reading the same document, in turn)
    // at most 0.5.
    AlternatingRatio ratio;
    for (auto _ : state) {
        ratio.work([&] {
            const QByteArray text = tovrin::writeYaml(tree);
            size = static_cast<std::size_t>(text.size());
            benchmark::DoNotOptimize(text.constData());
        });
        ratio.reference(state, [&] { benchmark::DoNotOptimize(tovrin::readYaml(source)); });
    }
    ratio.report(state, "read");
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}
SIZED_BENCHMARK(BM_WriteYaml, [](auto *b) { b->Unit(benchmark::kMillisecond); });

void BM_ReadYamlFirstInProcess(benchmark::State &state)
{
    bench::readFirstInProcess(state);
}
SIZED_BENCHMARK(BM_ReadYamlFirstInProcess,
    [](auto *b) { b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5); }, {{0}, {1}});

void BM_LibYamlEventsOnly(benchmark::State &state)
{
    parseYamlEventsOnly(state, profileText(state.range(0)));
}
SIZED_BENCHMARK(BM_LibYamlEventsOnly, [](auto *b) { b->Unit(benchmark::kMillisecond); });

} // namespace

int main(int argc, char **argv)
{
    if (bench::runFirstReadChild(argc, argv, profileText)) {
        return 0;
    }
    return bench::runWithSizes(argc, argv, {10'000, 50'000});
}
