/*
 * Checks how appProxiesPayload() turns custom proxies, dialer links and groups into a list of
 * definitions, with each link that leads back to its own proxy dropped and logged. Alongside it,
 * DialLoops::of() names the looping proxies and componentsOf() numbers the strongly connected
 * components of a graph. Tables written by hand fix exact results, simpler reference versions in
 * this file are compared on random graphs from fixed seeds, and very deep inputs show that the
 * walks do not depend on a deep call stack.
 */
#include "providers/app_proxies.h"

#include "custom_proxy_fixture.h"
#include "support/log_capture.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using namespace tovrin;
using namespace tovrin::test;

namespace {

ProxyGroup proxyGroup(const QString &name, const QStringList &proxies, bool includeAll = false,
    std::optional<QString> filter = std::nullopt)
{
    ProxyGroup group;
    group.name = name;
    group.proxies = proxies;
    // Leaves the field unset instead of false, so a group without the option is tested as well.
    if (includeAll) {
        group.includeAllProxies = true;
    }
    group.filter = std::move(filter);
    return group;
}

/// A custom profile: proxies named in order (ids 1, 2, ...), dialer links
/// by name, groups.
struct CustomSetup {
    QStringList proxies;
    QList<std::pair<QString, QString>> links;
    QList<ProxyGroup> groups;
    /// Stored "dialer-proxy" values of the definitions, by proxy name.
    QList<std::pair<QString, QString>> stale;
};

struct PayloadResult {
    /// Name to its "dialer-proxy", or none, in payload order.
    QList<std::pair<QString, std::optional<QString>>> payload;
    QStringList logged;
};

// Turns the names of a setup into what appProxiesPayload() takes: the proxy at position i gets id
// i + 1, and links are keyed by that id and gathered in proxy order. A link whose name matches no
// proxy is silently left out, so a mistyped name in a row would not show here.
PayloadResult payloadOf(const CustomSetup &profile)
{
    QList<CustomProxy> proxies;
    ProxyDialerLinks links;
    for (qsizetype i = 0; i < profile.proxies.size(); ++i) {
        CustomProxy proxy = loopbackCustomProxy(i + 1, profile.proxies[i], 1080, "socks5");
        for (const auto &[name, old] : profile.stale) {
            if (name == profile.proxies[i]) {
                // Goes into the stored definition and not into the links, so the payload has to
                // remove it when no link replaces it.
                proxy.definition["dialer-proxy"] = old;
            }
        }
        proxies.append(proxy);
        for (const auto &[name, target] : profile.links) {
            if (name == profile.proxies[i]) {
                links.append({proxy.id, target});
            }
        }
    }
    LogCapture log;
    const Json payload = appProxiesPayload(proxies, links, profile.groups);
    PayloadResult result;
    for (const Json &definition : payload) {
        std::optional<QString> dialer;
        if (definition.contains("dialer-proxy")) {
            dialer = definition["dialer-proxy"].get<QString>();
        }
        result.payload.append({definition["name"].get<QString>(), dialer});
    }
    for (const QString &line : log.lines()) {
        if (line.contains(QStringLiteral("Dropped the dialer"))) {
            result.logged.append(line.trimmed());
        }
    }
    return result;
}

QString dropped(const QString &name, const QString &target)
{
    return QStringLiteral("[APP] Dropped the dialer of %1: %2 leads back to it").arg(name, target);
}

/// Proxies P0..P(n-1).
QStringList namesNumbered(const QString &prefix, int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i) {
        names.append(prefix + QString::number(i));
    }
    return names;
}

struct LoopCase {
    const char *name;
    CustomSetup profile;
    PayloadResult expected;
};

// Each row gives proxies, links, groups and stale values, then the expected payload and log lines.
// Group G is mostly there to list the proxies, as an unlisted one is left out.
std::vector<LoopCase> loopCases()
{
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString c = QStringLiteral("C");
    const QString g = QStringLiteral("G");
    const QString all = QStringLiteral("All");
    // A group that takes in every proxy leads to each of them, but with a filter just its listed
    // entries count: A may dial All filtered by HK, unless All lists A by name. In the row where a
    // group is also called A, the group stands for that name in the graph. From target B the way
    // goes on to A, so A's link is dropped; from target A it ends in the empty group, so B's link
    // stays.
    std::vector<LoopCase> cases{
        {"self dial", {{a}, {{a, a}}, {proxyGroup(g, {a})}, {}}, {{{a, std::nullopt}}, {dropped(a, a)}}},
        {"dials a group that lists it", {{a, b}, {{a, g}}, {proxyGroup(g, {a, b})}, {}},
            {{{a, std::nullopt}, {b, std::nullopt}}, {dropped(a, g)}}},
        {"two proxies dial each other", {{a, b}, {{a, b}, {b, a}}, {proxyGroup(g, {a, b})}, {}},
            {{{a, std::nullopt}, {b, std::nullopt}}, {dropped(a, b), dropped(b, a)}}},
        {"a chain without a loop", {{a, b, c}, {{a, b}, {b, c}}, {proxyGroup(g, {a, b, c})}, {}},
            {{{a, b}, {b, c}, {c, std::nullopt}}, {}}},
        {"dials a group taking in every proxy",
            {{a, b}, {{a, all}}, {proxyGroup(g, {a, b}), proxyGroup(all, {}, true)}, {}},
            {{{a, std::nullopt}, {b, std::nullopt}}, {dropped(a, all)}}},
        {"dials a filtered group taking in every proxy",
            {{a, b}, {{a, all}}, {proxyGroup(g, {a, b}), proxyGroup(all, {}, true, QStringLiteral("HK"))}, {}},
            {{{a, all}, {b, std::nullopt}}, {}}},
        {"dials a filtered group that lists it",
            {{a, b}, {{a, all}}, {proxyGroup(g, {b}), proxyGroup(all, {a}, true, QStringLiteral("HK"))}, {}},
            {{{a, std::nullopt}, {b, std::nullopt}}, {dropped(a, all)}}},
        {"a target that is neither a dialing proxy nor a group",
            {{a, b}, {{a, b}, {b, QStringLiteral("DIRECT")}}, {proxyGroup(g, {a, b})}, {}},
            {{{a, b}, {b, QStringLiteral("DIRECT")}}, {}}},
        {"an unlisted proxy is left out, link and all", {{a, b}, {{b, a}}, {proxyGroup(g, {a})}, {}},
            {{{a, std::nullopt}}, {}}},
        {"a group named like a dialing proxy takes the place of its link",
            {{a, b}, {{a, b}, {b, a}}, {proxyGroup(g, {a, b}), proxyGroup(a, {})}, {}},
            {{{a, std::nullopt}, {b, a}}, {dropped(a, b)}}},
        {"a stale dialer-proxy goes", {{a, b}, {{b, a}}, {proxyGroup(g, {a, b})}, {{a, QStringLiteral("old")}}},
            {{{a, std::nullopt}, {b, a}}, {}}},
    };

    // 40 links in one ring: every bit of two words is a loop.
    {
        LoopCase ring{"a ring of 40 links", {}, {}};
        const QStringList names = namesNumbered(QStringLiteral("P"), 40);
        ring.profile.proxies = names;
        ring.profile.groups = {proxyGroup(g, names)};
        for (int i = 0; i < 40; ++i) {
            // The remainder closes the ring: P39 dials (39 + 1) % 40 = P0, so each link comes back
            // to its own proxy after 40 steps.
            ring.profile.links.append({names[i], names[(i + 1) % 40]});
            ring.expected.payload.append({names[i], std::nullopt});
            ring.expected.logged.append(dropped(names[i], names[(i + 1) % 40]));
        }
        cases.push_back(ring);
    }
    // 34 links that stay, then a pair in the second word that loops.
    {
        LoopCase mixed{"a loop past the first 32 links", {}, {}};
        QStringList names = namesNumbered(QStringLiteral("P"), 36);
        names.append(QStringLiteral("Z"));
        mixed.profile.proxies = names;
        mixed.profile.groups = {proxyGroup(g, names)};
        // P0 to P33 dial Z, which dials nothing, so those links stay. Counted in link order from
        // 0, the looping pair has numbers 34 and 35, which are bits 34 - 32 = 2 and 35 - 32 = 3 of
        // the second word.
        for (int i = 0; i < 34; ++i) {
            mixed.profile.links.append({names[i], QStringLiteral("Z")});
            mixed.expected.payload.append({names[i], QStringLiteral("Z")});
        }
        mixed.profile.links.append({names[34], names[35]});
        mixed.profile.links.append({names[35], names[34]});
        mixed.expected.payload.append({names[34], std::nullopt});
        mixed.expected.payload.append({names[35], std::nullopt});
        mixed.expected.payload.append({QStringLiteral("Z"), std::nullopt});
        mixed.expected.logged = {dropped(names[34], names[35]), dropped(names[35], names[34])};
        cases.push_back(mixed);
    }
    return cases;
}

TEST(AppProxiesPayload, DropsEveryDialerThatLeadsBackAndLogsEachOnce)
{
    for (const LoopCase &item : loopCases()) {
        const PayloadResult got = payloadOf(item.profile);
        EXPECT_EQ(got.payload, item.expected.payload) << item.name;
        EXPECT_EQ(got.logged, item.expected.logged) << item.name;
    }
}

TEST(AppProxiesPayload, KeepsEachDefinitionAsStoredAndTheProxyOrder)
{
    // Ids 7 and 3 run against the order of the call, and so does the group's list, so the payload
    // can have the expected order only by following the proxies as passed.
    CustomProxy first = loopbackCustomProxy(7, QStringLiteral("second-name"), 1080, "socks5");
    first.definition["udp"] = true;
    CustomProxy second = loopbackCustomProxy(3, QStringLiteral("first-name"), 1080, "socks5");
    const Json payload = appProxiesPayload({first, second}, {{3, QStringLiteral("second-name")}},
        {proxyGroup(QStringLiteral("G"), {QStringLiteral("first-name"), QStringLiteral("second-name")})});
    ASSERT_EQ(payload.size(), 2U);
    EXPECT_EQ(payload[0], first.definition);
    Json expected = second.definition;
    expected["dialer-proxy"] = "second-name";
    EXPECT_EQ(payload[1], expected);
    EXPECT_TRUE(appProxiesPayload({first}, {}, {}).empty());
}

TEST(AppProxiesPayload, DialLoopsTakeOnlyListedProxies)
{
    // B is listed nowhere, so its link is no link, and A's target B is no node that leads back.
    const QSet<QString> loops = DialLoops::of({proxyGroup(QStringLiteral("G"), {QStringLiteral("A")})},
        {{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("A")}});
    EXPECT_TRUE(loops.isEmpty());
    EXPECT_TRUE(DialLoops::of({}, {}).isEmpty());
}

TEST(AppProxiesPayload, FiftyThousandNestedGroupsDoNotExhaustTheStack)
{
    constexpr int depth = 50000;
    QList<ProxyGroup> groups;
    groups.reserve(depth);
    for (int i = 0; i < depth; ++i) {
        // G0 lists G1 and so on to G49999, which lists A, and A dials G0. The loop passes through
        // 50000 groups, and a recursive walk would need a stack frame for each.
        const QString next = i + 1 < depth ? QStringLiteral("G%1").arg(i + 1) : QStringLiteral("A");
        groups.append(proxyGroup(QStringLiteral("G%1").arg(i), {next}));
    }
    // The log capture ends with this function object, before the results are compared. Here each
    // log line is kept, which is why the message is looked for with contains below.
    const PayloadResult got = [&] {
        LogCapture log;
        const Json payload = appProxiesPayload(
            {loopbackCustomProxy(1, QStringLiteral("A"), 1080, "socks5")}, {{1, QStringLiteral("G0")}}, groups);
        PayloadResult result;
        for (const Json &definition : payload) {
            result.payload.append({definition["name"].get<QString>(),
                definition.contains("dialer-proxy") ? std::optional(definition["dialer-proxy"].get<QString>())
                                                    : std::nullopt});
        }
        result.logged = log.lines();
        return result;
    }();
    EXPECT_EQ(got.payload, (QList<std::pair<QString, std::optional<QString>>>{{QStringLiteral("A"), std::nullopt}}));
    EXPECT_TRUE(got.logged.join('\n').contains(dropped(QStringLiteral("A"), QStringLiteral("G0"))));
}

/// The looping proxies by their definition: the graph of dialer links and
/// group entries (a group replacing a same-named link), then a search from
/// each link's target for its proxy.
QSet<QString> referenceLoops(const QList<ProxyGroup> &groups, const DialerMap &dialers)
{
    // Names that a group lists. A dialer of a proxy outside this set is no link, as that proxy
    // does not reach the payload.
    QSet<QString> referenced;
    for (const ProxyGroup &group : groups) {
        for (const QString &name : group.proxies.value_or(QStringList())) {
            referenced.insert(name);
        }
    }
    DialerMap links;
    for (const auto &[proxy, target] : dialers) {
        if (referenced.contains(proxy)) {
            links.append({proxy, target});
        }
    }
    // insert() replaces an earlier entry, so adding the groups after the links lets a group take
    // the place of a same-named proxy, and of two groups with one name the later wins.
    QHash<QString, QStringList> edges;
    for (const auto &[proxy, target] : links) {
        edges.insert(proxy, {target});
    }
    for (const ProxyGroup &group : groups) {
        QStringList successors = group.proxies.value_or(QStringList());
        if (group.includeAllProxies.value_or(false) && !group.filter) {
            for (const auto &[proxy, target] : links) {
                successors.append(proxy);
            }
        }
        edges.insert(group.name, successors);
    }
    QSet<QString> loops;
    for (const auto &[proxy, target] : links) {
        // The target counts as seen from the start, so a proxy that dials itself is found without
        // a step.
        QSet<QString> seen{target};
        QStringList pending{target};
        while (!pending.isEmpty() && !seen.contains(proxy)) {
            // A name without edges gives an empty list and ends the way there. Each name is
            // pending at most once, so the search also ends on loops that do not pass through the
            // proxy.
            for (const QString &next : edges.value(pending.takeLast())) {
                if (!seen.contains(next)) {
                    seen.insert(next);
                    pending.append(next);
                }
            }
        }
        if (seen.contains(proxy)) {
            loops.insert(proxy);
        }
    }
    return loops;
}

TEST(AppProxiesPayload, DialLoopsMatchASearchOnRandomGraphs)
{
    // Few names, so that proxies, targets and groups share them often.
    std::mt19937 random(20261215);
    // The fixed seed gives the same graphs on each run, so a failing round can be repeated.
    const QStringList names = namesNumbered(QStringLiteral("N"), 12);
    const auto anyName = [&] { return names[static_cast<qsizetype>(random() % names.size())]; };
    for (int round = 0; round < 300; ++round) {
        QList<ProxyGroup> groups;
        const int groupCount = static_cast<int>(random() % 5);
        for (int g = 0; g < groupCount; ++g) {
            QStringList members;
            for (int m = static_cast<int>(random() % 5); m > 0; --m) {
                members.append(anyName());
            }
            // About one group in four takes in every proxy, and about half of those have a filter,
            // so both kinds are met.
            const bool includeAll = random() % 4 == 0;
            groups.append(proxyGroup(anyName(), members, includeAll,
                includeAll && random() % 2 == 0 ? std::optional(QStringLiteral("HK")) : std::nullopt));
        }
        DialerMap dialers;
        for (const QString &proxy : names) {
            if (random() % 2 == 0) {
                dialers.append({proxy, anyName()});
            }
        }
        ASSERT_EQ(DialLoops::of(groups, dialers), referenceLoops(groups, dialers)) << "round " << round;
    }
}

/// Tarjan's method as a plain recursive visit: the numbering the iterative
/// one must reproduce.
std::vector<int> recursiveComponents(const std::vector<std::vector<int>> &adjacency)
{
    // visit holds the order of first arrival, low the earliest arrival known to be reachable, and
    // component stays -1 until the component is closed. A visited node whose component is -1 is
    // thus still on the stack.
    const int n = static_cast<int>(adjacency.size());
    std::vector<int> visit(n, -1);
    std::vector<int> low(n, 0);
    std::vector<int> component(n, -1);
    std::vector<int> stack;
    int counter = 0;
    int components = 0;
    std::function<void(int)> visitNode = [&](int v) {
        visit[v] = low[v] = counter++;
        stack.push_back(v);
        for (const int w : adjacency[v]) {
            if (visit[w] < 0) {
                visitNode(w);
                low[v] = std::min(low[v], low[w]);
            } else if (component[w] < 0) {
                // Edges into closed components are skipped: they cannot lead back to v, and
                // counting them could lower low[v] wrongly and hide the start of a component.
                low[v] = std::min(low[v], visit[w]);
            }
        }
        // No earlier open node is reachable, so v is the first of its component and the nodes
        // above it on the stack are the rest. Numbers are given on closing, so a component comes
        // after those it leads to.
        if (low[v] == visit[v]) {
            int w = -1;
            do {
                w = stack.back();
                stack.pop_back();
                component[w] = components;
            } while (w != v);
            ++components;
        }
    };
    // Starting in index order is part of the numbering that both versions must share.
    for (int v = 0; v < n; ++v) {
        if (visit[v] < 0) {
            visitNode(v);
        }
    }
    return component;
}

TEST(ComponentsOf, NumbersComponentsInCompletionOrder)
{
    // 0 -> 1 -> 2 -> 0 and 2 -> 3; 4 alone, 5 -> 4.
    const std::vector<std::vector<int>> adjacency{{1}, {2}, {0, 3}, {}, {}, {4}};
    // From 0 the walk reaches 3 by way of 1 and 2. Node 3 closes first and gets 0, then 0, 1 and 2
    // close together as 1. Node 4 gets 2, and 5, which leads to the closed 4, gets 3.
    EXPECT_EQ(componentsOf(adjacency), (std::vector<int>{1, 1, 1, 0, 2, 3}));
    EXPECT_TRUE(componentsOf({}).empty());
    EXPECT_EQ(componentsOf({{0}}), std::vector<int>{0});
}

TEST(ComponentsOf, MatchesTheRecursiveVisitOnRandomGraphs)
{
    std::mt19937 random(20261214);
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + static_cast<int>(random() % 40);
        // Gives 0 to 3n - 1 edges, so up to 29 for n = 10. Repeated edges and edges from a node to
        // itself may occur.
        const int edges = static_cast<int>(random() % (3 * n));
        std::vector<std::vector<int>> adjacency(n);
        for (int e = 0; e < edges; ++e) {
            adjacency[random() % n].push_back(static_cast<int>(random() % n));
        }
        ASSERT_EQ(componentsOf(adjacency), recursiveComponents(adjacency)) << "round " << round;
    }
}

TEST(ComponentsOf, ALongPathNeedsNoDeepStack)
{
    constexpr int n = 300000;
    std::vector<std::vector<int>> adjacency(n);
    for (int v = 0; v + 1 < n; ++v) {
        adjacency[v].push_back(v + 1);
    }
    // The closing edge makes one component of the whole path. It is met at the deepest node, so
    // the low value has to travel back through 300000 nodes before anything closes.
    adjacency[n - 1].push_back(0);
    const std::vector<int> component = componentsOf(adjacency);
    EXPECT_TRUE(std::all_of(component.begin(), component.end(), [](int c) { return c == 0; }));
}

} // namespace
