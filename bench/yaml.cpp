// Reading and writing a subscription profile of 10,000 proxies (about 3.5 MB
// of YAML), the largest document the application handles in practice.
// Goals on the development machine: reading under 150 ms and within 1.5x of
// "LibYamlEventsOnly" (the floor: LibYAML's parser without building a tree),
// writing under 50 ms. "ReadYaml" also frees the tree it read, which
// "ReadYamlTreeKept" leaves out of its timing.

#include "base/yaml_reader.h"
#include "base/yaml_writer.h"
#include "libyaml_floor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int proxyCount = 10'000;

const std::string &profileText()
{
    static const std::string text = [] {
        std::string out;
        out.reserve(4 * 1024 * 1024);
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
        for (int i = 0; i < 6'000; ++i) {
            out += "  - DOMAIN-SUFFIX,site" + std::to_string(i) + ".example.com,Proxy\n";
        }
        out += "  - MATCH,DIRECT\n";
        return out;
    }();
    return text;
}

void BM_ReadYaml(benchmark::State &state)
{
    const std::string &text = profileText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrin::readYaml(text));
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadYaml)->Unit(benchmark::kMillisecond);

// The same read with the tree freed outside the timing: what reading costs
// a caller that keeps the tree, apart from freeing it later.
void BM_ReadYamlTreeKept(benchmark::State &state)
{
    const std::string &text = profileText();
    for (auto _ : state) {
        tovrin::Json tree = tovrin::readYaml(text);
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        tree = tovrin::Json();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadYamlTreeKept)->Unit(benchmark::kMillisecond);

void BM_WriteYaml(benchmark::State &state)
{
    const tovrin::Json tree = tovrin::readYaml(profileText());
    std::size_t size = 0;
    for (auto _ : state) {
        const QByteArray text = tovrin::writeYaml(tree);
        size = static_cast<std::size_t>(text.size());
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_WriteYaml)->Unit(benchmark::kMillisecond);

void BM_LibYamlEventsOnly(benchmark::State &state)
{
    parseYamlEventsOnly(state, profileText());
}
BENCHMARK(BM_LibYamlEventsOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
