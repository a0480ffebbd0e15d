/*
 * Checks the sets of override keys and the JSON fragments they select from the tun and DNS
 * settings. A set is read from a stored list, keeps the order of its entries, and is then used to
 * pick values out of a section's full JSON. Unselected values are left out, and selected ones that
 * are empty are dropped unless the key is also in the keep-empty set. Dotted key paths lead to
 * nested objects in the output.
 */
#include "models/dns.h"
#include "models/override_key.h"
#include "models/tun.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tovrin;

namespace {

TEST(OverrideKeyTest, PathFieldAndTextForm)
{
    // The path locates a value from the section's root, while the field is its last segment:
    // "fallback-filter.geoip-code" gives "geoip-code". For a key without a dot the two are the
    // same.
    EXPECT_EQ(overrideKeyPath(TunOverrideKey::dnsHijack), "dns-hijack");
    EXPECT_EQ(overrideKeyField(TunOverrideKey::dnsHijack), "dns-hijack");
    EXPECT_EQ(overrideKeyPath(DnsOverrideKey::fallbackFilterGeoipCode), "fallback-filter.geoip-code");
    EXPECT_EQ(overrideKeyField(DnsOverrideKey::fallbackFilterGeoipCode), "geoip-code");
    EXPECT_EQ(enumToString(TunOverrideKey::mtu), "TunOverrideKey.mtu");
    EXPECT_EQ(enumToString(DnsOverrideKey::fakeIpRange6), "DnsOverrideKey.fakeIpRange6");
    // Fixed totals make any added or removed key fail here, as a prompt to update what depends on
    // the enums.
    EXPECT_EQ(enumCount<DnsOverrideKey>(), 31);
    EXPECT_EQ(enumCount<TunOverrideKey>(), 15);
}

struct KeySetCase {
    const char *stored;
    QList<TunOverrideKey> expected;
};

class TunKeySetReadTest : public ::testing::TestWithParam<KeySetCase> { };

TEST_P(TunKeySetReadTest, KeepsKnownKeysInFirstOrder)
{
    // Entries that are not known keys are skipped one by one, so the first row reduces to mtu and
    // gso: the repeated "mtu", the number 5 and the upper-case "MTU" all fall away. A stored null
    // reads as an empty set.
    const TunOverrideKeys keys = TunOverrideKeys::fromJson(Json::parse(GetParam().stored));
    EXPECT_EQ(keys.values(), GetParam().expected) << GetParam().stored;
}

INSTANTIATE_TEST_SUITE_P(Table, TunKeySetReadTest,
    ::testing::Values(KeySetCase{R"(["mtu", "mtu", 5, "MTU", "gso"])", {TunOverrideKey::mtu, TunOverrideKey::gso}},
        KeySetCase{"[]", {}}, KeySetCase{R"(["MTU", "nothing", {}, null])", {}}, KeySetCase{"null", {}},
        KeySetCase{
            R"(["gso", "dns-hijack", "mtu"])", {TunOverrideKey::gso, TunOverrideKey::dnsHijack, TunOverrideKey::mtu}}));

// Leniency stops at the elements. A value that is neither a list nor null throws, even when its
// text is a known key.
TEST(OverrideKeySetTest, NonListIsATypeError)
{
    EXPECT_THROW((void)TunOverrideKeys::fromJson(Json("mtu")), JsonTypeError);
    EXPECT_THROW((void)TunOverrideKeys::fromJson(Json::object()), JsonTypeError);
}

TEST(OverrideKeySetTest, WrittenFormReadsBackInOrder)
{
    const TunOverrideKeys keys{TunOverrideKey::excludeDstPort, TunOverrideKey::mtu, TunOverrideKey::dnsHijack};
    EXPECT_EQ(keys.toJson(), Json::parse(R"(["exclude-dst-port", "mtu", "dns-hijack"])"));
    EXPECT_EQ(TunOverrideKeys::fromJson(keys.toJson()).values(), keys.values());
    EXPECT_EQ(TunOverrideKeys{}.toJson(), Json::array());
}

TEST(OverrideKeySetTest, ComparesByContentRegardlessOfOrder)
{
    const TunOverrideKeys a{TunOverrideKey::mtu, TunOverrideKey::gso};
    const TunOverrideKeys b{TunOverrideKey::gso, TunOverrideKey::mtu};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, (TunOverrideKeys{TunOverrideKey::mtu}));
    TunOverrideKeys c = a;
    // Removing and inserting again moves mtu behind gso. Order is therefore kept in values(),
    // although the comparisons above ignore it.
    c.remove(TunOverrideKey::mtu);
    c.insert(TunOverrideKey::mtu);
    EXPECT_EQ(c.values(), (QList<TunOverrideKey>{TunOverrideKey::gso, TunOverrideKey::mtu}));
}

TEST(OverrideJsonTest, EmptySelectionGivesEmptyObject)
{
    ProfileTun tun;
    tun.mtu = 1500;
    EXPECT_EQ(tun.overrideJson({}), Json::object());
    EXPECT_EQ(Dns().overrideJson({}, true), Json::object());
}

// A row needs both sets because keepEmpty acts only on top of a selection: it lets an empty value
// through that would otherwise be dropped.
struct TunOverrideCase {
    TunOverrideKeys selected;
    TunOverrideKeys keepEmpty;
    const char *expected;
};

class TunOverrideJsonTest : public ::testing::TestWithParam<TunOverrideCase> { };

TEST_P(TunOverrideJsonTest, WritesSelectedNonEmptyValuesInDeclarationOrder)
{
    // Only mtu and udpTimeout are set here. The "any:53" entry, the empty route list and the false
    // gso expected by the rows come from the defaults of ProfileTun.
    ProfileTun tun;
    tun.mtu = 1500;
    tun.udpTimeout = 0;
    EXPECT_EQ(overrideJson(tun.toJson(), GetParam().selected, GetParam().keepEmpty), Json::parse(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, TunOverrideJsonTest,
    ::testing::Values(TunOverrideCase{{TunOverrideKey::dnsHijack, TunOverrideKey::mtu}, {},
                          R"({"mtu": 1500, "dns-hijack": ["any:53"]})"},
        TunOverrideCase{{TunOverrideKey::routeAddress}, {}, "{}"},
        TunOverrideCase{{TunOverrideKey::routeAddress}, {TunOverrideKey::routeAddress}, R"({"route-address": []})"},
        // false and 0 are values, not empties
        TunOverrideCase{{TunOverrideKey::gso, TunOverrideKey::udpTimeout}, {}, R"({"udp-timeout": 0, "gso": false})"}));

TEST(OverrideJsonTest, NullValuesAreWritten)
{
    // Null and empty are treated differently: the selected null is written out, while the selected
    // empty string is dropped.
    const Json section = Json::parse(R"({"mtu": null, "gso": ""})");
    EXPECT_EQ(overrideJson(section, TunOverrideKeys{TunOverrideKey::mtu, TunOverrideKey::gso}),
        Json::parse(R"({"mtu": null})"));
}

TEST(OverrideJsonTest, NestedKeysFollowDeclarationOrder)
{
    Dns dns;
    dns.fallbackFilter.domain = {"+.example.com"};
    // The domain is selected first, yet "geoip" comes first in the dumped text, so the order of
    // selection does not reach the output.
    const Json out = dns.overrideJson({DnsOverrideKey::fallbackFilterDomain, DnsOverrideKey::fallbackFilterGeoip});
    EXPECT_EQ(out.dump(), R"({"fallback-filter":{"geoip":true,"domain":["+.example.com"]}})");
}

TEST(OverrideJsonTest, NestedObjectOnlyWhenSomethingIsWritten)
{
    // Both selected lists are empty by default and get dropped, and the "fallback-filter" object
    // must then not appear as an empty shell.
    const Json out = Dns().overrideJson({DnsOverrideKey::fallbackFilterDomain, DnsOverrideKey::fallbackFilterIpcidr});
    EXPECT_EQ(out, Json::object());
}

} // namespace
