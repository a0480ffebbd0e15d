/*
 * These tests check that a setup state can serve to detect changes and that its text forms can be
 * logged without passwords. Two states built separately from the same values must be equal and
 * hash alike, while a different rule order or update time must make them differ. Further tests
 * cover the defaults without a profile, the overrides taken from a patch, and the masking in the
 * text form of MakeRealProfileState.
 */
#include "models/setup_state.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// Builds new lists on each call, so two states from equal arguments are compared by value and not
// by shared storage. The update time can be varied alone to test its effect.
SetupState customSetup(QList<Rule> rules, std::optional<std::int64_t> updated = 1'700'000'000'000)
{
    SetupState state;
    state.profileId = 5;
    state.profileLastUpdateDate = updated;
    state.profileType = ProfileType::custom;
    state.rules = std::move(rules);
    state.profileProviders = {{QStringLiteral("Sub"), 1}};
    state.proxyDialers = {{3, QStringLiteral("Relay")}};
    return state;
}

// The id is required here, because a fresh one from parse would make two otherwise equal rows
// differ.
Rule rule(const char *line, std::int64_t id)
{
    return Rule::parse(QString::fromLatin1(line), id);
}

} // namespace

TEST(SetupState, EqualRowsReadAtDifferentTimesAreEqual)
{
    const SetupState a = customSetup({rule("DOMAIN,a.com,DIRECT", 1), rule("MATCH,Proxy", 2)});
    const SetupState b = customSetup({rule("DOMAIN,a.com,DIRECT", 1), rule("MATCH,Proxy", 2)});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
}

TEST(SetupState, RulesInAnotherOrderOrANewUpdateTimeAreAChange)
{
    const SetupState a = customSetup({rule("DOMAIN,a.com,DIRECT", 1), rule("MATCH,Proxy", 2)});
    // Rules are matched from the top, so the same two rows swapped are a different setup. The line
    // after it moves just the update time, by one.
    EXPECT_NE(a, customSetup({rule("MATCH,Proxy", 2), rule("DOMAIN,a.com,DIRECT", 1)}));
    EXPECT_NE(a, customSetup({rule("DOMAIN,a.com,DIRECT", 1), rule("MATCH,Proxy", 2)}, 1'700'000'000'001));
}

TEST(SetupState, NoProfileHasDefaultsAndOverridesFromThePatch)
{
    PatchClashConfig patch;
    patch.dns.ipv6 = true;
    patch.dnsOverrideKeys = DnsOverrideKeys{DnsOverrideKey::enable, DnsOverrideKey::ipv6, DnsOverrideKey::nameserver};
    patch.tunOverride.mtu = 1500;
    patch.tunOverrideKeys = TunOverrideKeys{TunOverrideKey::mtu};
    // Names just the overrides, so the checks below see the defaults of the other members.
    const SetupState state{.overrides = overridesFromPatch(patch)};

    EXPECT_EQ(state.profileId, std::nullopt);
    EXPECT_EQ(state.profileType, ProfileType::file);
    EXPECT_EQ(state.extendType, ExtendType::standard);
    EXPECT_TRUE(state.rules.isEmpty() && state.addedRules.isEmpty() && state.profileProviders.isEmpty());
    EXPECT_EQ(state.script, std::nullopt);
    EXPECT_EQ(state.matchTarget, std::nullopt);
    // "enable" is the app's own switch, not one a profile takes.
    EXPECT_EQ(state.overrides.dnsOverrideKeys, (DnsOverrideKeys{DnsOverrideKey::ipv6, DnsOverrideKey::nameserver}));
    // The dns values are carried over whole; it is the key set that selects which of them apply,
    // and there "enable" is dropped.
    EXPECT_EQ(state.overrides.dns, patch.dns);
    EXPECT_EQ(state.overrides.tun.mtu, 1500);
    EXPECT_EQ(state.overrides.tunOverrideKeys, patch.tunOverrideKeys);
    // The patch set no sniffer or ntp keys, so none may appear as overridden.
    EXPECT_TRUE(state.overrides.snifferOverrideKeys.isEmpty());
    EXPECT_TRUE(state.overrides.ntpOverrideKeys.isEmpty());
    EXPECT_TRUE(state.overrides.proxyProviders.isEmpty());
}

TEST(SetupState, TextFormStartsWithTheRecordName)
{
    EXPECT_TRUE(SetupState{}.toString().startsWith(QStringLiteral("SetupState(profileId: null, ")));
}

TEST(MakeRealProfileState, TextFormLeavesTheSecretOut)
{
    // Secrets enter through four members: the patch config, the authentication list, the raw
    // config and the injected providers. Each uses its own text, so a failure names the place that
    // leaked.
    MakeRealProfileState state;
    state.realPatchConfig.secret = QStringLiteral("very-secret-value");
    state.authentication = QStringList{QStringLiteral("alice:inbound-password"), QStringLiteral("no-colon-secret")};
    state.rawConfig = parseJson(QByteArray(R"({"secret": "raw-controller-secret", "authentication": ["bob:raw-pass"],
        "proxies": [{"name": "p", "password": "proxy-password"}]})"));
    state.injectedProxyProviders = parseJson(QByteArray(R"({"x": {"override": {"password": "provider-password"}}})"));
    const QString text = state.toString();
    for (const char *secret : {"very-secret-value", "inbound-password", "no-colon-secret", "raw-controller-secret",
             "raw-pass", "proxy-password", "provider-password"}) {
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    }
    // The user name before the colon stays readable. An entry without a colon is masked whole,
    // since nothing tells which part of it is a name.
    EXPECT_TRUE(text.contains(QStringLiteral("[alice:***, ***]"))) << text.toStdString();
    // Masking replaces the value alone, so the key and the neighbouring fields remain useful in a
    // log.
    EXPECT_TRUE(text.contains(QStringLiteral(R"("name":"p","password":"***")"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("MakeRealProfileState(profilesPath: ")));
}
