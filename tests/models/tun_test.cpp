/*
 * Checks two related tunnel settings: Tun, which corrects some values as it reads them, and
 * ProfileTun, which keeps them as stored. Each has a strict reader that throws and a salvaging one
 * that logs damage and goes on with defaults. Further tests cover the JSON passed to the core, the
 * routes worked out from included and excluded blocks, and the migration that copies old tun
 * values into a separate override together with a list of the keys that were set.
 */
#include "models/tun.h"

#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tovrin;

namespace {

// One stored text with the MTU that each of the two readers must make of it.
struct MtuCase {
    const char *stored;
    std::int64_t tun;
    std::int64_t profileTun;
};

class MtuTest : public ::testing::TestWithParam<MtuCase> { };

TEST_P(MtuTest, TunClampsAndProfileTunKeeps)
{
    const Json json = Json::parse(GetParam().stored);
    EXPECT_EQ(Tun::fromJson(json).mtu, GetParam().tun) << GetParam().stored;
    EXPECT_EQ(ProfileTun::fromJson(json).mtu, GetParam().profileTun) << GetParam().stored;
}

// Tun turns zero and negative values into the default 9000 and clamps the rest to 1280..65535.
// Fractions are cut first: 1279.9 becomes 1279, which Tun raises to 1280 and ProfileTun keeps.
// ProfileTun uses 9000 just for a null or absent value.
INSTANTIATE_TEST_SUITE_P(Table, MtuTest,
    ::testing::Values(MtuCase{R"({"mtu": 0})", 9000, 0}, MtuCase{R"({"mtu": -5})", 9000, -5},
        MtuCase{R"({"mtu": 1})", 1280, 1}, MtuCase{R"({"mtu": 576})", 1280, 576},
        MtuCase{R"({"mtu": 1279.9})", 1280, 1279}, MtuCase{R"({"mtu": 1280})", 1280, 1280},
        MtuCase{R"({"mtu": 1500})", 1500, 1500}, MtuCase{R"({"mtu": 65535})", 65535, 65535},
        MtuCase{R"({"mtu": 70000})", 65535, 70000}, MtuCase{R"({"mtu": null})", 9000, 9000},
        MtuCase{"{}", 9000, 9000}));

TEST(TunTest, DefaultsAndWriterOrder)
{
    const Json json = Tun().toJson();
    // The dump is compared as text, so key order matters as well as the values.
    EXPECT_EQ(json.dump(),
        R"({"enable":false,"device":"Tovrin VPN","stack":"mips","route-address":[],"mtu":9000,)"
        R"("congestion-controller":"cubic","route-exclude-address":[]})");
    EXPECT_EQ(Tun::fromJson(json), Tun());
    EXPECT_EQ(Tun::fromJson(Json::object()), Tun());
}

TEST(TunTest, EmptyCongestionControllerIsCubicOnlyForTun)
{
    const Json json = Json::parse(R"({"congestion-controller": ""})");
    // Tun replaces an empty name with its default, while ProfileTun passes it through.
    EXPECT_EQ(Tun::fromJson(json).congestionController, "cubic");
    EXPECT_EQ(ProfileTun::fromJson(json).congestionController, "");
}

TEST(TunTest, StrictReaderRejectsWrongForms)
{
    // One bad element, such as the 1 in route-address, fails the whole strict read.
    for (const char *text : {R"({"stack": "custom"})", R"({"stack": 1})", R"({"enable": 1})", R"({"mtu": "1500"})",
             R"({"route-address": ["10.0.0.0/8", 1]})", R"({"congestion-controller": 3})"}) {
        EXPECT_ANY_THROW((void)Tun::fromJson(Json::parse(text))) << text;
    }
}

TEST(TunTest, SalvagingReaderFallsBackToMips)
{
    test::LogCapture log;
    const Tun tun = Tun::safeFormJson(Json::parse(R"({"enable": true, "stack": "custom"})"));
    EXPECT_TRUE(tun.enable);
    // The unknown stack is replaced by its default, while enable, which is sound, keeps its stored
    // value.
    EXPECT_EQ(tun.stack, TunStack::mips);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("Discarded damaged tun config values stack: ")) << lines[0].toStdString();
    EXPECT_EQ(Tun::safeFormJson(nullptr), Tun());
}

TEST(ProfileTunTest, DefaultsAndWriterOrder)
{
    const Json json = ProfileTun().toJson();
    EXPECT_EQ(json.dump(),
        R"({"mtu":9000,"congestion-controller":"cubic","strict-route":false,"route-address":[],)"
        R"("route-exclude-address":[],"dns-hijack":["any:53"],"udp-timeout":300,"disable-icmp-forwarding":false,)"
        R"("gso":false,"include-interface":[],"exclude-interface":[],"include-uid":[],"exclude-uid":[],)"
        R"("exclude-src-port":[],"exclude-dst-port":[]})");
    EXPECT_EQ(ProfileTun::fromJson(json), ProfileTun());
}

TEST(ProfileTunTest, IntegerListsTruncateNumbers)
{
    const ProfileTun tun
        = ProfileTun::fromJson(Json::parse(R"({"exclude-src-port": [53.0, 123], "udp-timeout": 60.7})"));
    // 53.0 is accepted and stored as 53; the timeout of 60.7 is likewise cut to 60.
    EXPECT_EQ(tun.excludeSrcPort, (QList<std::int64_t>{53, 123}));
    EXPECT_EQ(tun.udpTimeout, 60);
}

TEST(ProfileTunTest, SalvagingReaderDropsDamagedItems)
{
    test::LogCapture log;
    const ProfileTun tun
        = ProfileTun::safeFromJson(Json::parse(R"({"gso": true, "include-uid": [1, "x", 3], "strict-route": "yes"})"));
    EXPECT_TRUE(tun.gso);
    EXPECT_EQ(tun.includeUid, (QList<std::int64_t>{1, 3}));
    EXPECT_FALSE(tun.strictRoute);
    ASSERT_EQ(log.lines().size(), 1);
    // A damaged list item is named by its index and just that item is dropped, while a damaged
    // single value is named by key and takes its default. Both paths share one log line.
    EXPECT_TRUE(log.lines()[0].contains("Discarded damaged tun override values include-uid[1], strict-route: "))
        << log.lines()[0].toStdString();
}

TEST(TunTest, CoreJsonHoldsTheLiveKeys)
{
    // The MTU and the route lists aren't part of this JSON, so setting mtu to 1500 below leaves no
    // trace. auto-route is true even while the tunnel is disabled.
    EXPECT_EQ(Tun().coreJson().dump(), R"({"enable":false,"device":"Tovrin VPN","stack":"mips","auto-route":true})");
    Tun tun;
    tun.enable = true;
    tun.stack = TunStack::gvisor;
    tun.mtu = 1500;
    EXPECT_EQ(tun.coreJson().dump(), R"({"enable":true,"device":"Tovrin VPN","stack":"gvisor","auto-route":true})");
}

TEST(TunTest, PrivateRouteCidrsAreTheElevenBlocks)
{
    EXPECT_EQ(privateRouteCidrs.size(), 11);
    EXPECT_EQ(privateRouteCidrs.first(), "0.0.0.0/8");
    EXPECT_EQ(privateRouteCidrs.last(), "ff00::/8");
}

TEST(TunTest, ExcludedRoutesAppendPrivateBlocksWhenBypassing)
{
    Tun tun;
    // The address has host bits set beyond its /16 prefix and must come back as typed, not
    // normalised.
    tun.routeExcludeAddress = {"198.18.0.1/16"};
    EXPECT_EQ(tun.excludedRoutes(false), QStringList{"198.18.0.1/16"});
    // The user's own entries come first and the private blocks are appended after them.
    EXPECT_EQ(tun.excludedRoutes(true), QStringList{"198.18.0.1/16"} + privateRouteCidrs);
}

TEST(TunTest, VpnRoutesOfEmptyListsAreEmpty)
{
    // With nothing included, excluded or bypassed the answer is an empty list, not the whole
    // address space.
    EXPECT_EQ(test::runTask(Tun().vpnRouteAddress(false)), QStringList{});
}

TEST(TunTest, VpnRoutesSubtractExclusionsFromTheWholeSpace)
{
    Tun tun;
    tun.routeExcludeAddress = {"0.0.0.0/1"};
    EXPECT_EQ(test::runTask(tun.vpnRouteAddress(false)), (QStringList{"128.0.0.0/1", "::/0"}));
    tun.routeAddress = {"10.0.0.0/8"};
    // The private blocks swallow the IPv4 route; IPv6 has no route of its own,
    // so it is its whole space minus the private IPv6 blocks.
    const QStringList routes = test::runTask(tun.vpnRouteAddress(true));
    EXPECT_EQ(routes.first(), "::/1") << routes.join(", ").toStdString();
    for (const QString &route : routes) {
        EXPECT_FALSE(route.contains(u'.')) << route.toStdString();
    }
    EXPECT_FALSE(routes.contains("fc00::/7"));
}

TEST(TunTest, VpnRoutesKeepIncludedBlocks)
{
    Tun tun;
    tun.routeAddress = {"1.0.0.0/8", "2001:db8::/32"};
    // Neither block overlaps a private one, so both come back unsplit despite the bypass.
    EXPECT_EQ(test::runTask(tun.vpnRouteAddress(true)), (QStringList{"1.0.0.0/8", "2001:db8::/32"}));
}

TEST(LegacyTunOverrideTest, OldTunValuesBecomeTheOverride)
{
    const Json out = withLegacyTunOverride(
        Json::parse(R"({"tun": {"mtu": 1500, "strict-route": true, "route-exclude-address": ["10.0.0.0/8"]}})"));
    // Just the keys whose old value differs from the default are listed; congestion-controller is
    // absent from the input and so from the list.
    EXPECT_EQ(out["tun-override-keys"], Json::parse(R"(["mtu", "strict-route", "route-exclude-address"])"));
    ProfileTun expected;
    expected.mtu = 1500;
    expected.strictRoute = true;
    expected.routeExcludeAddress = {"10.0.0.0/8"};
    EXPECT_EQ(ProfileTun::fromJson(out["tun-override"]), expected);
    // The old object stays and is read as the new Tun.
    EXPECT_EQ(out["tun"]["mtu"], 1500);
}

TEST(LegacyTunOverrideTest, AllFiveKeysWhenEveryValueDiffers)
{
    const Json out = withLegacyTunOverride(Json::parse(
        R"({"tun": {"mtu": 100, "congestion-controller": "bbr", "strict-route": true,
                    "route-address": ["1.0.0.0/8"], "route-exclude-address": ["2.0.0.0/8"]},
            "tun-override": {"gso": true}})"));
    EXPECT_EQ(out["tun-override-keys"],
        Json::parse(R"(["mtu", "congestion-controller", "strict-route", "route-address", "route-exclude-address"])"));
    // The old MTU goes through Tun's clamping on its way over, so 100 arrives as 1280, although
    // ProfileTun itself would keep 100.
    EXPECT_EQ(out["tun-override"]["mtu"], 1280);
    // Without a key list the existing override is replaced and not merged, so its gso value of
    // true is lost.
    EXPECT_EQ(out["tun-override"]["gso"], false);
}

TEST(LegacyTunOverrideTest, DamagedOldValuesMigrateWithDefaults)
{
    test::LogCapture log;
    const Json out = withLegacyTunOverride(Json::parse(R"({"tun": {"mtu": "big", "strict-route": "true"}})"));
    // Damaged values read as defaults, and defaults aren't listed as set. The string "true" counts
    // as damage and not as a boolean.
    EXPECT_EQ(out["tun-override-keys"], Json::array());
    EXPECT_EQ(ProfileTun::fromJson(out["tun-override"]), ProfileTun());
}

TEST(LegacyTunOverrideTest, PatchesWithKeysOrWithoutATunMapAreLeftAlone)
{
    // A key list marks a patch as already migrated, even when it is empty. Without one, tun must
    // be an object for anything to change.
    for (const char *text : {R"({"tun": {"mtu": 1500}, "tun-override-keys": []})", R"({"tun": null})",
             R"({"tun": [1]})", R"({"mixed-port": 7890})"}) {
        const Json patch = Json::parse(text);
        EXPECT_EQ(withLegacyTunOverride(patch), patch) << text;
    }
}

TEST(TunRecordTest, EqualityHashAndText)
{
    Tun a;
    Tun b;
    EXPECT_EQ(a.hash(), b.hash());
    b.routeAddress = {"10.0.0.0/8"};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString(),
        "Tun(enable: false, device: Tovrin VPN, stack: TunStack.mips, routeAddress: [], mtu: 9000, "
        "congestionController: cubic, routeExcludeAddress: [])");
    EXPECT_TRUE(ProfileTun().toString().startsWith("ProfileTun(mtu: 9000, congestionController: cubic"));
    ProfileTun p;
    p.excludeDstPort = {443};
    EXPECT_NE(p, ProfileTun());
    // Unequal records may share a hash in general; this pair checks that the last list takes part
    // in it.
    EXPECT_NE(p.hash(), ProfileTun().hash());
}

} // namespace
