/*
 * Checks ProfileOverrides and the proxy provider options inside it: reading, writing, building a
 * provider definition and laying a profile's tun choices over the app-wide ones. Two readers are
 * set against each other: fromJson throws on a section of the wrong kind, while safeFromJson drops
 * it, logs it and keeps the rest. Unset provider options are written as null by toJson but left
 * out by definition(). overAppTun() returns a merged copy in which the profile's tunOverrideKeys
 * decide which tun values replace the app-wide ones.
 */
#include "models/profile_overrides.h"

#include "models/app_setting_props.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tovrin;

namespace {

TEST(ProfileOverridesTest, EmptyObjectIsTheDefaultWithNineKeys)
{
    const ProfileOverrides overrides = ProfileOverrides::fromJson(Json::object());
    EXPECT_EQ(overrides, ProfileOverrides());
    const Json json = overrides.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    // Keys are gathered in iteration order, so the comparison fixes the writing order too, with
    // dns, ntp, sniffer and tun each followed by its own key list.
    EXPECT_EQ(keys,
        (std::vector<std::string>{"dns", "dns-override-keys", "ntp", "ntp-override-keys", "sniffer",
            "sniffer-override-keys", "tun", "tun-override-keys", "proxy-providers"}));
    EXPECT_EQ(json["tun-override-keys"], Json::array());
    EXPECT_EQ(json["proxy-providers"], Json::object());
    EXPECT_EQ(ProfileOverrides::fromJson(json), overrides);
}

TEST(ProfileOverridesTest, UnknownKeyPathsAreSkippedSilently)
{
    test::LogCapture log;
    const auto overrides
        = ProfileOverrides::safeFromJson(Json::parse(R"({"dns-override-keys": ["ipv6", "no-such-key"]})"));
    EXPECT_EQ(overrides.dnsOverrideKeys, DnsOverrideKeys{DnsOverrideKey::ipv6});
    // An unknown name in a key list is not treated as damage: it is skipped, its neighbour ipv6 is
    // kept and nothing is logged.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ProfileOverridesTest, SafeReaderDropsOnlyABadNtp)
{
    test::LogCapture log;
    const auto overrides = ProfileOverrides::safeFromJson(Json::parse(
        R"({"dns": {"enable": true}, "ntp": [1, 2], "ntp-override-keys": ["enable"],
            "tun": {"mtu": 1400}, "tun-override-keys": ["mtu"],
            "proxy-providers": {"p": {"filter": "HK"}}})"));
    EXPECT_EQ(overrides.ntp, Ntp());
    EXPECT_TRUE(overrides.dns.enable);
    // The key list is an entry of its own, so it outlives the ntp section it belongs to, which
    // went back to its defaults.
    EXPECT_EQ(overrides.ntpOverrideKeys, NtpOverrideKeys{NtpOverrideKey::enable});
    EXPECT_EQ(overrides.tun.mtu, 1400);
    ASSERT_EQ(overrides.proxyProviders.size(), 1);
    EXPECT_EQ(overrides.proxyProviders[0].second.filter, std::optional<QString>("HK"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains("Discarded damaged profile overrides values ntp: "))
        << log.lines()[0].toStdString();
}

TEST(ProfileOverridesTest, StrictReaderRejectsWrongKinds)
{
    // An empty array is not taken for an empty map, and an unknown word such as "ipv5" throws even
    // though it sits deep inside a provider's override.
    for (const char *text :
        {R"({"ntp": []})", R"({"dns": "x"})", R"({"tun-override-keys": {}})", R"({"proxy-providers": {"p": []}})",
            R"({"proxy-providers": []})", R"({"proxy-providers": {"p": {"override": {"ip-version": "ipv5"}}}})"}) {
        EXPECT_ANY_THROW((void)ProfileOverrides::fromJson(Json::parse(text))) << text;
    }
}

TEST(ProviderOptionsTest, ReadsAndWritesEveryKey)
{
    // Mixes set, null and missing entries, so the three can be told apart in what is read and
    // written.
    const Json stored = Json::parse(
        R"({"health-check": {"url": "u", "interval": 300.5, "timeout": null, "lazy": true, "expected-status": "204"},
            "filter": null, "exclude-filter": "x",
            "override": {"additional-prefix": "[p]", "udp": false, "ip-version": "ipv4-prefer"},
            "memberLayout": ["a", "b"]})");
    const ProxyProviderOptions options = ProxyProviderOptions::fromJson(stored);
    // 300.5 is cut to whole 300.
    EXPECT_EQ(options.healthCheck.interval, std::optional<std::int64_t>(300));
    EXPECT_EQ(options.proxyOverride.ipVersion, std::optional<IpVersion>(IpVersion::ipv4Prefer));
    EXPECT_EQ(options.memberLayout, std::optional<QStringList>(QStringList{"a", "b"}));
    const Json written = options.toJson();
    // The missing suffix and skip-cert-verify come out as null, while "udp": false stays false. A
    // reader of this text can still tell "switched off" from "not set".
    EXPECT_EQ(written["override"].dump(),
        R"({"additional-prefix":"[p]","additional-suffix":null,"udp":false,)"
        R"("skip-cert-verify":null,"ip-version":"ipv4-prefer"})");
    EXPECT_EQ(ProxyProviderOptions::fromJson(written), options);
    // A number in the list makes the read throw; it is neither skipped nor turned into text.
    EXPECT_ANY_THROW((void)ProxyProviderOptions::fromJson(Json::parse(R"({"memberLayout": [1]})")));
}

// One row of the table: stored options as JSON text, and the definition expected from them, in
// which $TEST_URL stands for the default test address.
struct DefinitionCase {
    const char *options;
    const char *definition;
};

class DefinitionTest : public ::testing::TestWithParam<DefinitionCase> { };

TEST_P(DefinitionTest, WritesOnlyWhatIsSet)
{
    // The rows are plain literals, so the placeholder is filled in here, before parsing. Rows
    // without it pass through unchanged.
    const QString expected = QString::fromUtf8(GetParam().definition).replace("$TEST_URL", defaultTestUrl());
    EXPECT_EQ(ProxyProviderOptions::fromJson(Json::parse(GetParam().options)).definition(),
        Json::parse(expected.toStdString()))
        << GetParam().options;
}

// An empty health-check url counts as unset, and so does an empty expected-status or prefix, but
// an empty filter is kept. Once one health-check value is set, "enable": true is added, and the
// default url where none is given: "lazy": false alone is enough. memberLayout does not reach the
// definition.
INSTANTIATE_TEST_SUITE_P(Table, DefinitionTest,
    ::testing::Values(DefinitionCase{"{}", "{}"}, DefinitionCase{R"({"health-check": {"url": ""}})", "{}"},
        DefinitionCase{R"({"health-check": {"lazy": false}})",
            R"({"health-check": {"enable": true, "url": "$TEST_URL", "lazy": false}})"},
        DefinitionCase{R"({"health-check": {"expected-status": "", "timeout": 5, "url": "http://x"}})",
            R"({"health-check": {"enable": true, "url": "http://x", "timeout": 5}})"},
        DefinitionCase{R"({"filter": "", "exclude-filter": "HK"})", R"({"filter": "", "exclude-filter": "HK"})"},
        DefinitionCase{R"({"override": {"additional-prefix": ""}})", "{}"},
        DefinitionCase{R"({"override": {"ip-version": "ipv4-prefer", "additional-suffix": "-s"}})",
            R"({"override": {"additional-suffix": "-s", "ip-version": "ipv4-prefer"}})"},
        DefinitionCase{R"({"memberLayout": ["a"]})", "{}"}));

// The table suite is registered as Table/DefinitionTest, so this plain TEST with the same base
// name forms a suite of its own.
TEST(DefinitionTest, KeyOrder)
{
    const Json definition
        = ProxyProviderOptions::fromJson(Json::parse(
                                             R"({"override": {"udp": true}, "exclude-filter": "b", "filter": "a",
            "health-check": {"interval": 60}})"))
              .definition();
    // The input lists its sections in exactly the opposite order, so the dumped text shows that
    // definition() uses a fixed order of its own.
    EXPECT_EQ(definition.dump(),
        R"({"health-check":{"enable":true,"url":")" + defaultTestUrl().toStdString()
            + R"(","interval":60},"filter":"a","exclude-filter":"b","override":{"udp":true}})");
}

TEST(OverAppTunTest, ProfilePicksWinAndKeysFollowTheAppWideOnes)
{
    ProfileTun app;
    app.mtu = 1400;
    ProfileOverrides profile;
    profile.tun.mtu = 1500;
    profile.tun.gso = true;
    profile.tunOverrideKeys = {TunOverrideKey::mtu, TunOverrideKey::gso};
    profile.dnsOverrideKeys = {DnsOverrideKey::ipv6};

    const ProfileOverrides merged = profile.overAppTun(app, {TunOverrideKey::mtu});
    // Both sides select mtu: the profile's 1500 beats the app-wide 1400.
    EXPECT_EQ(merged.tun.mtu, 1500);
    EXPECT_TRUE(merged.tun.gso);
    // App-wide keys come first and the profile's additional ones follow; mtu, selected on both
    // sides, appears once.
    EXPECT_EQ(merged.tunOverrideKeys.values(), (QList<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::gso}));
    EXPECT_EQ(merged.dnsOverrideKeys, profile.dnsOverrideKeys);

    ProfileOverrides none;
    none.tun.mtu = 1500;
    const ProfileOverrides appOnly = none.overAppTun(app, {TunOverrideKey::mtu});
    // The profile's mtu of 1500 is not selected, so it is ignored and the whole tun section is the
    // app-wide one.
    EXPECT_EQ(appOnly.tun, app);
    EXPECT_EQ(appOnly.tunOverrideKeys, TunOverrideKeys{TunOverrideKey::mtu});
}

TEST(OverAppTunTest, KeyPickedOnlyInTheProfileKeepsAppWideValuesElsewhere)
{
    ProfileTun app;
    app.mtu = 1400;
    app.strictRoute = true;
    ProfileOverrides profile;
    profile.tun.gso = true;
    // Set but not selected, so 9999 must not show up in the merged result.
    profile.tun.mtu = 9999;
    profile.tunOverrideKeys = {TunOverrideKey::gso};
    const ProfileOverrides merged = profile.overAppTun(app, {TunOverrideKey::strictRoute});
    // The app-wide values are the base even for keys the app does not select: mtu is 1400 although
    // only strictRoute is picked there.
    EXPECT_EQ(merged.tun.mtu, 1400);
    EXPECT_TRUE(merged.tun.strictRoute);
    EXPECT_TRUE(merged.tun.gso);
    EXPECT_EQ(
        merged.tunOverrideKeys.values(), (QList<TunOverrideKey>{TunOverrideKey::strictRoute, TunOverrideKey::gso}));
}

TEST(ProfileOverridesTest, EqualityAndHash)
{
    ProfileOverrides a;
    ProfileOverrides b;
    // The same two keys are inserted in opposite orders; key sets compare and hash without regard
    // to order.
    a.snifferOverrideKeys = {SnifferOverrideKey::enable, SnifferOverrideKey::sniffTls};
    b.snifferOverrideKeys = {SnifferOverrideKey::sniffTls, SnifferOverrideKey::enable};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.proxyProviders = {{"p", ProxyProviderOptions{}}};
    EXPECT_NE(a, b);
    EXPECT_TRUE(b.toString().startsWith("ProfileOverrides(dns: Dns(enable: false"));
    // Checks that a provider with nothing set still prints each option, as null.
    EXPECT_TRUE(b.toString().endsWith("proxyProviders: {p: ProxyProviderOptions(healthCheck: ProviderHealthCheck("
                                      "url: null, interval: null, timeout: null, lazy: null, expectedStatus: null), "
                                      "filter: null, excludeFilter: null, proxyOverride: ProviderOverride("
                                      "additionalPrefix: null, additionalSuffix: null, udp: null, "
                                      "skipCertVerify: null, ipVersion: null), memberLayout: null)})"));
}

} // namespace
