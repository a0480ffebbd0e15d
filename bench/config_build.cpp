// Building the core's final configuration from a large profile file: n
// proxies (the size) and twice as many rules, read, built, written and
// digested, as one apply of such a profile costs. Goal, as a ratio within one
// run at 10,000 and at 50,000: within 2.5x of "LibYamlEventsOnly", LibYAML's
// parser over the same text without building anything (the floor for reading
// it at all).

#include "base/yaml_reader.h"
#include "bench_size.h"
#include "common/config/config_build_inputs.h"
#include "common/config/config_builder.h"
#include "libyaml_floor.h"
#include "models/dns.h"
#include "models/rule.h"
#include "models/tun.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// Times the making of a core configuration from a generated YAML profile, as a whole and in parts.
// profileText makes the text for a size, and the benchmarks share it, so their times are for the
// same bytes. The whole path takes that text through buildFromText, with an event pass over it in
// turn as the reference. The remaining benchmarks time the read, the freeing of the tree, the
// build from a tree read beforehand, and the event pass by itself.
const std::string &profileText(std::int64_t proxyCount)
{
    static std::map<std::int64_t, std::string> texts;
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count, so each text is kept by size. Map nodes do not move: a reference returned for 10,000
    // stays valid after the text for 50,000 is added.
    auto [slot, added] = texts.try_emplace(proxyCount);
    if (added) {
        std::string out;
        // At 50,000 a proxy takes about 340 bytes: some 210 for its own line, 38 for two group
        // entries and 94 for two rules. Reserving 600 keeps the string from reallocating as it
        // grows.
        out.reserve(static_cast<std::size_t>(proxyCount) * 600);
        out += "port: 7891\nmixed-port: 7890\nmode: rule\nlog-level: info\n"
               "dns:\n  enable: false\n  nameserver: [223.5.5.5, 119.29.29.29]\n"
               "proxy-providers:\n  sub:\n    type: http\n    url: https://example.com/sub\n    interval: 3600\n";
        out += "proxies:\n";
        for (int i = 0; i < proxyCount; ++i) {
            const std::string n = std::to_string(i);
            // Ports run from 10000 to 59999 at 50,000 proxies; 55,536 proxies is the most that
            // stays within 65535.
            out += "  - {name: \"Node " + n + "\", type: ss, server: n" + n
                + ".example-node.net, port: " + std::to_string(10000 + i) + ", cipher: aes-256-gcm, password: \"pw-" + n
                + "-abcdefghijklmnop\", udp: true, plugin: obfs, plugin-opts: {mode: tls, host: bing.com}}\n";
        }
        out += "proxy-groups:\n";
        // Both groups list every proxy, so 10,000 proxies add 20,000 member lines. The names must
        // match those in the proxy lines above.
        for (const char *group : {"Proxy", "Auto"}) {
            out += "  - name: " + std::string(group) + "\n    type: select\n    proxies:\n";
            for (int i = 0; i < proxyCount; ++i) {
                out += "      - Node " + std::to_string(i) + "\n";
            }
        }
        out += "rules:\n";
        for (int i = 0; i < proxyCount * 2; ++i) {
            out += "  - DOMAIN-SUFFIX,site" + std::to_string(i) + ".example.com,Proxy\n";
        }
        out += "  - MATCH,Proxy\n";
        slot->second = std::move(out);
    }
    return slot->second;
}

// Gives the settings for BM_BuildOnly, which must set rawConfig itself before it builds.
tovrin::ConfigBuildInputs baseInputs()
{
    using namespace tovrin;
    ConfigBuildInputs in;
    in.profilesPath = QStringLiteral("/nonexistent/profiles");
    in.profileId = 1;
    in.secret = QStringLiteral("secret");
    in.externalController = QStringLiteral("127.0.0.1:9090");
    in.logLevel = QStringLiteral("info");
    in.mixedPort = 7890;
    in.mode = QStringLiteral("rule");
    in.findProcessMode = QStringLiteral("off");
    in.tunCore = Tun().coreJson();
    in.geodataLoader = QStringLiteral("memconservative");
    in.defaultUA = QStringLiteral("TovrinVPN/v1");
    in.fallbackDnsOverride = fallbackDns().overrideJson(
        DnsOverrideKeys{DnsOverrideKey::enable, DnsOverrideKey::enhancedMode, DnsOverrideKey::nameserver});
    in.mergeDns = mergeDnsOverride;
    in.mergeSniffer = mergeDnsOverride;
    in.bypassPrivateRoute = true;
    in.privateRouteCidrs = privateRouteCidrs;
    in.appendSystemDns = true;
    in.addedRules = {addedRuleLineOf(Rule::parse(QStringLiteral("DOMAIN-KEYWORD,ads,MATCH"), 1))};
    return in;
}

// Parses the text on every call, so a time taken around it includes the read. The state is local
// and moved into the build, so no call starts from an earlier one's tree.
tovrin::MakeRealProfileResult buildFromText(const std::string &text)
{
    tovrin::MakeRealProfileState profile;
    profile.profilesPath = QStringLiteral("/nonexistent/profiles");
    profile.profileId = 1;
    profile.realPatchConfig.secret = QStringLiteral("secret");
    profile.bypassPrivateRoute = true;
    profile.appendSystemDns = true;
    profile.addedRules = {tovrin::Rule::parse(QStringLiteral("DOMAIN-KEYWORD,ads,MATCH"), 1)};
    profile.rawConfig = tovrin::readYaml(text);
    return tovrin::makeRealProfile(std::move(profile));
}

void BM_BuildFromProfileFile(benchmark::State &state)
{
    // Fetched before firstCall, so that generating the text does not count in "firstMs".
    const std::string &text = profileText(state.range(0));
    bench::firstCall(state, [&] { return buildFromText(text); });
    std::size_t size = 0;
    AlternatingRatio ratio;
    for (auto _ : state) {
        // The result dies inside the lambda, so freeing it counts as work; only its size is kept
        // for the counters.
        ratio.work([&] {
            const tovrin::MakeRealProfileResult result = buildFromText(text);
            size = static_cast<std::size_t>(result.yaml.size());
            benchmark::DoNotOptimize(result.md5);
        });
        ratio.reference(state, [&] { eventPass(text); });
    }
    // Gives "floor_ms", "x_floor" and "x_floor_cpu". The goal is read from "x_floor": a median of
    // 90 ms over a floor of 40 ms gives 2.25, within 2.5.
    ratio.report(state, "floor");
    state.counters["inMB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["outMB"] = static_cast<double>(size) / 1e6;
}
SIZED_BENCHMARK(BM_BuildFromProfileFile, [](auto *b) { b->Unit(benchmark::kMillisecond); });

// Where the whole path's time goes: reading the file into a tree (its
// freeing left out, on a warm heap: bench_yaml's "ReadYamlFirstInProcess"
// gives the read in a fresh process), freeing such a tree, and writing the
// final YAML.
void BM_ReadProfile(benchmark::State &state)
{
    readYamlTreeKept(state, profileText(state.range(0)));
}
SIZED_BENCHMARK(BM_ReadProfile, [](auto *b) { b->Unit(benchmark::kMillisecond); });

void BM_FreeProfileTree(benchmark::State &state)
{
    const std::string &text = profileText(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Freeing uses the tree up, so each iteration needs a new one, read while the timer is
        // stopped.
        tovrin::Json tree = tovrin::readYaml(text);
        state.ResumeTiming();
        tree = tovrin::Json();
        benchmark::DoNotOptimize(tree);
    }
}
SIZED_BENCHMARK(BM_FreeProfileTree, [](auto *b) { b->Unit(benchmark::kMillisecond); });

// Everything after reading: merging, writing, the digest and freeing.
void BM_BuildOnly(benchmark::State &state)
{
    // Read once, outside the loop, and const, so every iteration starts from the same tree.
    const tovrin::Json profile = tovrin::readYaml(profileText(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        tovrin::ConfigBuildInputs in = baseInputs();
        // Assigned while the timer is stopped, because the build takes its inputs by move and each
        // iteration has to fill them again.
        in.rawConfig = profile;
        state.ResumeTiming();
        benchmark::DoNotOptimize(tovrin::buildCoreConfig(std::move(in)).md5);
    }
}
SIZED_BENCHMARK(BM_BuildOnly, [](auto *b) { b->Unit(benchmark::kMillisecond); });

void BM_LibYamlEventsOnly(benchmark::State &state)
{
    parseYamlEventsOnly(state, profileText(state.range(0)));
}
SIZED_BENCHMARK(BM_LibYamlEventsOnly, [](auto *b) { b->Unit(benchmark::kMillisecond); });

} // namespace

int main(int argc, char **argv)
{
    // Without --size each of the five benchmarks runs at both sizes, under names such as
    // "BM_BuildOnly/10000".
    return bench::runWithSizes(argc, argv, {10'000, 50'000});
}
