/*
 * Checks the DNS section of the settings from reading to the form handed on to the core.
 * Dns::fromJson throws on damage, while safeDnsFromJson drops the damaged entries and logs their
 * paths. Writing has three forms: toJson with all keys, coreJson with policy servers split into
 * lists, and overrideJson with the selected keys, which mergeDnsOverride lays over a base map. The
 * tests for older settings cover the key set that a patch receives when it has DNS values but
 * names no override keys.
 */
#include "models/dns.h"

#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tovrin;
using tovrin::test::keysOf;

namespace {

TEST(DnsTest, EmptyMapAndRoundTripGiveTheDefault)
{
    EXPECT_EQ(Dns::fromJson(Json::object()), Dns());
    // Goes through text as well, so that writing and parsing are covered along with the reader.
    EXPECT_EQ(Dns::fromJson(Json::parse(Dns().toJson().dump())), Dns());
    EXPECT_EQ(Dns().enhancedMode, DnsMode::redirHost);
    EXPECT_EQ(Dns().nameserver.size(), 2);
    EXPECT_TRUE(Dns().nameserver[1].startsWith("tls://") && Dns().nameserver[1].endsWith(":853"));
    EXPECT_EQ(Dns().defaultNameserver.size(), 4);
    EXPECT_EQ(Dns().fakeIpFilter.size(), 3);
}

TEST(DnsTest, WritesAll27KeysInDeclarationOrder)
{
    const Json json = Dns().toJson();
    // The keys are compared as a sequence, so moving one fails the test just as renaming one does.
    // A new key has to be added at its place in this list.
    EXPECT_EQ(keysOf(json),
        (std::vector<std::string>{"enable", "listen", "listen-routing-mark", "prefer-h3", "use-hosts",
            "use-system-hosts", "respect-rules", "ipv6", "ipv6-timeout", "cache-algorithm", "cache-max-size",
            "default-nameserver", "enhanced-mode", "fake-ip-range", "fake-ip-range6", "fake-ip-filter",
            "fake-ip-filter-mode", "fake-ip-ttl", "nameserver-policy", "nameserver", "fallback", "fallback-lazy-query",
            "proxy-server-nameserver", "proxy-server-nameserver-policy", "direct-nameserver",
            "direct-nameserver-follow-policy", "fallback-filter"}));
    EXPECT_EQ(json["enhanced-mode"], "redir-host");
    EXPECT_EQ(json["fallback-filter"].dump(), R"({"geoip":true,"geoip-code":"","geosite":[],"ipcidr":[],"domain":[]})");
}

TEST(DnsTest, MissingOrNullFallbackFilterIsTheDefault)
{
    // An explicit null means the same as leaving the key out; the strict reader does not count it
    // as a wrong form.
    EXPECT_EQ(Dns::fromJson(Json::parse(R"({"fallback-filter": null})")).fallbackFilter, FallbackFilter());
    EXPECT_EQ(Dns::fromJson(Json::parse(R"({"enable": true})")).fallbackFilter, FallbackFilter());
    EXPECT_TRUE(FallbackFilter().geoip);
}

TEST(DnsTest, IntegersAreTruncated)
{
    EXPECT_EQ(Dns::fromJson(Json::parse(R"({"ipv6-timeout": 150.9})")).ipv6Timeout, 150);
    // Cutting goes toward zero: -2.5 gives -2, where rounding down would give -3.
    EXPECT_EQ(Dns::fromJson(Json::parse(R"({"fake-ip-ttl": -2.5})")).fakeIpTtl, -2);
}

TEST(DnsTest, StrictReaderRejectsWrongForms)
{
    // Words must match their written form, so "fakeIp" fails where "fake-ip" is the text in use.
    // One bad element makes the whole document throw, even inside a list or a nested map.
    for (const char *text : {R"({"enable": "true"})", R"({"cache-algorithm": "lfu"})", R"({"enhanced-mode": "fakeIp"})",
             R"({"nameserver": ["a", 5]})", R"({"nameserver-policy": {"a": ["b"]}})", R"({"fallback-filter": []})",
             R"({"fallback-filter": {"geoip": 1}})"}) {
        EXPECT_ANY_THROW((void)Dns::fromJson(Json::parse(text))) << text;
    }
}

// A stored document with damage in one place, and the path that its log line must name.
struct SalvageCase {
    const char *stored;
    const char *path;
};

class DnsSalvageTest : public ::testing::TestWithParam<SalvageCase> { };

TEST_P(DnsSalvageTest, DropsOnlyTheDamagedEntryAndNamesItsPath)
{
    test::LogCapture log;
    (void)Dns::safeDnsFromJson(Json::parse(GetParam().stored));
    const QStringList lines = log.lines();
    // Stops the test here on failure, since the next check reads the first line.
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Discarded damaged dns config values %1: ").arg(GetParam().path)))
        << lines[0].toStdString();
}

// With one bad server out of two, the path names the element, nameserver[1]. With [1, 2] nothing
// usable is left, so the whole list is named once instead of each element. Damage inside the
// nested filter gets a dotted path.
INSTANTIATE_TEST_SUITE_P(Table, DnsSalvageTest,
    ::testing::Values(SalvageCase{R"({"cache-algorithm": "lfu"})", "cache-algorithm"},
        SalvageCase{R"({"nameserver": ["tls://1.1.1.1", 5]})", "nameserver[1]"},
        SalvageCase{R"({"nameserver": [1, 2]})", "nameserver"},
        SalvageCase{R"({"fallback-filter": {"geoip": "yes", "domain": ["a"]}})", "fallback-filter.geoip"}));

TEST(DnsSalvageTest, KeepsWhatIsIntact)
{
    test::LogCapture log;
    const Dns dns = Dns::safeDnsFromJson(Json::parse(
        R"({"enable": true, "cache-algorithm": "lfu", "nameserver": ["tls://1.1.1.1", 5],
            "fallback-filter": {"geoip": "yes", "domain": ["a"]}})"));
    EXPECT_TRUE(dns.enable);
    // "lfu" is dropped and lru takes its place, while the keys around it keep their stored values.
    EXPECT_EQ(dns.cacheAlgorithm, DnsCacheAlgorithm::lru);
    EXPECT_EQ(dns.nameserver, QStringList{"tls://1.1.1.1"});
    // The true here is the filter's default and not a reading of "yes"; the domain list beside it
    // survives.
    EXPECT_TRUE(dns.fallbackFilter.geoip);
    EXPECT_EQ(dns.fallbackFilter.domain, QStringList{"a"});
    // A list with no valid entry falls back to the default servers, so damage does not leave the
    // section without any.
    EXPECT_EQ(Dns::safeDnsFromJson(Json::parse(R"({"nameserver": [1, 2]})")).nameserver, Dns().nameserver);
}

TEST(DnsSalvageTest, IntactSectionLogsNothing)
{
    test::LogCapture log;
    // A section in the form toJson writes counts as intact, so reading it must not log anything.
    EXPECT_EQ(Dns::safeDnsFromJson(Dns().toJson()), Dns());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DnsOverrideKeysTest, ReadsKnownPathsOnceInOrder)
{
    // Five entries give two keys: the unknown word and the number are skipped, and the second
    // nameserver is ignored. The dotted path names a key inside the fallback filter.
    const auto keys = DnsOverrideKeys::fromJson(
        Json::parse(R"(["nameserver", "no-such-key", 5, "nameserver", "fallback-filter.geoip"])"));
    EXPECT_EQ(keys.values(), (QList<DnsOverrideKey>{DnsOverrideKey::nameserver, DnsOverrideKey::fallbackFilterGeoip}));
}

TEST(LegacyDnsOverrideKeysTest, PatchWithDnsAndNoKeysGetsTheTwentyLegacyKeys)
{
    const Json out = withLegacyDnsOverrideKeys(Json::parse(R"({"dns": {"enable": true}})"));
    // The five keys of the fallback filter are listed one by one by dotted path. The
    // cache-algorithm key is not in the list.
    EXPECT_EQ(out["dns-override-keys"],
        Json::parse(R"(["enable", "listen", "use-hosts", "use-system-hosts", "ipv6", "respect-rules",
                              "prefer-h3", "enhanced-mode", "fake-ip-range", "fake-ip-filter", "default-nameserver",
                              "nameserver-policy", "nameserver", "fallback", "proxy-server-nameserver",
                              "fallback-filter.geoip", "fallback-filter.geoip-code", "fallback-filter.geosite",
                              "fallback-filter.ipcidr", "fallback-filter.domain"])"));
    EXPECT_EQ(legacyDnsOverrideKeys().size(), 20);
}

TEST(LegacyDnsOverrideKeysTest, ExplicitKeysOrNoDnsAreLeftAlone)
{
    // A patch stays as it is when it has the key, even with null or an empty list, or when it has
    // no dns entry.
    for (const char *text : {R"({"dns": {}, "dns-override-keys": null})", R"({"dns-override-keys": []})",
             R"({"mixed-port": 7890})", R"({"dns": null, "dns-override-keys": ["enable"]})"}) {
        const Json patch = Json::parse(text);
        EXPECT_EQ(withLegacyDnsOverrideKeys(patch), patch) << text;
    }
    // The presence of the dns key decides, not its value, so a null there still brings the older
    // keys in.
    EXPECT_TRUE(withLegacyDnsOverrideKeys(Json::parse(R"({"dns": null})")).contains("dns-override-keys"));
}

// The policy text as stored, and the JSON value it must turn into.
struct PolicyCase {
    const char *value;
    const char *expected;
};

class SplitPolicyServersTest : public ::testing::TestWithParam<PolicyCase> { };

TEST_P(SplitPolicyServersTest, SplitsOnlySeveralServers)
{
    const Json out = splitPolicyServers({{"geosite:cn", QString::fromUtf8(GetParam().value)}});
    EXPECT_EQ(out["geosite:cn"], Json::parse(GetParam().expected)) << GetParam().value;
}

// Commas, semicolons and spaces separate servers, and empty parts do not count: "a; b  c" gives
// three. The text " a," holds a single server, so it is returned untouched, with its space and
// comma. A tab is not a separator, so "a\tb" stays one text.
INSTANTIATE_TEST_SUITE_P(Table, SplitPolicyServersTest,
    ::testing::Values(PolicyCase{"a,b", R"(["a", "b"])"}, PolicyCase{"a; b  c", R"(["a", "b", "c"])"},
        PolicyCase{"a", R"("a")"}, PolicyCase{" a,", R"(" a,")"}, PolicyCase{"", R"("")"},
        PolicyCase{"a\tb", R"("a\tb")"}));

TEST(DnsCoreJsonTest, SplitsPoliciesInPlace)
{
    Dns dns;
    dns.nameserverPolicy = {{"+.lan", "system"}, {"geosite:cn", "a, b"}};
    dns.proxyServerNameserverPolicy = {{"x", "c;d"}};
    const Json core = dns.coreJson();
    // Splitting changes values but neither adds, removes nor moves a key.
    EXPECT_EQ(keysOf(core), keysOf(dns.toJson()));
    // "system" stays a plain text because it is a single server; "a, b" becomes a list of two.
    EXPECT_EQ(core["nameserver-policy"].dump(), R"({"+.lan":"system","geosite:cn":["a","b"]})");
    EXPECT_EQ(core["proxy-server-nameserver-policy"].dump(), R"({"x":["c","d"]})");
}

// The selected keys, whether empty values are kept, whether the server list is cleared first, and
// the expected JSON.
struct DnsOverrideCase {
    DnsOverrideKeys keys;
    bool keepEmpty;
    bool emptyNameserver;
    const char *expected;
};

class DnsOverrideJsonTest : public ::testing::TestWithParam<DnsOverrideCase> { };

TEST_P(DnsOverrideJsonTest, WritesSelectedKeys)
{
    Dns dns;
    if (GetParam().emptyNameserver) {
        // Clears the default servers to show that an empty nameserver is left out even when empty
        // values are kept.
        dns.nameserver.clear();
    }
    // Parsing and dumping the expected text removes its spaces, and comparing the dumps makes the
    // key order count.
    EXPECT_EQ(dns.overrideJson(GetParam().keys, GetParam().keepEmpty).dump(), Json::parse(GetParam().expected).dump());
}

// An empty fallback is left out unless keepEmpty is set, and then it is written as []. Output
// follows the section's own key order, so enable comes before the filter although the set names
// the filter key first. A dotted key writes a nested map holding just that one entry.
INSTANTIATE_TEST_SUITE_P(Table, DnsOverrideJsonTest,
    ::testing::Values(DnsOverrideCase{{DnsOverrideKey::nameserver, DnsOverrideKey::fallback}, false, false,
                          R"({"nameserver": ["https://1.1.1.1/dns-query", "tls://8.8.8.8:853"]})"},
        DnsOverrideCase{{DnsOverrideKey::fallback}, true, false, R"({"fallback": []})"},
        DnsOverrideCase{{DnsOverrideKey::nameserver}, true, true, "{}"},
        DnsOverrideCase{{DnsOverrideKey::nameserver}, false, true, "{}"},
        DnsOverrideCase{{DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::enable}, false, false,
            R"({"enable": false, "fallback-filter": {"geoip": true}})"},
        DnsOverrideCase{{DnsOverrideKey::nameserverPolicy}, true, false, R"({"nameserver-policy": {}})"},
        DnsOverrideCase{{DnsOverrideKey::enhancedMode, DnsOverrideKey::fakeIpTtl}, false, false,
            R"({"enhanced-mode": "redir-host", "fake-ip-ttl": 1})"}));

TEST(MergeDnsOverrideTest, MergesTheFallbackFilterAndReplacesEverythingElse)
{
    const Json base = Json::parse(R"({"fallback-filter": {"geoip": false, "ipcidr": ["240.0.0.0/4"]},
                                      "nameserver": ["a"], "nameserver-policy": {"x": "1", "y": "2"}})");
    const Json override = Json::parse(R"({"fallback-filter": {"geoip": true}, "nameserver-policy": {"z": "3"},
                                          "enable": true})");
    const Json merged = mergeDnsOverride(base, override);
    // In the filter, geoip changes from false to true and ipcidr stays, because the two maps are
    // merged entry by entry. The policy map is replaced whole, so x and y are gone and z is left.
    // Replaced keys keep their place in the base, and the new enable goes to the end.
    EXPECT_EQ(merged.dump(),
        R"({"fallback-filter":{"geoip":true,"ipcidr":["240.0.0.0/4"]},"nameserver":["a"],)"
        R"("nameserver-policy":{"z":"3"},"enable":true})");
    // The result is a separate value; the base still holds its old false.
    EXPECT_EQ(base["fallback-filter"]["geoip"], false);
}

TEST(MergeDnsOverrideTest, NonMapFilterIsReplacedWhole)
{
    // Merging entry by entry needs a map on both sides. The text "x" in the base is simply
    // replaced.
    EXPECT_EQ(
        mergeDnsOverride(Json::parse(R"({"fallback-filter": "x"})"), Json::parse(R"({"fallback-filter": {"a": 1}})")),
        Json::parse(R"({"fallback-filter": {"a": 1}})"));
}

TEST(FallbackDnsTest, EnablesFakeIpWithTwoHttpsServers)
{
    const Json out = fallbackDns().overrideJson(
        {DnsOverrideKey::enable, DnsOverrideKey::enhancedMode, DnsOverrideKey::nameserver});
    EXPECT_EQ(out["enable"], true);
    EXPECT_EQ(out["enhanced-mode"], "fake-ip");
    // Guards the index access below and fixes the number of servers.
    ASSERT_EQ(out["nameserver"].size(), 2u);
    // The first server is the default section's own first one, so changing that default changes
    // both.
    EXPECT_EQ(out["nameserver"][0], Dns().nameserver[0].toStdString());
    for (const auto &server : out["nameserver"]) {
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a prefix test.
        EXPECT_EQ(server.get<std::string>().rfind("https://", 0), 0u);
    }
}

TEST(DnsRecordTest, EqualityHashAndText)
{
    Dns a;
    Dns b;
    EXPECT_EQ(a.hash(), b.hash());
    // Changes a field one level down, to show that the nested filter takes part in the equality
    // and the hash of the whole section.
    b.fallbackFilter.geoipCode = "CN";
    EXPECT_NE(a, b);
    // Holds for this pair of values; in general, unequal records may share a hash.
    EXPECT_NE(a.hash(), b.hash());
    EXPECT_TRUE(a.toString().startsWith("Dns(enable: false, listen: , listenRoutingMark: 0, preferH3: false"));
    EXPECT_TRUE(a.toString().contains("enhancedMode: DnsMode.redirHost"));
    EXPECT_TRUE(a.toString().endsWith(
        "fallbackFilter: FallbackFilter(geoip: true, geoipCode: , geosite: [], ipcidr: [], domain: []))"));
}

} // namespace
