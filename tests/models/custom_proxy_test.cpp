/*
 * Checks the records for user-defined proxies, their dialer links and issues, and the proxy
 * entries reported by the core. The tests fix the exact JSON and text forms, then establish which
 * differences count for equality: order is ignored inside a custom proxy's options and definition,
 * while a changed value, an extra key or swapped issue names matter. Reported entries are also
 * read from faulty JSON, which must throw.
 */
#include "models/custom_proxy.h"
#include "models/proxy.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace tovrin;

TEST(CustomProxy, WritesItsFourKeys)
{
    CustomProxy proxy;
    proxy.id = 4;
    proxy.definition = {{"name", "mine"}, {"type", "ss"}, {"port", 443}};
    proxy.emptyOptions = {ProxyField::password, ProxyField::udpOverTcp};
    // The unset order is written as null, and the definition keeps its keys in the order they were
    // given.
    EXPECT_EQ(proxy.toJson().dump(),
        R"({"id":4,"definition":{"name":"mine","type":"ss","port":443},"order":null,)"
        R"("emptyOptions":["password","udpOverTcp"]})");

    proxy.emptyOptions.clear();
    proxy.order = "a0";
    // An empty set is still written as an array, not as null and not left out.
    EXPECT_EQ(proxy.toJson()["emptyOptions"], Json::array());
    EXPECT_EQ(proxy.toJson()["order"], "a0");
}

TEST(CustomProxy, ComparesOptionsAsASetAndTheDefinitionAsAMap)
{
    CustomProxy a;
    a.id = 1;
    a.definition = {{"name", "mine"}, {"type", "ss"}, {"plugin-opts", {{"mode", "tls"}, {"host", "h"}}}};
    a.emptyOptions = {ProxyField::password, ProxyField::uuid};

    CustomProxy reordered = a;
    reordered.emptyOptions = {ProxyField::uuid, ProxyField::password};
    // Both the outer map and the nested plugin-opts are reordered. Json keeps insertion order, so
    // the comparison and the hash have to ignore order at each of these levels.
    reordered.definition = {{"type", "ss"}, {"plugin-opts", {{"host", "h"}, {"mode", "tls"}}}, {"name", "mine"}};
    EXPECT_EQ(a, reordered);
    EXPECT_EQ(a.hash(), reordered.hash());

    // Changes a copy, so a stays the same for each check that follows.
    const auto differs = [&a](auto change) {
        CustomProxy other = a;
        change(other);
        return other != a;
    };
    EXPECT_TRUE(differs([](CustomProxy &p) { p.id = 2; }));
    EXPECT_TRUE(differs([](CustomProxy &p) { p.order = "a0"; }));
    EXPECT_TRUE(differs([](CustomProxy &p) { p.emptyOptions = {ProxyField::password}; }));
    // Has as many options as a but one different member, so comparing sizes would not be enough.
    EXPECT_TRUE(differs([](CustomProxy &p) { p.emptyOptions = {ProxyField::password, ProxyField::psk}; }));
    EXPECT_TRUE(differs([](CustomProxy &p) { p.definition["plugin-opts"]["mode"] = "ws"; }));
    // A key that holds null is not the same as no key.
    EXPECT_TRUE(differs([](CustomProxy &p) { p.definition["extra"] = nullptr; }));
    EXPECT_TRUE(differs([](CustomProxy &p) { p.definition["alpn"] = Json::array({"h2"}); }));
}

TEST(CustomIssue, HasAStableTextForm)
{
    const CustomIssue issue = CustomIssue::dialerLoop("A", "B");
    EXPECT_EQ(issue.toString(), "CustomIssue.dialerLoop(proxy: A, target: B)");
    EXPECT_EQ(issue, CustomIssue(DialerLoopIssue{"A", "B"}));
    EXPECT_EQ(issue.hash(), CustomIssue::dialerLoop("A", "B").hash());
    EXPECT_NE(issue, CustomIssue::dialerLoop("B", "A"));
    // Names that look like Qt placeholders must come out unchanged. Filling the text with chained
    // arg() calls would replace the %1 or %2 inside a name already inserted.
    EXPECT_EQ(CustomIssue::dialerLoop("%2", "%1").toString(), "CustomIssue.dialerLoop(proxy: %2, target: %1)");

    // Needs both std::hash and equality for the issue: the two equal entries collapse into one.
    const std::unordered_set<CustomIssue> issues{issue, CustomIssue::dialerLoop("A", "B")};
    EXPECT_EQ(issues.size(), 1U);
}

TEST(ProxyDialer, ComparesAllThreeFields)
{
    const ProxyDialer dialer{.profileId = 1, .proxyId = 2, .target = "G"};
    EXPECT_EQ(dialer, (ProxyDialer{1, 2, "G"}));
    EXPECT_EQ(dialer.hash(), (ProxyDialer{1, 2, "G"}).hash());
    EXPECT_NE(dialer, (ProxyDialer{1, 3, "G"}));
    EXPECT_NE(dialer, (ProxyDialer{2, 2, "G"}));
    EXPECT_NE(dialer, (ProxyDialer{1, 2, "H"}));
}

TEST(ReportedProxy, ReadsAndWritesTheCoreEntry)
{
    const Proxy proxy = Proxy::fromJson({{"name", "A"}, {"type", "Selector"}});
    // The key now may be absent; it reads as unset and is written as null.
    EXPECT_EQ(proxy, (Proxy{"A", "Selector", std::nullopt}));
    EXPECT_EQ(proxy.toJson().dump(), R"({"name":"A","type":"Selector","now":null})");

    const Proxy nested = Proxy::fromJson({{"name", "G"}, {"type", "URLTest"}, {"now", "HK"}});
    EXPECT_EQ(nested.now, "HK");
    EXPECT_EQ(Proxy::fromJson(nested.toJson()), nested);
}

TEST(ReportedProxy, RejectsEntriesOfTheWrongKind)
{
    // A missing name or type, a value of the wrong kind, and an array in place of a map all throw.
    // The optional now may be left out, but when present it must not be a number.
    const Json cases[] = {
        {{"type", "Shadowsocks"}},
        {{"name", "A"}},
        {{"name", 1}, {"type", "Shadowsocks"}},
        {{"name", "A"}, {"type", "Shadowsocks"}, {"now", 3}},
        Json::array(),
    };
    for (const Json &json : cases) {
        EXPECT_ANY_THROW((void)Proxy::fromJson(json)) << json.dump();
    }
}

TEST(CustomProxy, TextFormsListTheFieldsInOrder)
{
    CustomProxy proxy;
    proxy.id = 4;
    proxy.definition = {{"name", "mine"}};
    proxy.emptyOptions = {ProxyField::password};
    // The definition appears as compact JSON, the options in braces with their enum name.
    EXPECT_EQ(proxy.toString(),
        R"(CustomProxy(id: 4, definition: {"name":"mine"}, order: null, emptyOptions: {ProxyField.password}))");
    EXPECT_EQ((ProxyDialer{1, 2, "G"}).toString(), "ProxyDialer(profileId: 1, proxyId: 2, target: G)");
}
