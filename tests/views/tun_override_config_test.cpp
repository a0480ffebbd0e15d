// What the network page and the TUN section store reaches the configuration
// built for a subscription's profile.

#include "base/yaml_reader.h"
#include "common/config/config_builder.h"
#include "models/setup_state.h"
#include "providers/config.h"
#include "state/provider_container.h"
#include "support/printers.h"
#include "views/network/network_rows.h"
#include "views/overrides/override_editor_state.h"
#include "views/overrides/tun_override.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// A subscription's profile with a TUN section of its own.
const QByteArray kTunUrlProfile = R"(
mixed-port: 7890
proxies:
  - {name: a, type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm, password: x}
tun:
  mtu: 1500
  udp-timeout: 120
  strict-route: true
  route-exclude-address: [192.168.0.0/16]
rules:
  - MATCH,a
)";

TEST(TunOverrideConfig, TheBuiltProfileCarriesTheSelectedTunKeysAndThePagesValues)
{
    AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    ProviderContainer container;
    QObject owner;
    TunSectionState section;
    section.setContainer(&container);
    NetworkViewState page;
    page.setContainer(&container);

    // Through the section: add the two keys, then edit their rows.
    section.editor()->add(enumIndex(TunOverrideKey::mtu));
    section.editor()->add(enumIndex(TunOverrideKey::routeAddress));
    section.editor()->row(enumIndex(TunOverrideKey::mtu), &owner)->binding()->write(QStringLiteral("1400"));
    section.editor()
        ->row(enumIndex(TunOverrideKey::routeAddress), &owner)
        ->binding()
        ->write(QStringList{QStringLiteral("10.0.0.0/8")});
    // A value edited while its key is not selected reaches no profile.
    PatchClashConfig patch = container.read(patchClashConfigProvider);
    patch.tunOverride.udpTimeout = 60;
    container.notifier(patchClashConfigProvider).set(patch);
    // Through the page: keep-alive and the outbound interface.
    page.keepAliveIdle()->submit(QStringLiteral("4294967295"));
    page.keepAliveInterval()->submit(QStringLiteral(" 45 "));
    page.disableKeepAlive()->write(true);
    page.interfaceNameMode()->write(int(InterfaceNameMode::custom));
    page.interfaceName()->write(QStringLiteral("  en0 "));
    patch = container.read(patchClashConfigProvider);

    MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/home/u/profiles");
    state.profileId = 3;
    state.rawConfig = readYaml(kTunUrlProfile);
    state.realPatchConfig = patch;
    state.overrides = overridesFromPatch(patch);
    state.keepEmptyDnsOverrides = true;
    state.defaultUA = QStringLiteral("TovrinVPN/v1.0.0");
    const Json built = readYaml(makeRealProfile(state).yaml);
    const Json &tun = built.at("tun");

    EXPECT_EQ(tun.at("mtu"), 1400);
    EXPECT_EQ(tun.at("route-address"), Json::parse(R"(["10.0.0.0/8"])"));
    EXPECT_EQ(tun.at("udp-timeout"), 120);
    EXPECT_EQ(tun.at("strict-route"), true);
    EXPECT_EQ(tun.at("route-exclude-address"), Json::parse(R"(["192.168.0.0/16"])"));
    EXPECT_EQ(built.at("keep-alive-idle"), 4294967295LL);
    EXPECT_EQ(built.at("keep-alive-interval"), 45);
    EXPECT_EQ(built.at("disable-keep-alive"), true);
    EXPECT_EQ(built.at("interface-name"), "en0");
}

} // namespace
