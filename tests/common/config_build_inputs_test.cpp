/*
 * Feeds small JSON profiles through buildCoreConfig and compares the generated YAML after reading
 * it back. A shared baseline supplies the application's settings, and each test changes just the
 * fields it is about. The tests show which side wins when profile, settings and overrides meet,
 * and where keys and list entries end up. They also cover provider file paths, rule placeholders,
 * counts, the digest and sections of the wrong type. One test works in a real temporary directory,
 * because the build can rename provider files.
 */
#include "base/string_ext.h"
#include "base/yaml_reader.h"
#include "common/config/config_build_inputs.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

using namespace tovrin;
using tovrin::test::keysOf;

namespace {

// Key-by-key merge; the real section merges are tested with their sections.
Json shallowMerge(Json base, const Json &override)
{
    for (auto it = override.begin(); it != override.end(); ++it) {
        // Replaces the whole value, so nested objects are not merged. The base was taken by value,
        // which leaves the caller's object unchanged.
        base[it.key()] = it.value();
    }
    return base;
}

// Baseline settings for a profile that has nothing but an empty proxy list unless other JSON is
// given. profilesPath and profileId together decide the provider folder, here
// /home/u/profiles/providers/42.
ConfigBuildInputs inputs(const char *rawConfig = R"({"proxies":[]})")
{
    ConfigBuildInputs in;
    in.profilesPath = QStringLiteral("/home/u/profiles");
    in.profileId = 42;
    in.rawConfig = Json::parse(rawConfig);
    in.externalController = QStringLiteral("127.0.0.1:9090");
    in.secret = QStringLiteral("s3cret");
    in.logLevel = QStringLiteral("info");
    in.mixedPort = 7890;
    in.findProcessMode = QStringLiteral("off");
    in.mode = QStringLiteral("rule");
    in.tunCore = Json::parse(R"({"enable":false,"device":"utun","stack":"mixed","auto-route":true})");
    in.geodataLoader = QStringLiteral("memconservative");
    in.geoUpdateInterval = 24;
    in.geoxUrl = Json::parse(R"({"mmdb":"m","asn":"a","geoip":"g","geosite":"s"})");
    in.defaultUA = QStringLiteral("TovrinVPN/v1");
    in.fallbackDnsOverride = Json::parse(
        R"({"enable":true,"enhanced-mode":"fake-ip","nameserver":["https://a/dns-query","https://b/dns-query"]})");
    in.mergeDns = shallowMerge;
    in.mergeSniffer = shallowMerge;
    in.privateRouteCidrs = {QStringLiteral("10.0.0.0/8"), QStringLiteral("ff00::/8")};
    return in;
}

// Drops the digest and the counts, so tests that need those call buildCoreConfig directly. A
// failing build throws through it.
Json build(const ConfigBuildInputs &in)
{
    return readYaml(buildCoreConfig(in).yaml);
}

// Builds a rule that can be written with its own target or with a replacement. For DOMAIN-KEYWORD,
// ads and MATCH the line is DOMAIN-KEYWORD,ads,MATCH, and withTarget("Proxy") gives
// DOMAIN-KEYWORD,ads,Proxy. A target of MATCH in any letter case marks the rule as a placeholder.
AddedRuleLine added(const QString &type, const QString &payload, const QString &target)
{
    AddedRuleLine rule;
    rule.line = type + QLatin1Char(',') + payload + QLatin1Char(',') + target;
    rule.usesPlaceholder = target.compare(QLatin1String("MATCH"), Qt::CaseInsensitive) == 0;
    // Type and payload are captured by value, since the function outlives the references passed in
    // here.
    rule.withTarget
        = [type, payload](const QString &t) { return type + QLatin1Char(',') + payload + QLatin1Char(',') + t; };
    return rule;
}

} // namespace

TEST(BuildCoreConfig, ProxiesOnlyStartGivesTheFixedKeyOrder)
{
    const MakeRealProfileResult result = buildCoreConfig(inputs());
    // proxies leads because it came with the profile; the keys added by the build follow in a
    // fixed order.
    EXPECT_EQ(keysOf(readYaml(result.yaml)),
        (std::vector<std::string>{"proxies", "external-controller", "secret", "external-controller-tls",
            "external-controller-unix", "external-controller-pipe", "external-ui", "interface-name", "external-ui-url",
            "tcp-concurrent", "unified-delay", "ipv6", "log-level", "port", "socks-port", "keep-alive-interval",
            "keep-alive-idle", "disable-keep-alive", "routing-mark", "mixed-port", "redir-port", "tproxy-port",
            "find-process-mode", "allow-lan", "authentication", "skip-auth-prefixes", "mode", "tun", "geodata-loader",
            "geo-auto-update", "geo-update-interval", "profile", "geox-url", "global-ua", "hosts", "dns", "rules"}));
    EXPECT_TRUE(result.yaml.endsWith("\nrules: []\n"));
    EXPECT_EQ(result.counts, (ConfigCounts{0, 0, 0}));
}

TEST(BuildCoreConfig, PatchPortReplacesTheProfilesPortInItsPlace)
{
    ConfigBuildInputs in = inputs(R"({"port":7891,"proxies":[{"name":"a"}]})");
    in.port = 0;
    const Json config = build(in);
    // A key the profile already has keeps its position, so port stays first even though its value
    // changes from 7891 to 0. Zero is written as a value, not treated as unset.
    EXPECT_EQ(keysOf(config).front(), "port");
    EXPECT_EQ(config.at("port"), 0);
    EXPECT_EQ(config.at("mixed-port"), 7890);
}

TEST(BuildCoreConfig, ControllerNeedsASecretAndNoSafeMode)
{
    struct Case {
        const char *secret;
        bool safeMode;
        const char *controller;
    };
    // The address survives only in the first case, with a secret and no safe mode. The secret
    // itself is written in all three.
    for (const Case &c : {Case{"s", false, "127.0.0.1:9090"}, Case{"", false, ""}, Case{"s", true, ""}}) {
        ConfigBuildInputs in = inputs();
        in.secret = QString::fromLatin1(c.secret);
        in.safeMode = c.safeMode;
        const Json config = build(in);
        EXPECT_EQ(config.at("external-controller"), c.controller) << c.secret << c.safeMode;
        EXPECT_EQ(config.at("secret"), c.secret);
    }
}

TEST(BuildCoreConfig, SafeModeWipesListenersTunnelsAndSystemClock)
{
    ConfigBuildInputs in = inputs(R"({"listeners":[{"name":"l"}],"ntp":{"enable":true,"write-to-system":true},
                                      "dns":{"enable":true,"listen":"0.0.0.0:53"}})");
    in.safeMode = true;
    const Json config = build(in);
    EXPECT_EQ(config.at("external-controller"), "");
    EXPECT_EQ(config.at("listeners"), Json::array());
    // The profile has no tunnels, yet safe mode writes the key explicitly as empty; the same goes
    // for the server entries and iptables below.
    EXPECT_EQ(config.at("tunnels"), Json::array());
    EXPECT_EQ(config.at("ss-config"), "");
    EXPECT_EQ(config.at("vmess-config"), "");
    EXPECT_EQ(config.at("tuic-server"), Json::parse(R"({"enable":false})"));
    EXPECT_EQ(config.at("iptables"), Json::parse(R"({"enable":false})"));
    EXPECT_EQ(config.at("dns").at("listen"), "");
    EXPECT_EQ(config.at("ntp").at("write-to-system"), false);
}

TEST(BuildCoreConfig, IptablesWithASpacedInterfaceListIsSwitchedOff)
{
    // Two interfaces in one text cause the whole section to be replaced, which also drops
    // inbound-interface. A single interface leaves the section as it was.
    EXPECT_EQ(build(inputs(R"({"iptables":{"enable":true,"inbound-interface":"eth0 eth1"}})")).at("iptables"),
        Json::parse(R"({"enable":false})"));
    EXPECT_EQ(build(inputs(R"({"iptables":{"enable":true,"inbound-interface":"eth0"}})")).at("iptables"),
        Json::parse(R"({"enable":true,"inbound-interface":"eth0"})"));
}

TEST(BuildCoreConfig, InterfaceNameFollowsItsMode)
{
    struct Case {
        InterfaceNameMode mode;
        const char *expected; // nullptr: the key stays absent
    };
    for (const Case &c : {Case{InterfaceNameMode::clear, ""}, Case{InterfaceNameMode::follow, "en0"},
             Case{InterfaceNameMode::custom, "wg0"}}) {
        ConfigBuildInputs in = inputs(R"({"interface-name":"en0"})");
        in.interfaceNameMode = c.mode;
        // Set in all three cases, though the result shows it only for custom: clear gives an empty
        // text and follow keeps the profile's en0.
        in.interfaceName = QStringLiteral("wg0");
        EXPECT_EQ(build(in).at("interface-name"), c.expected);
    }
    // Following a profile that names no interface leaves the key out instead of writing an empty
    // text.
    ConfigBuildInputs in = inputs();
    in.interfaceNameMode = InterfaceNameMode::follow;
    EXPECT_FALSE(build(in).contains("interface-name"));
}

TEST(BuildCoreConfig, TunTakesItsCoreFourFromThePatchAndAppendsPrivateRoutes)
{
    ConfigBuildInputs in = inputs(R"({"tun":{"stack":"gvisor","mtu":1500,"route-exclude-address":["192.0.2.0/24"]}})");
    in.tunOverride = Json::parse(R"({"stack":"system","strict-route":true})");
    in.bypassPrivateRoute = true;
    const Json tun = build(in).at("tun");
    // The application's enable, device, stack and auto-route win over both other sources: stack is
    // gvisor in the profile and system in the override, but ends as mixed. The override still adds
    // strict-route, the profile's mtu survives, and the private ranges come after the profile's
    // own excluded address.
    EXPECT_EQ(tun,
        Json::parse(R"({"stack":"mixed","mtu":1500,"route-exclude-address":["192.0.2.0/24","10.0.0.0/8","ff00::/8"],
                                   "dns-hijack":["any:53"],"strict-route":true,"enable":false,"device":"utun",
                                   "auto-route":true,"auto-detect-interface":true})"));
}

TEST(BuildCoreConfig, DnsGetsTheFallbackWhenNotEnabledThenTheOverrides)
{
    ConfigBuildInputs in = inputs();
    in.dnsOverride = Json::parse(R"({"ipv6":true})");
    // The profile has no dns section, so the fallback forms the base and the override then adds
    // ipv6 on top.
    EXPECT_EQ(build(in).at("dns"),
        Json::parse(
            R"({"enable":true,"enhanced-mode":"fake-ip","nameserver":["https://a/dns-query","https://b/dns-query"],"ipv6":true})"));

    // An enabled dns section keeps the fallback out completely, including its nameservers.
    ConfigBuildInputs enabled = inputs(R"({"dns":{"enable":true,"nameserver":["1.1.1.1"]}})");
    EXPECT_EQ(build(enabled).at("dns"), Json::parse(R"({"enable":true,"nameserver":["1.1.1.1"]})"));
}

TEST(BuildCoreConfig, SystemResolverIsAppendedOnce)
{
    ConfigBuildInputs in = inputs(R"({"dns":{"enable":true,"nameserver":["1.1.1.1"]}})");
    in.appendSystemDns = true;
    // The system entry goes to the end when it is missing. If the profile already lists it, as in
    // the next input, it keeps its place and is not repeated.
    EXPECT_EQ(build(in).at("dns").at("nameserver"), Json::parse(R"(["1.1.1.1","system://"])"));
    in.rawConfig = Json::parse(R"({"dns":{"enable":true,"nameserver":["system://","1.1.1.1"]}})");
    EXPECT_EQ(build(in).at("dns").at("nameserver"), Json::parse(R"(["system://","1.1.1.1"])"));
}

TEST(BuildCoreConfig, SniffPortsBecomeTexts)
{
    const Json config = build(
        inputs(R"({"sniffer":{"enable":true,"sniff":{"HTTP":{"ports":[80,"8080-8090"]},"TLS":{"ports":[443]}}}})"));
    // The number 80 turns into the text "80", while the range, already a text, passes unchanged.
    EXPECT_EQ(config.at("sniffer").at("sniff"),
        Json::parse(R"({"HTTP":{"ports":["80","8080-8090"]},"TLS":{"ports":["443"]}})"));
}

TEST(BuildCoreConfig, SnifferOverrideIsMergedOverTheProfilesSniffer)
{
    ConfigBuildInputs in = inputs(R"({"sniffer":{"enable":false,"force-dns-mapping":true}})");
    in.snifferOverride = Json::parse(R"({"enable":true})");
    // The override decides enable, and the key it does not mention is kept.
    EXPECT_EQ(build(in).at("sniffer"), Json::parse(R"({"enable":true,"force-dns-mapping":true})"));
}

TEST(BuildCoreConfig, NtpOverrideIsLaidOverKeyByKey)
{
    ConfigBuildInputs in = inputs(R"({"ntp":{"enable":false,"server":"a"}})");
    in.ntpOverride = Json::parse(R"({"enable":true})");
    EXPECT_EQ(build(in).at("ntp"), Json::parse(R"({"enable":true,"server":"a"})"));
}

TEST(BuildCoreConfig, HostsWithSeveralAddressesBecomeLists)
{
    ConfigBuildInputs in = inputs(R"({"hosts":{"own":"1.1.1.1"}})");
    in.hosts = {{QStringLiteral("two"), QStringLiteral("1.1.1.1, 2.2.2.2")},
        {QStringLiteral("one"), QStringLiteral(",3.3.3.3,")},
        {QStringLiteral("semi"), QStringLiteral("4.4.4.4;5.5.5.5")}};
    EXPECT_EQ(build(in).at("hosts"),
        Json::parse(R"({"own":"1.1.1.1","two":["1.1.1.1","2.2.2.2"],"one":",3.3.3.3,","semi":["4.4.4.4","5.5.5.5"]})"));
}

TEST(BuildCoreConfig, ProvidersAreConfinedByDigestAndInlineOnesUntouched)
{
    const Json config = build(inputs(R"({
        "proxy-providers":{"P":{"type":"http","url":"https://u/sub","path":"../../../etc/passwd"},
                           "I":{"type":"inline","payload":[],"path":"../x"}},
        "rule-providers":{"R":{"type":"file","path":"/etc/shadow"},"../../evil":{"type":"http","url":"https://r"}}})"));
    // Outside inline providers, the profile's path is ignored and replaced by this folder, the
    // kind of provider and an MD5 digest. The digest covers name@url when there is a URL and
    // section/name otherwise. A name like ../../evil enters only the digest, so it cannot lead out
    // of the folder.
    const QString base = QStringLiteral("/home/u/profiles/providers/42/");
    EXPECT_EQ(config.at("proxy-providers").at("P").at("path"),
        (base + QStringLiteral("proxies/") + StringExtension::toMd5(QStringLiteral("P@https://u/sub"))).toStdString());
    EXPECT_EQ(config.at("proxy-providers").at("I"), Json::parse(R"({"type":"inline","payload":[],"path":"../x"})"));
    EXPECT_EQ(config.at("rule-providers").at("R").at("path"),
        (base + QStringLiteral("rules/") + StringExtension::toMd5(QStringLiteral("rule-providers/R"))).toStdString());
    EXPECT_EQ(config.at("rule-providers").at("../../evil").at("path"),
        (base + QStringLiteral("rules/") + StringExtension::toMd5(QStringLiteral("../../evil@https://r")))
            .toStdString());
}

TEST(BuildCoreConfig, LegacyProviderFileMovesOnlyWhenTheNewNameIsFree)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.path() + QStringLiteral("/providers/42/proxies/");
    ASSERT_TRUE(QDir().mkpath(dir));
    // The older name is the digest of the URL alone; the current one also includes the provider's
    // name, so two providers sharing a URL get separate files.
    const QString legacy = dir + StringExtension::toMd5(QStringLiteral("https://u/sub"));
    const QString current = dir + StringExtension::toMd5(QStringLiteral("P@https://u/sub"));
    const auto write = [](const QString &path, const char *text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(legacy, "old");
    ConfigBuildInputs in = inputs(R"({"proxy-providers":{"P":{"type":"http","url":"https://u/sub"}}})");
    // Replaces the baseline path so that the rename happens inside the temporary directory.
    in.profilesPath = home.path();
    (void)buildCoreConfig(in);
    EXPECT_FALSE(QFile::exists(legacy));
    QFile moved(current);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "old");

    // The current file still exists from the first build, so writing the old name again sets up a
    // conflict between the two.
    write(legacy, "older");
    (void)buildCoreConfig(in);
    EXPECT_TRUE(QFile::exists(legacy)); // the new name is taken: nothing moves
}

TEST(BuildCoreConfig, ProfileProviderReplacesAnInjectedOneInItsPlace)
{
    ConfigBuildInputs in = inputs(R"({"rule-providers":{"own":{"type":"inline"},"same":{"type":"inline","x":1}}})");
    in.injectedRuleProviders
        = Json::parse(R"({"same":{"type":"http","path":"/injected"},"extra":{"type":"http","path":"/e"}})");
    const Json providers = build(in).at("rule-providers");
    // Injected providers come first and the profile's remaining ones after them. The shared name
    // keeps its injected position but takes the profile's content.
    EXPECT_EQ(keysOf(providers), (std::vector<std::string>{"same", "extra", "own"}));
    EXPECT_EQ(providers.at("same"), Json::parse(R"({"type":"inline","x":1})"));
    // An injected provider keeps its own path, although the profile's http providers get a digest
    // path.
    EXPECT_EQ(providers.at("extra").at("path"), "/e");
}

TEST(BuildCoreConfig, MatchPlaceholderTakesTheChosenOrTheLastMatchTarget)
{
    ConfigBuildInputs in = inputs(R"({"rules":["DOMAIN,a.com,DIRECT","MATCH,Proxy"]})");
    in.addedRules = {added(QStringLiteral("DOMAIN-KEYWORD"), QStringLiteral("ads"), QStringLiteral("MATCH")),
        added(QStringLiteral("DOMAIN"), QStringLiteral("b.com"), QStringLiteral("REJECT"))};
    // Added rules go ahead of the profile's. The placeholder takes Proxy from the profile's MATCH
    // rule, while the rule aimed at REJECT keeps its target.
    EXPECT_EQ(build(in).at("rules"),
        Json::parse(R"(["DOMAIN-KEYWORD,ads,Proxy","DOMAIN,b.com,REJECT","DOMAIN,a.com,DIRECT","MATCH,Proxy"])"));
    // A chosen target takes precedence over the profile's MATCH rule and is trimmed before use.
    in.matchTarget = QStringLiteral(" DIRECT ");
    EXPECT_EQ(build(in).at("rules")[0], "DOMAIN-KEYWORD,ads,DIRECT");
    in.matchTarget = QString();
    in.rawConfig = Json::parse(R"({"rules":["DOMAIN,a.com,DIRECT"]})");
    // With no chosen target and no MATCH rule in the profile, there is nothing to substitute, so
    // the placeholder stays as written.
    EXPECT_EQ(build(in).at("rules")[0], "DOMAIN-KEYWORD,ads,MATCH");
}

TEST(BuildCoreConfig, CustomRulesIgnoreAddedRulesAndGroupsReplaceTheProfiles)
{
    ConfigBuildInputs in = inputs(R"({"proxy-groups":[{"name":"old"}],"rules":["MATCH,old"]})");
    // Custom lines replace the profile's rules and also keep addedRules out, so the REJECT rule
    // below must not appear.
    in.ruleLines = {QStringLiteral("MATCH,DIRECT")};
    in.addedRules = {added(QStringLiteral("DOMAIN"), QStringLiteral("x.com"), QStringLiteral("REJECT"))};
    in.proxyGroupDefinitions = {Json::parse(R"({"name":"G","type":"select","proxies":["a"]})")};
    const MakeRealProfileResult result = buildCoreConfig(in);
    const Json config = readYaml(result.yaml);
    EXPECT_EQ(config.at("rules"), Json::parse(R"(["MATCH,DIRECT"])"));
    EXPECT_EQ(config.at("proxy-groups"), Json::parse(R"([{"name":"G","type":"select","proxies":["a"]}])"));
    // The counts describe the final config: one group and one rule, both from the replacements.
    EXPECT_EQ(result.counts, (ConfigCounts{1, 0, 1}));
}

TEST(BuildCoreConfig, DigestIsTheMd5OfTheText)
{
    const MakeRealProfileResult result = buildCoreConfig(inputs());
    // The digest is taken over the exact YAML text returned, so any change to that text changes
    // it.
    EXPECT_EQ(result.md5, StringExtension::toMd5(result.yaml));
    EXPECT_EQ(result.md5.size(), 32);
}

TEST(BuildCoreConfig, SectionsOfTheWrongShapeFailTheBuild)
{
    // Each input gives one section, or one entry in it, the wrong JSON type, such as a number
    // where a rule text belongs. The build must throw rather than skip it.
    for (const char *raw :
        {R"({"profile":"x"})", R"({"rules":[1]})", R"({"sniffer":[1]})", R"({"sniffer":{"sniff":"x"}})"}) {
        EXPECT_THROW((void)buildCoreConfig(inputs(raw)), std::runtime_error) << raw;
    }
    ConfigBuildInputs in = inputs(R"({"hosts":[]})");
    // Gives the build an entry to add to hosts, which the profile supplies as a list instead of an
    // object.
    in.hosts = {{QStringLiteral("a"), QStringLiteral("1.1.1.1")}};
    EXPECT_THROW((void)buildCoreConfig(in), std::runtime_error);
}
