#include "models/proxy_group.h"

#include "base/json_read.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::keysOf;

namespace {

ProxyGroup group(GroupType type)
{
    ProxyGroup g;
    g.id = 1;
    g.name = "G";
    g.type = type;
    return g;
}

} // namespace

TEST(ProxyGroupJson, ReadsWhatItWrites)
{
    const Json json = parseJson(QByteArrayLiteral(R"({
        "profileId": 5, "id": 12.0, "name": "Auto", "type": "url-test",
        "proxies": ["a", "b"], "use": ["p1"], "use-position": {"p1": 1.9},
        "interval": 300.7, "lazy": true, "disable-udp": false, "url": "http://t/204", "timeout": 5000,
        "max-failed-times": 3, "filter": "HK", "exclude-filter": "x", "exclude-type": "vmess",
        "expected-status": "204", "tolerance": 50, "strategy": "sticky-sessions", "hash-key": "src",
        "default-selected": "a", "empty-fallback": "DIRECT", "include-all-proxies": false,
        "include-all-providers": true, "hidden": false, "icon": "i.png", "order": "a0", "memberLayout": ["a"]
    })"));
    const ProxyGroup g = ProxyGroup::fromJson(json);
    EXPECT_EQ(g.profileId, 5);
    EXPECT_EQ(g.id, 12);
    EXPECT_EQ(g.type, GroupType::URLTest);
    EXPECT_EQ(g.usePosition, (UsePositions{{"p1", 1}}));
    EXPECT_EQ(g.interval, 300);
    EXPECT_EQ(g.strategy, LoadBalanceStrategy::stickySessions);
    EXPECT_EQ(g.includeAllProxies, false);
    EXPECT_EQ(g.includeAllProviders, true);
    EXPECT_EQ(g.memberLayout, QStringList{"a"});

    const Json written = g.toJson();
    EXPECT_EQ(written.size(), 28U);
    EXPECT_EQ(written["type"], "url-test");
    EXPECT_EQ(written["strategy"], "sticky-sessions");
    EXPECT_EQ(ProxyGroup::fromJson(parseJson(QString::fromStdString(written.dump()))), g);
}

TEST(ProxyGroupJson, WritesNullsForWhatIsNotSet)
{
    const Json written = group(GroupType::Selector).toJson();
    EXPECT_EQ(keysOf<QStringList>(written),
        (QStringList{"profileId", "id", "name", "type", "proxies", "use", "use-position", "interval", "lazy",
            "disable-udp", "url", "timeout", "max-failed-times", "filter", "exclude-filter", "exclude-type",
            "expected-status", "tolerance", "strategy", "hash-key", "default-selected", "empty-fallback",
            "include-all-proxies", "include-all-providers", "hidden", "icon", "order", "memberLayout"}));
    EXPECT_TRUE(written["strategy"].is_null());
    EXPECT_TRUE(written["use-position"].is_null());
    EXPECT_EQ(written["type"], "select");
}

TEST(ProxyGroupJson, GivesAFreshIdWhenNoneIsStored)
{
    const Json json = {{"name", "G"}, {"type", "select"}};
    const ProxyGroup first = ProxyGroup::fromJson(json);
    const ProxyGroup second = ProxyGroup::fromJson(json);
    EXPECT_GT(first.id, 0);
    EXPECT_NE(first.id, second.id);
}

TEST(ProxyGroupJson, ReadsTheOlderIncludeAllSwitch)
{
    const struct {
        Json json;
        std::optional<bool> proxies;
        std::optional<bool> providers;
    } cases[] = {
        {{{"include-all", true}, {"include-all-proxies", false}}, true, true},
        {{{"include-all", false}, {"include-all-proxies", false}}, false, std::nullopt},
        {{{"include-all", nullptr}, {"include-all-providers", true}}, std::nullopt, true},
        {Json::object(), std::nullopt, std::nullopt},
    };
    for (auto c : cases) {
        c.json["name"] = "G";
        c.json["type"] = "relay";
        const ProxyGroup g = ProxyGroup::fromJson(c.json);
        EXPECT_EQ(g.includeAllProxies, c.proxies) << c.json.dump();
        EXPECT_EQ(g.includeAllProviders, c.providers) << c.json.dump();
    }
}

TEST(ProxyGroupJson, RejectsMalformedGroups)
{
    const char *cases[] = {
        R"({"type": "select"})",
        R"({"name": 3, "type": "select"})",
        R"({"name": "G"})",
        R"({"name": "G", "type": "Selector"})",
        R"({"name": "G", "type": "select", "proxies": ["a", 1]})",
        R"({"name": "G", "type": "select", "use-position": {"p": "1"}})",
        R"({"name": "G", "type": "select", "use-position": [1]})",
        R"({"name": "G", "type": "select", "lazy": "yes"})",
        R"({"name": "G", "type": "select", "strategy": "random"})",
        R"({"name": "G", "type": "select", "include-all": "yes"})",
        R"({"name": "G", "type": "select", "interval": "300"})",
        R"([])",
    };
    for (const char *text : cases) {
        EXPECT_ANY_THROW((void)ProxyGroup::fromJson(parseJson(QByteArray(text)))) << text;
    }
}

TEST(ProxyGroupDefinition, WritesOnlyTheKeysThatApply)
{
    ProxyGroup full = group(GroupType::URLTest);
    full.proxies = QStringList{"a", "b"};
    full.use = QStringList{"p1"};
    full.usePosition = UsePositions{{"p1", 1}};
    full.url = "http://t/204";
    full.interval = 0;
    full.timeout = 10;
    full.maxFailedTimes = 2;
    full.emptyFallback = "DIRECT";
    full.lazy = false;
    full.disableUDP = true;
    full.filter = "HK";
    full.excludeFilter = "US";
    full.excludeType = "ss";
    full.expectedStatus = "204";
    full.includeAllProxies = true;
    full.includeAllProviders = true;
    full.hidden = false;
    full.icon = "i";
    full.tolerance = 0;
    full.defaultSelected = "a";
    full.strategy = LoadBalanceStrategy::roundRobin;
    full.hashKey = "src";
    full.order = "a0";
    full.memberLayout = QStringList{"a"};
    full.profileId = 9;
    EXPECT_EQ(full.definition().dump(),
        R"({"name":"G","type":"url-test","proxies":["a","b"],"use":["p1"],"use-position":{"p1":1},)"
        R"("url":"http://t/204","interval":0,"timeout":10,"max-failed-times":2,"empty-fallback":"DIRECT",)"
        R"("lazy":false,"disable-udp":true,"filter":"HK","exclude-filter":"US","exclude-type":"ss",)"
        R"("expected-status":"204","include-all-proxies":true,"include-all-providers":true,"hidden":false,)"
        R"("icon":"i","tolerance":0})");

    ProxyGroup sparse = group(GroupType::Selector);
    sparse.proxies = QStringList{};
    sparse.use = QStringList{};
    sparse.url = "";
    sparse.lazy = false;
    sparse.includeAllProxies = false;
    sparse.filter = "";
    EXPECT_EQ(sparse.definition().dump(), R"({"name":"G","type":"select","lazy":false})");
}

TEST(ProxyGroupDefinition, WritesTypeOptionsOnlyForTheirType)
{
    const auto with = [](GroupType type, std::optional<LoadBalanceStrategy> strategy) {
        ProxyGroup g = group(type);
        g.tolerance = 50;
        g.strategy = strategy;
        g.hashKey = "src";
        g.defaultSelected = "a";
        return keysOf<QStringList>(g.definition()).mid(2);
    };
    EXPECT_EQ(with(GroupType::Selector, LoadBalanceStrategy::roundRobin), QStringList{"default-selected"});
    EXPECT_EQ(with(GroupType::URLTest, std::nullopt), QStringList{"tolerance"});
    EXPECT_EQ(with(GroupType::Fallback, std::nullopt), QStringList{});
    EXPECT_EQ(with(GroupType::Relay, LoadBalanceStrategy::consistentHashing), QStringList{});
    EXPECT_EQ(with(GroupType::LoadBalance, LoadBalanceStrategy::roundRobin), QStringList{"strategy"});
    EXPECT_EQ(
        with(GroupType::LoadBalance, LoadBalanceStrategy::consistentHashing), (QStringList{"strategy", "hash-key"}));
    EXPECT_EQ(with(GroupType::LoadBalance, std::nullopt), QStringList{"hash-key"});

    ProxyGroup roundRobin = group(GroupType::LoadBalance);
    roundRobin.strategy = LoadBalanceStrategy::roundRobin;
    EXPECT_EQ(roundRobin.definition()["strategy"], "round-robin");
}

TEST(ProxyGroupUsePosition, KeepsPositionsWithinTheMembers)
{
    const struct {
        std::optional<QStringList> proxies;
        std::optional<QStringList> use;
        std::optional<UsePositions> positions;
        std::optional<UsePositions> expected;
    } cases[] = {
        {QStringList{"a", "b"}, QStringList{"p1", "p2", "p3"}, UsePositions{{"p1", 2}, {"p2", 1}, {"p3", -4}},
            UsePositions{{"p2", 1}, {"p3", 0}}},
        {std::nullopt, QStringList{"p1", "p2", "p3"}, UsePositions{{"p1", 2}, {"p2", 0}, {"p3", -4}},
            UsePositions{{"p3", 0}}},
        // The order of `use` decides, not the order of the positions.
        {QStringList{"a", "b", "c"}, QStringList{"p2", "p1"}, UsePositions{{"p1", 0}, {"p2", 2}},
            UsePositions{{"p2", 2}, {"p1", 0}}},
        {QStringList{"a"}, QStringList{"p1"}, UsePositions{{"other", 0}}, std::nullopt},
        {QStringList{"a"}, std::nullopt, UsePositions{{"p1", 0}}, std::nullopt},
        {QStringList{"a"}, QStringList{"p1"}, std::nullopt, std::nullopt},
        {QStringList{"a"}, QStringList{"p1", "p1"}, UsePositions{{"p1", 0}}, UsePositions{{"p1", 0}}},
    };
    for (const auto &c : cases) {
        ProxyGroup g = group(GroupType::Selector);
        g.proxies = c.proxies;
        g.use = c.use;
        g.usePosition = c.positions;
        EXPECT_EQ(g.effectiveUsePosition(), c.expected);
    }

    ProxyGroup g = group(GroupType::Selector);
    g.proxies = QStringList{"a", "b"};
    g.use = QStringList{"p1", "p2", "p3"};
    g.usePosition = UsePositions{{"p1", 2}, {"p2", 1}, {"p3", -4}};
    EXPECT_EQ(g.definition()["use-position"].dump(), R"({"p2":1,"p3":0})");
}

TEST(ProxyGroupEquality, ComparesCollectionsInOrder)
{
    ProxyGroup a = group(GroupType::Selector);
    a.proxies = QStringList{"x", "y"};
    a.usePosition = UsePositions{{"p", 1}, {"q", 2}};
    ProxyGroup b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.proxies = QStringList{"y", "x"};
    EXPECT_NE(a, b);
    b = a;
    b.usePosition = UsePositions{{"q", 2}, {"p", 1}};
    EXPECT_NE(a, b);
    b = a;
    b.memberLayout = QStringList{};
    EXPECT_NE(a, b);
}

TEST(ProxyGroupText, ListsEveryFieldInOrder)
{
    ProxyGroup g = group(GroupType::LoadBalance);
    g.usePosition = UsePositions{{"p", 1}};
    g.strategy = LoadBalanceStrategy::roundRobin;
    g.proxies = QStringList{"a", "b"};
    const QString text = g.toString();
    EXPECT_TRUE(text.startsWith("ProxyGroup(profileId: null, id: 1, name: G, type: GroupType.LoadBalance, "
                                "proxies: [a, b], use: null, usePosition: {p: 1}, interval: null"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("strategy: LoadBalanceStrategy.roundRobin, hashKey: null")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("order: null, memberLayout: null)")) << text.toStdString();
}
