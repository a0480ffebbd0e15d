/*
 * Checks that a subscription's own DNS section survives in the built profile except for the keys
 * selected for override. The two selections and their values go in through the override editor and
 * its row bindings, land in the patch held by the container, and from there reach makeRealProfile
 * together with the raw YAML. The result is parsed again, so the comparison is on values and not
 * on the text of the YAML.
 */
#include "base/yaml_reader.h"
#include "common/config/config_builder.h"
#include "models/setup_state.h"
#include "providers/config.h"
#include "state/provider_container.h"
#include "support/printers.h"
#include "views/overrides/dns_override.h"
#include "views/overrides/override_editor_state.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// A subscription's profile with a DNS section of its own.
const QByteArray kUrlProfile = R"(
mixed-port: 7890
proxies:
  - {name: a, type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm, password: x}
dns:
  enable: true
  listen: 127.0.0.1:5353
  ipv6: true
  enhanced-mode: fake-ip
  fake-ip-range: 198.18.0.1/16
  fake-ip-filter: ["*.lan"]
  default-nameserver: [223.5.5.5]
  nameserver: [https://doh.pub/dns-query]
  fallback: [tls://1.0.0.1]
  nameserver-policy: {"+.corp": 10.0.0.53}
rules:
  - MATCH,a
)";

TEST(DnsOverrideConfig, TheBuiltProfileCarriesTheOverriddenKeysAndKeepsItsOwnForTheRest)
{
    AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    ProviderContainer container;
    QObject owner;
    // Locals are destroyed in reverse order, so the page and the row owner are gone before the
    // container they work on.
    OverrideEditorState page(container,
        std::make_shared<OverrideSetEditorBackend<DnsOverrideKey, Dns>>(
            dnsOverrideSpec(), [](const AppLocalizations &) { return QStringLiteral("DNS"); }));
    // Through the page: add the two keys, then edit their rows.
    page.add(enumIndex(DnsOverrideKey::listen));
    page.add(enumIndex(DnsOverrideKey::nameserver));
    page.row(enumIndex(DnsOverrideKey::listen), &owner)->binding()->write(QStringLiteral("0.0.0.0:1053"));
    page.row(enumIndex(DnsOverrideKey::nameserver), &owner)
        ->binding()
        ->write(QStringList{QStringLiteral("tls://9.9.9.9"), QStringLiteral("https://1.1.1.1/dns-query")});
    // A value edited while its key is not selected reaches no profile.
    PatchClashConfig patch = container.read(patchClashConfigProvider);
    patch.dns.ipv6 = false;
    patch.dns.fallback = {QStringLiteral("8.8.8.8")};
    container.notifier(patchClashConfigProvider).set(patch);
    patch = container.read(patchClashConfigProvider);

    MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/home/u/profiles");
    state.profileId = 3;
    state.rawConfig = readYaml(kUrlProfile);
    state.realPatchConfig = patch;
    state.overrides = overridesFromPatch(patch);
    state.keepEmptyDnsOverrides = true;
    state.defaultUA = QStringLiteral("TovrinVPN/v1.0.0");
    const Json dns = readYaml(makeRealProfile(state).yaml).at("dns");

    // The selected keys take the patch's values. The nameserver list is replaced whole: the
    // profile's doh.pub entry must not remain beside the two new ones.
    EXPECT_EQ(dns.at("listen"), "0.0.0.0:1053");
    EXPECT_EQ(dns.at("nameserver"), Json::parse(R"(["tls://9.9.9.9","https://1.1.1.1/dns-query"])"));
    EXPECT_EQ(dns.at("enable"), true);
    EXPECT_EQ(dns.at("ipv6"), true);
    EXPECT_EQ(dns.at("enhanced-mode"), "fake-ip");
    EXPECT_EQ(dns.at("fake-ip-range"), "198.18.0.1/16");
    EXPECT_EQ(dns.at("fake-ip-filter"), Json::parse(R"(["*.lan"])"));
    EXPECT_EQ(dns.at("default-nameserver"), Json::parse(R"(["223.5.5.5"])"));
    EXPECT_EQ(dns.at("fallback"), Json::parse(R"(["tls://1.0.0.1"])"));
    EXPECT_EQ(dns.at("nameserver-policy"), Json::parse(R"({"+.corp":"10.0.0.53"})"));
}

} // namespace
