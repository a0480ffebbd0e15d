/*
 * Checks how PatchClashConfig moves between stored JSON, memory and the update parameters sent on.
 * Most tests pass a short literal through read(), which uses the strict fromJson, and compare
 * single fields; the others build a config in code and look at toJson, toUpdateParams, setupOnly,
 * ensureControllerSecret or toString. A wrong word or kind at the top level makes fromJson throw,
 * while a bad value inside the tun or dns section is dropped there and logged. The reader also
 * derives override keys for older input, so it matters whether a key is absent, null or empty.
 */
#include "models/patch_clash_config.h"

#include "base/converter.h"

#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tovrin;
using tovrin::test::keysOf;

namespace {

// A throw from the parser passes through just like one from the reader, so literals used with
// EXPECT_ANY_THROW must be valid JSON or they prove nothing about the reader.
PatchClashConfig read(const char *text)
{
    return PatchClashConfig::fromJson(Json::parse(text));
}

TEST(PatchClashConfigTest, EmptyObjectIsTheDefaultAndWritesAll31Keys)
{
    const PatchClashConfig patch = read("{}");
    EXPECT_EQ(patch, PatchClashConfig());
    const Json json = patch.toJson();
    // Compared as a sequence, so the order in which toJson writes is fixed along with the names; a
    // new field has to be added here at the place where it is written.
    EXPECT_EQ(keysOf(json),
        (std::vector<std::string>{"mixed-port", "socks-port", "port", "redir-port", "tproxy-port", "mode", "allow-lan",
            "log-level", "ipv6", "find-process-mode", "interface-name-mode", "interface-name", "keep-alive-interval",
            "keep-alive-idle", "disable-keep-alive", "routing-mark", "unified-delay", "tcp-concurrent", "tun", "dns",
            "dns-override-keys", "tun-override", "tun-override-keys", "geox-url", "geodata-loader", "global-ua",
            "external-controller", "secret", "hosts", "geo-auto-update", "geo-update-interval"}));
    // An unset user agent is written as null rather than left out, while an empty secret and a
    // closed controller both become empty strings.
    EXPECT_EQ(json["global-ua"], nullptr);
    EXPECT_EQ(json["secret"], "");
    EXPECT_EQ(json["external-controller"], "");
    EXPECT_EQ(keysOf(json["geox-url"]), (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));
    EXPECT_EQ(json["hosts"], Json::object());
    EXPECT_EQ(json["dns-override-keys"], Json::array());
    // Both override key lists are written even when empty, so reading the text back derives no
    // keys from dns or tun.
    EXPECT_EQ(PatchClashConfig::fromJson(json), patch);
}

TEST(PatchClashConfigTest, ReadsNumbersTruncatedAndNullAsDefault)
{
    // 7890.9 is cut to 7890, not rounded up to 7891, and a null counts as if the key were missing.
    const PatchClashConfig patch = read(R"({"mixed-port": 7890.9, "routing-mark": null, "keep-alive-idle": 20})");
    EXPECT_EQ(patch.mixedPort, 7890);
    EXPECT_EQ(patch.routingMark, 0);
    EXPECT_EQ(patch.keepAliveIdle, 20);
}

TEST(PatchClashConfigTest, LenientAndStrictWords)
{
    // An unknown word here falls back to off without a throw; interface-name-mode does the same
    // with clear.
    EXPECT_EQ(read(R"({"find-process-mode": "strict"})").findProcessMode, FindProcessMode::off);
    EXPECT_EQ(read(R"({"find-process-mode": "always"})").findProcessMode, FindProcessMode::always);
    EXPECT_EQ(read(R"({"interface-name-mode": "weird"})").interfaceNameMode, InterfaceNameMode::clear);
    EXPECT_EQ(read(R"({"external-controller": "127.0.0.1:9090"})").externalController, ExternalControllerStatus::open);
    // These keys have no fallback. Words must match in case ("Rule" fails), a quoted port is not
    // converted, a host maps to a string and not to a list, and an empty array does not pass for
    // an empty map.
    for (const char *text : {R"({"mode": "Rule"})", R"({"log-level": "verbose"})", R"({"geodata-loader": "x"})",
             R"({"external-controller": "0.0.0.0:9090"})", R"({"hosts": {"a": ["1.1.1.1"]}})",
             R"({"geox-url": {"geo": "A"}})", R"({"mixed-port": "7890"})", R"({"tun": []})",
             R"({"dns-override-keys": "enable"})"}) {
        EXPECT_ANY_THROW((void)read(text)) << text;
    }
}

TEST(PatchClashConfigTest, StrictFailureIsSalvagedToTheDefault)
{
    // The settings document reads the patch through the salvaging reader.
    test::LogCapture log;
    // The strict reader throws on "Rule", so the wrapper removes that key and keeps the rest. 7891
    // differs from the default 7890, which would show up if the whole object were given up.
    const auto patch = decodeSalvaging<PatchClashConfig>(
        QStringLiteral("config"), Json::parse(R"({"mode": "Rule", "mixed-port": 7891})"), &PatchClashConfig::fromJson);
    EXPECT_EQ(patch.mode, Mode::rule);
    EXPECT_EQ(patch.mixedPort, 7891);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains("Discarded damaged config values mode: "));
}

TEST(PatchClashConfigTest, LegacyDnsKeys)
{
    // A dns section without a key list gets the legacy keys. As soon as the list is present, even
    // as null, it is taken as it stands and nothing is derived.
    EXPECT_EQ(read(R"({"dns": {"enable": true}})").dnsOverrideKeys, legacyDnsOverrideKeys());
    EXPECT_TRUE(read(R"({"dns": {"enable": true}, "dns-override-keys": null})").dnsOverrideKeys.isEmpty());
    EXPECT_TRUE(read(R"({"dns": {}, "dns-override-keys": []})").dnsOverrideKeys.isEmpty());
    const PatchClashConfig noDns = read("{}");
    EXPECT_TRUE(noDns.dnsOverrideKeys.isEmpty());
    EXPECT_EQ(noDns.dns, Dns());
}

TEST(PatchClashConfigTest, LegacyTunOverride)
{
    const PatchClashConfig patch = read(R"({"tun": {"enable": true, "mtu": 1500, "strict-route": true,
                                                    "route-exclude-address": ["10.0.0.0/8"]}})");
    EXPECT_TRUE(patch.tun.enable);
    EXPECT_EQ(patch.tun.mtu, 1500);
    // Without tun-override-keys the tun section is read twice, as tun and as tunOverride, and the
    // entries found in it become the keys. "enable" stays a plain tun setting and yields no key.
    EXPECT_EQ(patch.tunOverrideKeys,
        (TunOverrideKeys{TunOverrideKey::mtu, TunOverrideKey::strictRoute, TunOverrideKey::routeExcludeAddress}));
    EXPECT_EQ(patch.tunOverride.mtu, 1500);
    EXPECT_TRUE(patch.tunOverride.strictRoute);
}

TEST(PatchClashConfigTest, DamagedSectionsAreSalvagedOneLevelDown)
{
    // Has to exist before the read, since the lines are logged while the sections are decoded.
    test::LogCapture log;
    const PatchClashConfig patch = read(R"({"tun": {"stack": "nope", "enable": true}, "tun-override-keys": [],
                                            "dns": {"ipv6": "yes"}, "mixed-port": 1})");
    EXPECT_TRUE(patch.tun.enable);
    // Only the bad entry is lost: stack returns to its default while enable next to it keeps the
    // stored true.
    EXPECT_EQ(patch.tun.stack, TunStack::mips);
    EXPECT_EQ(patch.mixedPort, 1);
    EXPECT_TRUE(log.contains("Discarded damaged tun config values stack: "));
    EXPECT_TRUE(log.contains("Discarded damaged dns config values ipv6: "));
}

TEST(PatchClashConfigTest, GeoUrlMapReadsOnlyWhatIsStored)
{
    const PatchClashConfig patch = read(R"({"geox-url": {"geo-ip": "A"}})");
    // A stored map replaces the four default addresses instead of being merged into them. The
    // spelling "geo-ip" is accepted on reading but written back as "geoip".
    EXPECT_EQ(patch.geoXUrl, (GeoXUrl{{GeoResource::GEOIP, "A"}}));
    EXPECT_EQ(patch.toJson()["geox-url"], Json::parse(R"({"geoip": "A"})"));
}

TEST(PatchClashConfigTest, HostsAndGeoMapsCompareRegardlessOfOrder)
{
    PatchClashConfig a;
    a.hosts = {{"a.lan", "10.0.0.1"}, {"b.lan", "10.0.0.2"}};
    PatchClashConfig b = a;
    b.hosts = {{"b.lan", "10.0.0.2"}, {"a.lan", "10.0.0.1"}};
    // The same four defaults that a holds, rotated to the order 3, 0, 1, 2.
    b.geoXUrl = {defaultGeoXUrl()[3], defaultGeoXUrl()[0], defaultGeoXUrl()[1], defaultGeoXUrl()[2]};
    b.dnsOverrideKeys = {DnsOverrideKey::ipv6, DnsOverrideKey::enable};
    a.dnsOverrideKeys = {DnsOverrideKey::enable, DnsOverrideKey::ipv6};
    EXPECT_EQ(a, b);
    // Equality ignores order, so the hash must ignore it too, or equal configs would land in
    // different buckets.
    EXPECT_EQ(a.hash(), b.hash());
    b.hosts[0].second = "10.0.0.3";
    EXPECT_NE(a, b);
}

TEST(PatchClashConfigTest, GlobalUaCanBeClearedByCopy)
{
    PatchClashConfig patch;
    patch.globalUa.emplace(QStringLiteral("curl/8"));
    auto copy = patch;
    EXPECT_EQ(copy, patch);
    copy.globalUa.reset();
    EXPECT_NE(copy, patch);
    EXPECT_EQ(copy.toJson()["global-ua"], nullptr);
    EXPECT_EQ(patch.toJson()["global-ua"], "curl/8");
}

TEST(EnsureControllerSecretTest, FourCases)
{
    PatchClashConfig closedWithSecret;
    closedWithSecret.secret = "old";
    // A closed controller needs no secret, so an old one is cleared.
    EXPECT_EQ(closedWithSecret.ensureControllerSecret().secret, "");

    PatchClashConfig openWithout;
    openWithout.externalController = ExternalControllerStatus::open;
    const QString made = openWithout.ensureControllerSecret().secret;
    EXPECT_EQ(made.size(), 32);
    for (QChar c : made) {
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
    }
    // The call returns a changed copy and leaves openWithout without a secret, so a second call
    // draws a new one. Callers must keep the returned config.
    EXPECT_NE(openWithout.ensureControllerSecret().secret, made);

    PatchClashConfig openWith = openWithout;
    openWith.secret = "kept";
    EXPECT_EQ(openWith.ensureControllerSecret(), openWith);

    EXPECT_EQ(PatchClashConfig().ensureControllerSecret(), PatchClashConfig());
}

TEST(SetupOnlyTest, IgnoresLiveFieldsButNotHosts)
{
    PatchClashConfig a;
    PatchClashConfig b;
    // Each difference set up to here is in a field that setupOnly() resets, so the two configs
    // become equal again; hosts and dns are kept and must still tell them apart.
    b.mode = Mode::global;
    b.mixedPort = 1080;
    b.tun.enable = true;
    b.secret = "x";
    b.geoXUrl = {};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.setupOnly(), b.setupOnly());
    b.hosts = {{"a.lan", "10.0.0.1"}};
    EXPECT_NE(a.setupOnly(), b.setupOnly());
    PatchClashConfig c;
    c.dns.ipv6 = true;
    EXPECT_NE(a.setupOnly(), c.setupOnly());
}

TEST(ToUpdateParamsTest, CarriesTheLiveFieldsInCoreOrder)
{
    PatchClashConfig patch;
    patch.mixedPort = 7891;
    patch.externalController = ExternalControllerStatus::open;
    patch.secret = "s";
    patch.geoXUrl = {{GeoResource::GEOSITE, "g"}};
    const UpdateParams params = patch.toUpdateParams({"u:p"}, true);
    // Comparing the dumped text fixes key order as well as values. The arguments end up in
    // "authentication" and "skip-cert-verify", and the open controller is written as its address.
    EXPECT_EQ(params.toJson().dump(),
        R"({"tun":{"enable":false,"device":"Tovrin VPN","stack":"mips","auto-route":true},"mixed-port":7891,)"
        R"("allow-lan":false,"find-process-mode":"off","mode":"rule","log-level":"error","ipv6":false,)"
        R"("tcp-concurrent":true,"external-controller":"127.0.0.1:9090","secret":"s","unified-delay":true,)"
        R"("authentication":["u:p"],"geo-auto-update":false,"geo-update-interval":24,"geox-url":{"geosite":"g"},)"
        R"("skip-cert-verify":true})");
}

TEST(PatchClashConfigTest, TextFormNeverShowsTheSecret)
{
    PatchClashConfig patch;
    patch.externalController = ExternalControllerStatus::open;
    patch.secret = "TopSecretValue123";
    const QString text = patch.toString();
    EXPECT_FALSE(text.contains("TopSecretValue123"));
    EXPECT_TRUE(text.startsWith("PatchClashConfig(mixedPort: 7890, socksPort: 0"));
    // The update parameters carry the secret as well, so their text form has to hide it
    // separately.
    EXPECT_FALSE(patch.toUpdateParams({}, false).toString().contains("TopSecretValue123"));
}

} // namespace
