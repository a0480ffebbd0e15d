/*
 * Checks reading, writing and text forms of the network, VPN and window settings. Missing keys
 * fall back to the defaults of the value-initialised struct, while a key that is present with a
 * wrong type or an unknown name makes the reader throw. Round trips go through toJson and fromJson
 * and compare whole structs, so a field lost in either direction shows up as inequality. Two
 * separate rules sit on top of the plain data: when credentials are produced, and when a saved
 * window size is usable.
 */
#include "models/network_props.h"
#include "models/vpn_props.h"
#include "models/window_props.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(NetworkProps, EmptyMapsAndNullAreTheDefaults)
{
    EXPECT_EQ(NetworkProps::fromJson(Json::object()), NetworkProps{});
    EXPECT_EQ(NetworkProps::fromJson(Json()), NetworkProps{});
    EXPECT_EQ(NetworkProps::fromJson(Json::object()).authentication, (AuthenticationProps{false, {}, {}}));
    EXPECT_EQ(VpnProps::fromJson(Json::object()), VpnProps{});
    EXPECT_EQ(WindowProps::fromJson(Json::object()), WindowProps{});
    EXPECT_EQ(AuthenticationProps::fromJson(Json::object()), AuthenticationProps{});

    const QStringList bypass = NetworkProps{}.bypassDomain;
    // The size is asserted first because the next check relies on it: skipping 5 of 17 entries
    // leaves the 12 listed below. A change to the default list has to be repeated here.
    ASSERT_EQ(bypass.size(), 17);
    EXPECT_EQ(bypass.mid(5),
        (QStringList{"localhost", "*.local", "127.*", "10.*", "172.16.*", "172.17.*", "172.18.*", "172.19.*", "172.2*",
            "172.30.*", "172.31.*", "192.168.*"}));
}

TEST(NetworkProps, RouteModeIsIgnoredHereAndNeverWritten)
{
    // The "routeMode" key is passed over without an error while the neighbouring flag is still
    // read, and it does not return on writing.
    const auto props = NetworkProps::fromJson(Json{{"routeMode", "bypassPrivate"}, {"bypassPrivateRoute", false}});
    EXPECT_FALSE(props.bypassPrivateRoute);
    EXPECT_FALSE(props.toJson().contains("routeMode"));
}

TEST(AuthenticationProps, CredentialsNeedTheSwitchAndAUserName)
{
    struct Case {
        AuthenticationProps auth;
        QStringList expected;
    };
    // A credential is one "name:password" string. It needs the switch on and a non-empty name, but
    // an empty password is allowed and leaves the colon at the end, as in "user:".
    const Case cases[] = {
        {{true, "user", "pass"}, {"user:pass"}},
        {{true, "", "pass"}, {}},
        {{false, "user", "pass"}, {}},
        {{true, "user", ""}, {"user:"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.auth.credentials(), c.expected) << c.auth.toString().toStdString();
    }
}

TEST(AuthenticationProps, TextFormsNeverShowThePassword)
{
    // The text of NetworkProps embeds that of its authentication, so the secret is looked for in
    // both. The mask replaces the password only; the user name stays readable.
    NetworkProps props;
    props.authentication = {true, "user", "hunter2-secret"};
    EXPECT_FALSE(props.authentication.toString().contains("hunter2-secret"));
    EXPECT_FALSE(props.toString().contains("hunter2-secret"));
    EXPECT_TRUE(props.toString().contains("AuthenticationProps(enable: true, username: user, password: ******)"));
}

TEST(WindowProps, SizeIsReadAsFloatingPointAndTheRestCarried)
{
    // Whole numbers are accepted but stored as floating point, which is why 800 is written back as
    // 800.0. The absent position and scale are written as null instead of being left out.
    const auto props = WindowProps::fromJson(Json{{"width", 800}, {"height", 600}});
    EXPECT_EQ(props.savedSize(), QSizeF(800, 600));
    EXPECT_EQ(props.toJson().dump(), R"({"width":800.0,"height":600.0,"top":null,"left":null,"scale":null})");

    // A width of 0 or below gives no size at all, even though the height is usable.
    EXPECT_EQ(WindowProps::fromJson(Json{{"width", 0}, {"height", 600}}).savedSize(), std::nullopt);
    EXPECT_EQ(WindowProps::fromJson(Json{{"width", -5}, {"height", 600}}).savedSize(), std::nullopt);

    const auto placed
        = WindowProps::fromJson(Json{{"width", 1.5}, {"height", 2}, {"top", 10}, {"left", -3.25}, {"scale", 2}});
    EXPECT_EQ(placed, (WindowProps{1.5, 2, 10.0, -3.25, 2.0}));
    EXPECT_EQ(WindowProps::fromJson(placed.toJson()), placed);
}

TEST(VpnProps, AccessControlWithOnlyAModeKeepsTheOtherDefaults)
{
    // The inner map is filled in the same way as the outer one: a lone "mode" must not reset or
    // drop its sibling fields.
    const auto props = VpnProps::fromJson(Json{{"accessControlProps", {{"mode", "acceptSelected"}}}});
    AccessControlProps expected;
    expected.mode = AccessControlMode::acceptSelected;
    EXPECT_EQ(props.accessControlProps, expected);
    EXPECT_EQ(props.toJson()["accessControlProps"]["mode"], "acceptSelected");
    EXPECT_EQ(props.toJson()["accessControlProps"]["sort"], "none");
}

TEST(SettingsSections, PlainReadersThrowOnDamage)
{
    // Each read is wrapped in a lambda so that it runs inside EXPECT_ANY_THROW below and not while
    // the table is being built. One wrong element is enough to fail a list, as with 3 in the
    // bypass domains.
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"network bool",
            [] {
                (void)NetworkProps::fromJson(Json{{"systemProxy", "on"}});
            }},
        {"bypass item",
            [] {
                (void)NetworkProps::fromJson(Json{{"bypassDomain", {"a", 3}}});
            }},
        {"authentication map",
            [] {
                (void)NetworkProps::fromJson(Json{{"authentication", "x"}});
            }},
        {"user name",
            [] {
                (void)AuthenticationProps::fromJson(Json{{"username", 3}});
            }},
        {"access mode",
            [] {
                (void)VpnProps::fromJson(Json{{"accessControlProps", {{"mode", "acceptAll"}}}});
            }},
        {"access sort",
            [] {
                (void)VpnProps::fromJson(Json{{"accessControlProps", {{"sort", 1}}}});
            }},
        {"access map",
            [] {
                (void)VpnProps::fromJson(Json{{"accessControlProps", Json::array()}});
            }},
        {"window width",
            [] {
                (void)WindowProps::fromJson(Json{{"width", "800"}});
            }},
        {"window map", [] { (void)WindowProps::fromJson(Json::array()); }},
    };
    for (const auto &[name, read] : cases) {
        EXPECT_ANY_THROW(read()) << name;
    }
}

TEST(SettingsSections, WriteEveryKeyAndReadBackEqual)
{
    NetworkProps network;
    network.systemProxy = false;
    network.bypassDomain = {"example.com"};
    network.appendSystemDns = true;
    network.authentication = {true, "u", "p"};
    EXPECT_EQ(NetworkProps::fromJson(network.toJson()), network);
    // The exact key count makes a newly written or dropped key fail here even if the round trip
    // still compares equal.
    EXPECT_EQ(network.toJson().size(), 6u);

    VpnProps vpn;
    vpn.ipv6 = true;
    // Values are assigned by position, so reordering the members of AccessControlProps changes
    // what this line means. The seven values correspond to the seven keys counted below.
    vpn.accessControlProps
        = {true, AccessControlMode::acceptSelected, {"a"}, {"b"}, AccessSortType::time, false, false};
    EXPECT_EQ(VpnProps::fromJson(vpn.toJson()), vpn);
    EXPECT_EQ(vpn.toJson()["accessControlProps"].size(), 7u);
    EXPECT_NE(vpn.hash(), VpnProps{}.hash());
    EXPECT_EQ(vpn.hash(), VpnProps::fromJson(vpn.toJson()).hash());
}

} // namespace
} // namespace tovrin
