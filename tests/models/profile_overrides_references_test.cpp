/*
 * Checks how names that profile overrides mention as text are found and renamed: rule sets in DNS
 * policies, the fake-IP filter and the sniffer lists, and proxy providers by their key. ruleSets()
 * looks only at lists whose override keys are selected, while renamedRuleSets() rewrites them
 * selected or not and returns a changed copy. The inputs mix several spellings, because the same
 * text can be a reference in one list and plain text in another.
 */
#include "models/profile_overrides_references.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// Every place a rule-set name can stand, none of them selected yet.
ProfileOverrides overridesWithMatchers()
{
    ProfileOverrides o;
    // The first key names two rule sets, cn and private. "rule-set:fromValue" is a decoy: it
    // stands in a value, and only policy keys are searched.
    o.dns.nameserverPolicy = {{"rule-set:cn,private", "223.5.5.5"}, {"geosite:cn", "rule-set:fromValue"}};
    o.dns.proxyServerNameserverPolicy = {{"rule-set:a:b", "1.1.1.1"}};
    // One entry in matcher form and one in rule form; the filter mode decides which of the two
    // counts as a reference.
    o.dns.fakeIpFilter = {"rule-set:fake", "RULE-SET,lined,x", "+.lan"};
    o.dns.fakeIpFilterMode = FakeIpFilterMode::rule;
    o.sniffer.forceDomain = {"rule-set:force"};
    o.sniffer.skipDomain = {"rule-set:skip,force"};
    o.sniffer.skipSrcAddress = {"rule-set:src:port"};
    o.sniffer.skipDstAddress = {"192.168.0.0/16"};
    return o;
}

} // namespace

TEST(ProfileOverridesReferences, FindsNothingInKeysThatAreNotSelected)
{
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(overridesWithMatchers()), QStringList{});
}

TEST(ProfileOverridesReferences, FindsTheRuleSetsOfTheSelectedKeys)
{
    ProfileOverrides o = overridesWithMatchers();
    o.dnsOverrideKeys
        = {DnsOverrideKey::nameserverPolicy, DnsOverrideKey::proxyServerNameserverPolicy, DnsOverrideKey::fakeIpFilter};
    // Selected in the reverse of the expected order, to show that the result does not follow the
    // selection. "skip,force" adds only skip, since forceDomain already gave force, and "src:port"
    // gives the part before the colon.
    o.snifferOverrideKeys
        = {SnifferOverrideKey::skipSrcAddress, SnifferOverrideKey::skipDomain, SnifferOverrideKey::forceDomain};
    // Policy keys first (a comma-less key keeps its ":"), then the fake-IP
    // filter read as matchers (the mode is not selected), then the sniffer
    // lists in their fixed order; each name once.
    EXPECT_EQ(
        ProfileOverridesReferences::ruleSets(o), (QStringList{"cn", "private", "a:b", "fake", "force", "skip", "src"}));
}

TEST(ProfileOverridesReferences, ReadsTheFakeIpFilterAsRulesInRuleMode)
{
    ProfileOverrides o = overridesWithMatchers();
    o.dnsOverrideKeys = {DnsOverrideKey::fakeIpFilter};
    // The mode value is rule, but its key is not selected, so it has no effect and the entries are
    // read as matchers.
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(o), QStringList{"fake"});

    o.dnsOverrideKeys = {DnsOverrideKey::fakeIpFilter, DnsOverrideKey::fakeIpFilterMode};
    // With the mode in force, "RULE-SET,lined,x" is a rule whose second part is the name, and
    // "rule-set:fake" no longer counts.
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(o), QStringList{"lined"});

    o.dns.fakeIpFilterMode = FakeIpFilterMode::whitelist;
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(o), QStringList{"fake"});

    o.dnsOverrideKeys = {DnsOverrideKey::fakeIpFilterMode};
    o.dns.fakeIpFilterMode = FakeIpFilterMode::rule;
    // Selecting the mode alone does not bring in the filter list.
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(o), QStringList{});
}

TEST(ProfileOverridesReferences, RenamesEveryPlaceSelectedOrNot)
{
    ProfileOverrides o;
    // The second entry has the name in its key and in its value; only the key may change.
    o.dns.nameserverPolicy = {{"rule-set:cn,private", "223.5.5.5"}, {"rule-set:cn", "rule-set:cn"}};
    o.dns.proxyServerNameserverPolicy = {{"RULE-SET:cn", "1.1.1.1"}};
    // Matcher and rule forms are both renamed in one pass, also inside a nested AND rule. A bare
    // "cn" is no reference, and "cnx" must not match by its beginning.
    o.dns.fakeIpFilter = {"rule-set:cn", "RULE-SET,cn,x", "AND,((RULE-SET,cn),(DOMAIN,y)),x", "cn", "RULE-SET,cnx"};
    o.sniffer.forceDomain = {"rule-set:cn"};
    o.sniffer.skipDomain = {"rule-set:cn,cn"};
    // Only the name before the second colon is replaced; the "cn" after it stays, unlike in the
    // comma list above, where both change.
    o.sniffer.skipSrcAddress = {"rule-set:cn:cn"};
    o.sniffer.skipDstAddress = {"cn"};
    o.snifferOverrideKeys = {SnifferOverrideKey::forceDomain};

    const ProfileOverrides renamed = ProfileOverridesReferences::renamedRuleSets(o, {{"cn", "cn2"}});
    EXPECT_EQ(renamed.dns.nameserverPolicy,
        (PolicyMap{{"rule-set:cn2,private", "223.5.5.5"}, {"rule-set:cn2", "rule-set:cn"}}));
    // The prefix is recognised in capitals and keeps its spelling.
    EXPECT_EQ(renamed.dns.proxyServerNameserverPolicy, (PolicyMap{{"RULE-SET:cn2", "1.1.1.1"}}));
    EXPECT_EQ(renamed.dns.fakeIpFilter,
        (QStringList{"rule-set:cn2", "RULE-SET,cn2,x", "AND,((RULE-SET,cn2),(DOMAIN,y)),x", "cn", "RULE-SET,cnx"}));
    EXPECT_EQ(renamed.sniffer.forceDomain, QStringList{"rule-set:cn2"});
    EXPECT_EQ(renamed.sniffer.skipDomain, QStringList{"rule-set:cn2,cn2"});
    EXPECT_EQ(renamed.sniffer.skipSrcAddress, QStringList{"rule-set:cn2:cn"});
    EXPECT_EQ(renamed.sniffer.skipDstAddress, QStringList{"cn"});

    // Nothing but those lists changes.
    ProfileOverrides expected = o;
    expected.dns.nameserverPolicy = renamed.dns.nameserverPolicy;
    expected.dns.proxyServerNameserverPolicy = renamed.dns.proxyServerNameserverPolicy;
    expected.dns.fakeIpFilter = renamed.dns.fakeIpFilter;
    expected.sniffer.forceDomain = renamed.sniffer.forceDomain;
    expected.sniffer.skipDomain = renamed.sniffer.skipDomain;
    expected.sniffer.skipSrcAddress = renamed.sniffer.skipSrcAddress;
    EXPECT_EQ(renamed, expected);
}

TEST(ProfileOverridesReferences, MergesPolicyKeysThatBecomeEqual)
{
    ProfileOverrides o;
    o.dns.nameserverPolicy = {{"rule-set:a", "first"}, {"geosite:x", "middle"}, {"rule-set:b", "last"}};
    const ProfileOverrides renamed = ProfileOverridesReferences::renamedRuleSets(o, {{"a", "b"}});
    // Renaming a to b makes the first and third keys equal. The merged entry stays at the first
    // position but takes the later value, "last".
    EXPECT_EQ(renamed.dns.nameserverPolicy, (PolicyMap{{"rule-set:b", "last"}, {"geosite:x", "middle"}}));
}

TEST(ProfileOverridesReferences, ARenameOfAnAbsentNameChangesNothing)
{
    ProfileOverrides o = overridesWithMatchers();
    o.proxyProviders = {{"a", ProxyProviderOptions{}}};
    EXPECT_EQ(ProfileOverridesReferences::renamedRuleSets(o, {{"absent", "x"}}), o);
    EXPECT_EQ(ProfileOverridesReferences::renamedProxyProviders(o, {{"absent", "x"}}), o);
}

TEST(ProfileOverridesReferences, RenamesProxyProvidersMergingEqualKeys)
{
    ProxyProviderOptions first;
    first.filter = "o1";
    ProxyProviderOptions second;
    second.filter = "o2";
    ProxyProviderOptions third;
    third.filter = "o3";

    ProfileOverrides o;
    o.proxyProviders = {{"a", first}, {"b", second}};
    const ProfileOverrides merged = ProfileOverridesReferences::renamedProxyProviders(o, {{"a", "b"}});
    ASSERT_EQ(merged.proxyProviders.size(), 1);
    EXPECT_EQ(merged.proxyProviders.first().first, "b");
    // As with policies, the later entry wins, so the options of the old "b" replace those of the
    // renamed "a".
    EXPECT_EQ(merged.proxyProviders.first().second, second);

    o.proxyProviders = {{"a", first}, {"b", second}, {"c", third}};
    // Provider names are case-sensitive: the rename of "A" does not touch "a", and "B" takes the
    // place of "b" in the list.
    const ProfileOverrides moved = ProfileOverridesReferences::renamedProxyProviders(o, {{"b", "B"}, {"A", "x"}});
    EXPECT_EQ(moved.proxyProviders,
        (QList<std::pair<QString, ProxyProviderOptions>>{{"a", first}, {"B", second}, {"c", third}}));
    EXPECT_EQ(moved.dns, o.dns);
}
