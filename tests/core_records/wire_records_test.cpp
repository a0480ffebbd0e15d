#include "core/records/change_proxy.h"
#include "core/records/core_event.h"
#include "core/records/delay.h"
#include "core/records/init_params.h"
#include "core/records/outbound_ip.h"
#include "core/records/profile_base.h"
#include "core/records/route_snapshot.h"
#include "core/records/setup_params.h"

#include "core/records/external_provider.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using namespace tovrin;
using tovrin::test::keysOf;

namespace {

TEST(SentRecordsTest, WritersUseTheCoresKeysInOrder)
{
    EXPECT_EQ((InitParams{"/home/x", 1}).toJson(), Json::parse(R"({"home-dir": "/home/x", "version": 1})"));
    EXPECT_EQ(keysOf(InitParams{}.toJson()), (std::vector<std::string>{"home-dir", "version"}));
    EXPECT_EQ((ChangeProxyParams{"G", "a"}).toJson(), Json::parse(R"({"group-name": "G", "proxy-name": "a"})"));
    const Json outbound = OutboundIpParams{"", {"https://a", "https://b"}, 3000}.toJson();
    EXPECT_EQ(keysOf(outbound), (std::vector<std::string>{"proxy-name", "urls", "timeout"}));
    EXPECT_EQ(outbound, Json::parse(R"({"proxy-name": "", "urls": ["https://a", "https://b"], "timeout": 3000})"));
}

TEST(SentRecordsTest, SetupParamsWritesBaseOnlyWhenPresent)
{
    SetupParams params{{{"G", "a"}, {"H", "b"}}, "https://t", true, std::nullopt};
    const Json without = params.toJson();
    EXPECT_EQ(keysOf(without), (std::vector<std::string>{"selected-map", "test-url", "skip-cert-verify"}));
    EXPECT_EQ(without["selected-map"], Json::parse(R"({"G": "a", "H": "b"})"));

    params.base = SetupBase{"/p/1.yaml", "mode: rule\n"};
    const Json with = params.toJson();
    EXPECT_EQ(keysOf(with), (std::vector<std::string>{"selected-map", "test-url", "skip-cert-verify", "base"}));
    EXPECT_EQ(with["base"], Json::parse(R"({"path": "/p/1.yaml", "overlay": "mode: rule\n"})"));
}

TEST(SentRecordsTest, SetupParamsMapsCompareRegardlessOfOrder)
{
    const SetupParams a{{{"G", "a"}, {"H", "b"}}, "u", false, std::nullopt};
    const SetupParams b{{{"H", "b"}, {"G", "a"}}, "u", false, std::nullopt};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, (SetupParams{{{"G", "b"}, {"H", "a"}}, "u", false, std::nullopt}));
    EXPECT_NE(a, (SetupParams{a.selectedMap, "u", false, SetupBase{}}));
}

TEST(ReadRecordsTest, DefaultsForMissingKeys)
{
    const ChangeProxyResult change = ChangeProxyResult::fromJson(Json::object());
    EXPECT_EQ(change, ChangeProxyResult{});
    EXPECT_EQ(change.message, "");
    EXPECT_FALSE(change.changed);

    const OutboundIpResult ip = OutboundIpResult::fromJson(Json::parse(R"({"error": "x"})"));
    EXPECT_EQ(ip.url, "");
    EXPECT_EQ(ip.body, "");
    EXPECT_EQ(ip.delay, 0);
    EXPECT_TRUE(ip.chains.isEmpty());
    EXPECT_EQ(ip.error, QString("x"));
    EXPECT_EQ(ip.coreEpoch, 0);
    EXPECT_EQ(ip.picksVersion, 0);

    const Delay delay = Delay::fromJson(Json::parse(R"({"name": "a", "url": "u"})"));
    EXPECT_FALSE(delay.value.has_value());
    EXPECT_NE(delay, (Delay{"a", "u", 0}));

    const RouteSnapshot route = RouteSnapshot::fromJson(Json::object());
    EXPECT_EQ(route.coreEpoch, 0);
    EXPECT_EQ(route.picksVersion, 0);
    EXPECT_TRUE(route.picks.isEmpty());

    const ProfileBase base = ProfileBase::fromJson(Json::parse(R"({"config": {}, "digest": "d"})"));
    EXPECT_EQ(base.matchRules, QStringList());
    EXPECT_EQ(base.proxies, 0);
    EXPECT_EQ(base.proxyGroups, 0);
    EXPECT_EQ(base.rules, 0);
}

TEST(ReadRecordsTest, NumbersAreTruncatedTowardZero)
{
    EXPECT_EQ(Delay::fromJson(Json::parse(R"({"name": "a", "url": "u", "value": -1.9})")).value, -1);
    const OutboundIpResult ip = OutboundIpResult::fromJson(Json::parse(R"({"delay": 12.7, "core-epoch": 3.0})"));
    EXPECT_EQ(ip.delay, 12);
    EXPECT_EQ(ip.coreEpoch, 3);
    EXPECT_EQ(ProfileBase::fromJson(Json::parse(R"({"config": {}, "digest": "d", "rules": 4.5})")).rules, 4);
}

struct BadInput {
    const char *name;
    std::function<void()> read;
};

TEST(ReadRecordsTest, RequiredOrMistypedKeysFail)
{
    const auto j = [](const char *text) { return Json::parse(text); };
    const std::vector<BadInput> cases{
        {"profile base without config", [&] { (void)ProfileBase::fromJson(j(R"({"digest": "d"})")); }},
        {"profile base without digest", [&] { (void)ProfileBase::fromJson(j(R"({"config": {}})")); }},
        {"profile base config a list", [&] { (void)ProfileBase::fromJson(j(R"({"config": [], "digest": "d"})")); }},
        {"profile base match rule a number",
            [&] { (void)ProfileBase::fromJson(j(R"({"config": {}, "digest": "d", "match-rules": [1]})")); }},
        {"delay without name", [&] { (void)Delay::fromJson(j(R"({"url": "u"})")); }},
        {"delay without url", [&] { (void)Delay::fromJson(j(R"({"name": "a"})")); }},
        {"delay value text", [&] { (void)Delay::fromJson(j(R"({"name": "a", "url": "u", "value": "5"})")); }},
        {"change result changed text", [&] { (void)ChangeProxyResult::fromJson(j(R"({"changed": "yes"})")); }},
        {"route pick a number", [&] { (void)RouteSnapshot::fromJson(j(R"({"picks": {"G": 1}})")); }},
        {"route picks a list", [&] { (void)RouteSnapshot::fromJson(j(R"({"picks": ["G"]})")); }},
        {"outbound chains with a number", [&] { (void)OutboundIpResult::fromJson(j(R"({"chains": ["a", 2]})")); }},
        {"outbound not a map", [&] { (void)OutboundIpResult::fromJson(j(R"([])")); }},
        {"event type unknown", [&] { (void)CoreEvent::fromJson(j(R"({"type": "traffic", "data": 1})")); }},
        {"event type letter case", [&] { (void)CoreEvent::fromJson(j(R"({"type": "Log", "data": {}})")); }},
        {"event type missing", [&] { (void)CoreEvent::fromJson(j(R"({"data": {}})")); }},
        {"event type a number", [&] { (void)CoreEvent::fromJson(j(R"({"type": 1})")); }},
    };
    for (const BadInput &input : cases) {
        EXPECT_ANY_THROW(input.read()) << input.name;
    }
}

TEST(ReadRecordsTest, WritersMirrorReaders)
{
    const ProfileBase base{Json::parse(R"({"mode": "rule", "proxies": []})"), "abc", {"MATCH,DIRECT"}, 2, 1, 3};
    EXPECT_EQ(ProfileBase::fromJson(base.toJson()), base);
    EXPECT_EQ(keysOf(base.toJson()),
        (std::vector<std::string>{"config", "digest", "match-rules", "proxies", "proxy-groups", "rules"}));

    const OutboundIpResult ip{"u", "b", 5, {"a", "G"}, QString("e"), 2, 7};
    EXPECT_EQ(OutboundIpResult::fromJson(ip.toJson()), ip);
    const ChangeProxyResult change{"ok", true};
    EXPECT_EQ(ChangeProxyResult::fromJson(change.toJson()), change);
    for (const Delay &delay : {Delay{"a", "u", -1}, Delay{"a", "u", std::nullopt}}) {
        EXPECT_EQ(Delay::fromJson(delay.toJson()), delay);
    }
    const RouteSnapshot route{4, 9, {{"G", "a"}}};
    EXPECT_EQ(RouteSnapshot::fromJson(route.toJson()), route);
    const CoreEvent event{CoreEventType::geoUpdate, Json{{"type", "GEOIP"}}};
    EXPECT_EQ(CoreEvent::fromJson(event.toJson()), event);
    EXPECT_EQ(event.toJson(), Json::parse(R"({"type": "geoUpdate", "data": {"type": "GEOIP"}})"));
}

TEST(ReadRecordsTest, MapsCompareRegardlessOfOrder)
{
    const RouteSnapshot a{1, 2, {{"G", "a"}, {"H", "b"}}};
    const RouteSnapshot b{1, 2, {{"H", "b"}, {"G", "a"}}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, (RouteSnapshot{1, 2, {{"G", "b"}, {"H", "a"}}}));

    const ProfileBase x{Json::parse(R"({"a": 1, "b": {"c": 2, "d": 3}})"), "d"};
    const ProfileBase y{Json::parse(R"({"b": {"d": 3, "c": 2}, "a": 1})"), "d"};
    EXPECT_EQ(x, y);
    EXPECT_EQ(x.hash(), y.hash());
}

TEST(ReadRecordsTest, EveryEventTypeWordReads)
{
    const std::vector<std::pair<const char *, CoreEventType>> words{{"log", CoreEventType::log},
        {"delay", CoreEventType::delay}, {"request", CoreEventType::request},
        {"requestTraffic", CoreEventType::requestTraffic}, {"dns", CoreEventType::dns},
        {"loaded", CoreEventType::loaded}, {"crash", CoreEventType::crash}, {"geoUpdate", CoreEventType::geoUpdate},
        {"routeChanged", CoreEventType::routeChanged}, {"dialerLoop", CoreEventType::dialerLoop}};
    for (const auto &[word, type] : words) {
        const CoreEvent event = CoreEvent::fromJson(Json{{"type", word}});
        EXPECT_EQ(event.type, type) << word;
        EXPECT_TRUE(event.data.is_null()) << word;
    }
}

TEST(ReadRecordsTest, ExternalProviderUsageWithoutKeysReadsAsZero)
{
    const Json base = Json::parse(R"({"name": "p", "type": "Proxy", "count": 1, "vehicle-type": "HTTP",
                                      "update-at": "2024-05-01T10:00:00Z"})");
    EXPECT_FALSE(ExternalProvider::fromJson(base).subscriptionInfo.has_value());
    Json empty = base;
    empty["subscription-info"] = Json::object();
    EXPECT_EQ(ExternalProvider::fromJson(empty).subscriptionInfo,
        Json::parse(R"({"upload": 0, "download": 0, "total": 0, "expire": 0})"));
    Json full = base;
    full["subscription-info"] = Json{{"Upload", 1}, {"Download", 2}, {"Total", 3}, {"Expire", 4}};
    EXPECT_EQ(ExternalProvider::fromJson(full).subscriptionInfo,
        Json::parse(R"({"upload": 1, "download": 2, "total": 3, "expire": 4})"));
}

TEST(ReadRecordsTest, TextFormsNameEveryField)
{
    EXPECT_EQ(Delay({"a", "u", std::nullopt}).toString(), "Delay(name: a, url: u, value: null)");
    EXPECT_EQ(
        (RouteSnapshot{1, 2, {{"G", "a"}}}).toString(), "RouteSnapshot(coreEpoch: 1, picksVersion: 2, picks: {G: a})");
    EXPECT_EQ((SetupParams{{}, "u", false, SetupBase{"p", "o"}}).toString(),
        "SetupParams(selectedMap: {}, testUrl: u, skipCertVerify: false, base: SetupBase(path: p, overlay: o))");
}

} // namespace
