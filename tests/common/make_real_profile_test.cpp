#include "base/string_ext.h"
#include "base/yaml_reader.h"
#include "common/config/config_build_inputs.h"
#include "common/config/config_builder.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <atomic>
#include <string>
#include <vector>

using namespace tovrin;
using tovrin::test::keysOf;

namespace {

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TOVRIN_TEST_DATA "/fixtures/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(std::string("missing fixture ") + name);
    }
    return file.readAll();
}

MakeRealProfileState profileStateOf(const char *profile)
{
    MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/home/u/profiles");
    state.profileId = 7;
    state.rawConfig = readYaml(fixture(profile));
    state.realPatchConfig = PatchClashConfig::fromJson(parseJson(fixture("patch.json")));
    state.defaultUA = QStringLiteral("TovrinVPN/v1.0.0 clash-verge Platform/macos");
    return state;
}

} // namespace

TEST(MakeRealProfile, ProxiesOnlyProfileGivesTheCompleteFile)
{
    const MakeRealProfileResult result = makeRealProfile(profileStateOf("proxies_only.yaml"));
    const Json config = readYaml(result.yaml);
    EXPECT_EQ(keysOf(config),
        (std::vector<std::string>{"proxies", "external-controller", "secret", "external-controller-tls",
            "external-controller-unix", "external-controller-pipe", "external-ui", "interface-name", "external-ui-url",
            "tcp-concurrent", "unified-delay", "ipv6", "log-level", "port", "socks-port", "keep-alive-interval",
            "keep-alive-idle", "disable-keep-alive", "routing-mark", "mixed-port", "redir-port", "tproxy-port",
            "find-process-mode", "allow-lan", "authentication", "skip-auth-prefixes", "mode", "tun", "geodata-loader",
            "geo-auto-update", "geo-update-interval", "profile", "geox-url", "global-ua", "hosts", "dns", "rules"}));
    EXPECT_EQ(config.at("external-controller"), "127.0.0.1:9090");
    EXPECT_EQ(config.at("log-level"), "info");
    EXPECT_EQ(config.at("tun").at("enable"), true);
    EXPECT_EQ(config.at("tun").at("stack"), "gvisor");
    EXPECT_EQ(config.at("global-ua"), "TovrinVPN/v1.0.0 clash-verge Platform/macos");
    EXPECT_EQ(config.at("hosts").at("nas.lan"), Json::parse(R"(["10.0.0.2","10.0.0.3"])"));
    EXPECT_EQ(config.at("dns").at("enable"), true);
    EXPECT_EQ(config.at("dns").at("enhanced-mode"), "fake-ip");
    EXPECT_TRUE(result.yaml.contains("\nrules: []\n"));
    EXPECT_EQ(result.counts, (ConfigCounts{0, 1, 0}));
    EXPECT_EQ(result.md5, StringExtension::toMd5(result.yaml));
}

TEST(MakeRealProfile, FullProfileUnderSafeModeAndTheNetworkSettings)
{
    MakeRealProfileState state = profileStateOf("profile.yaml");
    state.safeMode = true;
    state.bypassPrivateRoute = true;
    state.appendSystemDns = true;
    state.overrides.dns.ipv6 = true;
    state.overrides.dnsOverrideKeys = DnsOverrideKeys{DnsOverrideKey::ipv6};
    state.addedRules = {Rule::parse(QStringLiteral("DOMAIN-KEYWORD,ads,match"), 1)};
    const MakeRealProfileResult result = makeRealProfile(state);
    const Json config = readYaml(result.yaml);

    EXPECT_EQ(keysOf(config).at(0), "port");
    EXPECT_EQ(config.at("port"), 0);
    EXPECT_EQ(config.at("mixed-port"), 7890);
    EXPECT_EQ(config.at("external-controller"), "");
    EXPECT_EQ(config.at("listeners"), Json::array());
    EXPECT_EQ(config.at("tunnels"), Json::array());
    EXPECT_EQ(config.at("ntp").at("write-to-system"), false);

    const Json &dns = config.at("dns");
    EXPECT_EQ(dns.at("enable"), true);
    EXPECT_EQ(dns.at("enhanced-mode"), "fake-ip");
    EXPECT_EQ(dns.at("ipv6"), true);
    const Json &servers = dns.at("nameserver");
    ASSERT_FALSE(servers.empty());
    EXPECT_EQ(servers.back(), "system://");
    EXPECT_EQ(std::count(servers.begin(), servers.end(), Json("system://")), 1);
    EXPECT_NE(servers.front(), "223.5.5.5"); // the fallback servers replace a switched-off DNS's

    const Json &excluded = config.at("tun").at("route-exclude-address");
    ASSERT_EQ(excluded.size(), 11u);
    EXPECT_EQ(excluded.front(), "0.0.0.0/8");
    EXPECT_EQ(excluded.back(), "ff00::/8");

    EXPECT_EQ(config.at("sniffer").at("sniff").at("HTTP").at("ports"), Json::parse(R"(["80","8080-8880"])"));
    EXPECT_EQ(config.at("proxy-providers").at("sub").at("path"),
        (QStringLiteral("/home/u/profiles/providers/7/proxies/")
            + StringExtension::toMd5(QStringLiteral("sub@https://example.com/sub")))
            .toStdString());
    EXPECT_EQ(config.at("proxy-providers").at("local"), Json::parse(R"({"type":"inline","payload":[]})"));
    EXPECT_EQ(
        config.at("rules"), Json::parse(R"(["DOMAIN-KEYWORD,ads,Proxy","DOMAIN,example.com,DIRECT","MATCH,Proxy"])"));
    EXPECT_EQ(result.counts, (ConfigCounts{1, 1, 3}));
}

TEST(MakeRealProfile, SnifferPortsOutsideTheIntegerRangeStayNumbersAsText)
{
    MakeRealProfileState state = profileStateOf("proxies_only.yaml");
    state.rawConfig["sniffer"]
        = readYaml(QByteArray("sniff:\n  HTTP:\n    ports: [443.0, 1e19, -1e19, .inf, .nan, 80.5]\n"));
    const Json config = readYaml(makeRealProfile(state).yaml);
    // Before, a cast of these doubles to an integer was undefined behaviour.
    const Json &ports = config.at("sniffer").at("sniff").at("HTTP").at("ports");
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(ports[0], "443");
    EXPECT_EQ(ports[1], "1e+19");
    EXPECT_EQ(ports[5], "80.5");
    for (const Json &port : ports) {
        EXPECT_TRUE(port.is_string()) << port.dump();
    }
}

TEST(MakeRealProfile, CustomProfileWritesItsOwnGroupsAndRules)
{
    MakeRealProfileState state = profileStateOf("proxies_only.yaml");
    state.keepEmptyDnsOverrides = false;
    ProxyGroup group;
    group.name = QStringLiteral("Proxy");
    group.proxies = QStringList{QStringLiteral("HK 01")};
    state.proxyGroups = {group};
    state.rules = {Rule::parse(QStringLiteral("MATCH,Proxy"), 1)};
    state.addedRules = {Rule::parse(QStringLiteral("DOMAIN,x.com,REJECT"), 2)};
    const Json config = readYaml(makeRealProfile(state).yaml);
    EXPECT_EQ(config.at("proxy-groups"), Json::array({group.definition()}));
    EXPECT_EQ(config.at("rules"), Json::parse(R"(["MATCH,Proxy"])"));
}

TEST(MakeRealProfileTask, BuildsOffTheCallingThread)
{
    std::atomic<QThread *> buildThread = nullptr;
    ConfigBuildInputs in;
    in.mergeDns = [&buildThread](Json base, const Json &) {
        buildThread = QThread::currentThread();
        return base;
    };
    (void)test::runTask(buildCoreConfigTask(std::move(in)));
    EXPECT_NE(buildThread.load(), nullptr);
    EXPECT_NE(buildThread.load(), QThread::currentThread());

    const MakeRealProfileState state = profileStateOf("proxies_only.yaml");
    EXPECT_EQ(test::runTask(makeRealProfileTask(state)), makeRealProfile(state));
}
