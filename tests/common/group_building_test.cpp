/*
 * Checks how a JSON answer becomes a list of groups, how their members are sorted, and how a
 * selection is followed to the proxy in use. A test usually turns text into a ComputeGroupsState
 * with stateOf, adds delays where it needs them, and calls buildGroups; the list then goes to the
 * checks or on to the functions that resolve delays and selections. Sorting is checked both by
 * small cases with a written-out order and by random data compared with a second way of computing
 * the same result.
 */
#include "common/config/group_building.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

using namespace tovrin;

namespace {

ProxiesData proxiesData(const char *json)
{
    return ProxiesData::fromJson(Json::parse(json));
}

// Keeps the member order, so comparing the result checks sorting as well as membership.
QStringList memberNames(const Group &group)
{
    QStringList names;
    for (const Proxy &proxy : group.all) {
        names << proxy.name;
    }
    return names;
}

// Three plain proxies, a url-test group with its own test URL, a selector
// without one, and a proxy entry of a non-group type.
const char *nestedAnswer = R"({
  "proxies": {
    "fast":  {"name": "fast",  "type": "Shadowsocks"},
    "slow":  {"name": "slow",  "type": "Vmess"},
    "dead":  {"name": "dead",  "type": "Trojan"},
    "Auto":  {"name": "Auto",  "type": "URLTest", "now": "fast", "all": ["slow", "fast"], "testUrl": "http://auto.test"},
    "Pick":  {"name": "Pick",  "type": "Selector", "now": "slow", "all": ["dead", "Auto", "slow", "missing"]},
    "DIRECT": {"name": "DIRECT", "type": "Direct"}
  },
  "all": ["fast", "slow", "dead", "Auto", "Pick", "DIRECT"]
})";

// Leaves delayMap and selectedMap alone; tests that sort by delay fill delayMap afterwards, under
// defaultTestUrl or a group's own URL.
ComputeGroupsState stateOf(const char *json, ProxiesSortType sort = ProxiesSortType::none)
{
    ComputeGroupsState state;
    state.proxiesData = proxiesData(json);
    state.sortType = sort;
    state.defaultTestUrl = QStringLiteral("http://default.test");
    return state;
}

} // namespace

TEST(BuildGroups, KeepsOnlyGroupEntriesAndTheMembersTheCoreHas)
{
    const GroupList groups = buildGroups(stateOf(nestedAnswer));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).name, QStringLiteral("Auto"));
    EXPECT_EQ(groups.at(0).type, GroupType::URLTest);
    EXPECT_EQ(memberNames(groups.at(0)), (QStringList{QStringLiteral("slow"), QStringLiteral("fast")}));
    EXPECT_EQ(groups.at(1).name, QStringLiteral("Pick"));
    // The name "missing" has no entry under "proxies" and is left out; the others keep the order
    // of the answer.
    EXPECT_EQ(memberNames(groups.at(1)),
        (QStringList{QStringLiteral("dead"), QStringLiteral("Auto"), QStringLiteral("slow")}));
    EXPECT_EQ(groups.at(1).all.at(1).type, QStringLiteral("URLTest"));
    EXPECT_EQ(groups.at(1).all.at(1).now, QStringLiteral("fast"));
}

TEST(BuildGroups, AnEmptyAnswerGivesNoGroups)
{
    // "Pick" is listed but has no entry, so it is skipped rather than treated as an error.
    EXPECT_TRUE(buildGroups(stateOf(R"({"proxies": {}, "all": ["Pick"]})")).isEmpty());
}

TEST(BuildGroups, AGroupWithoutMembersOrIconReadsEmpty)
{
    const GroupList groups
        = buildGroups(stateOf(R"({"proxies": {"G": {"name": "G", "type": "Fallback"}}, "all": ["G"]})"));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.at(0).all.isEmpty());
    EXPECT_EQ(groups.at(0).icon, QString());
}

TEST(BuildGroups, AMalformedGroupFailsTheBuild)
{
    EXPECT_ANY_THROW(
        (void)buildGroups(stateOf(R"({"proxies": {"G": {"name": 5, "type": "Selector"}}, "all": ["G"]})")));
    // The group itself is well formed, but its member x is text instead of an object. That is an
    // error, unlike a member with no entry at all, which is only dropped.
    EXPECT_ANY_THROW((void)buildGroups(
        stateOf(R"({"proxies": {"G": {"name": "G", "type": "Selector", "all": ["x"]}, "x": "text"}, "all": ["G"]})")));
}

TEST(BuildGroups, TheBackgroundTaskGivesTheSameGroups)
{
    // Sorting by name makes the comparison cover the sort step as well as the building.
    const auto state = stateOf(nestedAnswer, ProxiesSortType::name);
    EXPECT_EQ(test::runTask(toGroupsTask(state)), buildGroups(state));
}

TEST(ComputeSort, ByNameComparesCodeUnits)
{
    const auto state = stateOf(R"({"proxies": {
        "alpha": {"name": "alpha", "type": "Http"}, "Zeta": {"name": "Zeta", "type": "Http"},
        "beta": {"name": "beta", "type": "Http"},
        "G": {"name": "G", "type": "Selector", "all": ["alpha", "beta", "Zeta"]}}, "all": ["G"]})",
        ProxiesSortType::name);
    // Capital letters have lower code units than small ones, Z being 0x5A and a 0x61, so Zeta
    // comes first where an order that ignores case would put it last.
    EXPECT_EQ(memberNames(buildGroups(state).at(0)),
        (QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("beta")}));
}

TEST(ComputeSort, ByNameIsTheStableSortOfEveryGroupOverNamesHeldApart)
{
    // Each member's name is its own copy of the text, so equal names stand at
    // different addresses; the types tell equal names apart.
    std::mt19937 random(20261215);
    // By code unit these run: the empty name, B, a, a1, b, é, then the flag, whose first unit is
    // the surrogate 0xD83C.
    const QStringList alphabet{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("é"),
        QStringLiteral("🇭🇰"), QStringLiteral("a1"), QStringLiteral("")};
    QList<Group> groups;
    for (int g = 0; g < 3; ++g) {
        Group group;
        group.name = QStringLiteral("G%1").arg(g);
        // Sixty members drawn from seven names mean that at least one name occurs nine times or
        // more, so ties are certain.
        for (int i = 0; i < 60; ++i) {
            const QString &name = alphabet[static_cast<qsizetype>(random() % alphabet.size())];
            // Building from pointer and size copies the characters, whereas copying the QString
            // would share its buffer. The index used as type makes a wrong order among equal names
            // fail the comparison.
            group.all.append(Proxy{QString(name.constData(), name.size()), QString::number(i), std::nullopt});
        }
        groups.append(group);
    }
    const QList<Group> sorted = computeSort({}, {}, GroupList(groups), {}, ProxiesSortType::name);
    ASSERT_EQ(sorted.size(), groups.size());
    for (qsizetype g = 0; g < groups.size(); ++g) {
        QList<Proxy> expected = groups[g].all;
        std::stable_sort(
            expected.begin(), expected.end(), [](const Proxy &a, const Proxy &b) { return a.name < b.name; });
        EXPECT_EQ(sorted[g].all, expected) << "group " << g;
    }
}

TEST(BuildGroups, SortsInPlaceAsComputeSortDoesOnACopy)
{
    // Random groups over a few proxies, members repeated within and across
    // groups, some nested groups; the sorted build must equal sorting the
    // unsorted build.
    std::mt19937 random(20261216);
    Json proxies = Json::object();
    QStringList all;
    for (int i = 0; i < 30; ++i) {
        // Some names repeat: i = 2 and i = 19 both give a2, since 19 % 17 is 2. The later entry
        // replaces the earlier one in proxies, while all lists the name twice.
        const std::string name = (i % 3 == 0 ? "Z" : "a") + std::to_string(i % 17);
        proxies[name] = Json{{"name", name}, {"type", i % 2 ? "Vmess" : "Trojan"}};
        all << QString::fromStdString(name);
    }
    for (int g = 0; g < 6; ++g) {
        const std::string name = "G" + std::to_string(g);
        Json members = Json::array();
        // The size is drawn once, when the loop starts, and lies between 0 and 39, so a group may
        // also be empty.
        for (int m = static_cast<int>(random() % 40); m > 0; --m) {
            const int pick = static_cast<int>(random() % (proxies.size() + 1));
            members.push_back(pick < static_cast<int>(all.size()) ? all[pick].toStdString() : "G0");
        }
        proxies[name] = Json{{"name", name}, {"type", g % 2 ? "URLTest" : "Selector"}, {"all", std::move(members)}};
        all << QString::fromStdString(name);
    }
    ComputeGroupsState state;
    state.proxiesData = ProxiesData::fromJson(Json{{"proxies", proxies}, {"all", all}});
    state.defaultTestUrl = QStringLiteral("http://default.test");
    // None of these groups has a test URL, so one table under the default URL serves them all.
    auto &delays = state.delayMap[state.defaultTestUrl];
    for (const QString &name : all) {
        // Values from -2 to 4 cover failures, the unknown 0 and measured delays. With so few
        // values many members tie, so both ways of sorting also have to agree on the order of
        // ties. The seed is fixed, so a failing run repeats with the same data.
        delays.insert(name, static_cast<int>(random() % 7) - 2);
    }
    // Has to be built before the loop sets a sort type, because it is the input of computeSort in
    // both rounds.
    const GroupList unsorted = buildGroups(state);
    for (const ProxiesSortType sort : {ProxiesSortType::name, ProxiesSortType::delay}) {
        state.sortType = sort;
        EXPECT_EQ(buildGroups(state).groups(),
            computeSort(state.defaultTestUrl, state.delayMap, unsorted, state.selectedMap, sort))
            << static_cast<int>(sort);
    }
}

TEST(ComputeSort, ByDelayPutsMeasuredFirstThenUnknownThenFailures)
{
    auto state = stateOf(R"({"proxies": {
        "a": {"name": "a", "type": "Http"}, "b": {"name": "b", "type": "Http"}, "c": {"name": "c", "type": "Http"},
        "d": {"name": "d", "type": "Http"}, "e": {"name": "e", "type": "Http"},
        "G": {"name": "G", "type": "Selector", "all": ["a", "b", "c", "d", "e"]}}, "all": ["G"]})",
        ProxiesSortType::delay);
    const QString url = QStringLiteral("http://default.test");
    // The expected order is d with 35, a with 120, b with 0, then c and e with -1 and -2. A plain
    // ascending sort would give e, c, b, d, a.
    state.delayMap[url] = {{QStringLiteral("a"), 120}, {QStringLiteral("b"), 0}, {QStringLiteral("c"), -1},
        {QStringLiteral("d"), 35}, {QStringLiteral("e"), -2}};
    EXPECT_EQ(memberNames(buildGroups(state).at(0)),
        (QStringList{
            QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e")}));
    // Without a sort type the same delays must have no effect on the order.
    state.sortType = ProxiesSortType::none;
    EXPECT_EQ(memberNames(buildGroups(state).at(0)),
        (QStringList{
            QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));
}

TEST(ComputeSort, ANestedUrlTestMemberSortsWithTheDelayOfItsChoiceUnderItsOwnTestUrl)
{
    auto state = stateOf(nestedAnswer, ProxiesSortType::delay);
    // Under Pick's (default) URL: dead 50, slow 900. Under Auto's URL: fast 10.
    state.delayMap[QStringLiteral("http://default.test")]
        = {{QStringLiteral("dead"), 50}, {QStringLiteral("slow"), 900}, {QStringLiteral("fast"), 2000}};
    state.delayMap[QStringLiteral("http://auto.test")] = {{QStringLiteral("fast"), 10}, {QStringLiteral("slow"), 5}};
    const GroupList groups = buildGroups(state);
    // Auto counts with the delay of its choice, fast, under its own URL, which is 10; dead has 50
    // and slow 900. Under the default URL fast has 2000, and Auto would come last.
    EXPECT_EQ(memberNames(groups.at(1)),
        (QStringList{QStringLiteral("Auto"), QStringLiteral("dead"), QStringLiteral("slow")}));
    EXPECT_EQ(memberNames(groups.at(0)), (QStringList{QStringLiteral("slow"), QStringLiteral("fast")}));

    // The URL passed in is the default one, yet Auto's own URL wins, so the answer is 10 and not
    // 2000.
    const DelayState autoState = computeProxyDelayState(
        state.delayMap, groups, QStringLiteral("Auto"), {}, QStringLiteral("http://default.test"));
    EXPECT_EQ(autoState, (DelayState{10, true}));
}

TEST(ComputeSort, ANestedGroupWithoutATestUrlUsesTheSelectorsThenTheDefault)
{
    auto state = stateOf(R"({"proxies": {
        "p": {"name": "p", "type": "Http"},
        "Inner": {"name": "Inner", "type": "URLTest", "now": "p", "all": ["p"]},
        "Outer": {"name": "Outer", "type": "Selector", "all": ["Inner"], "testUrl": "http://outer.test"}},
        "all": ["Inner", "Outer"]})",
        ProxiesSortType::delay);
    state.delayMap[QStringLiteral("http://outer.test")] = {{QStringLiteral("p"), 70}};
    state.delayMap[QStringLiteral("http://default.test")] = {{QStringLiteral("p"), 40}};
    const GroupList groups = buildGroups(state);
    // Inner has no test URL, so the one passed in decides: p has 70 under Outer's URL.
    EXPECT_EQ(computeProxyDelayState(
                  state.delayMap, groups, QStringLiteral("Inner"), {}, QStringLiteral("http://outer.test")),
        (DelayState{70, true}));
    // With the default URL passed in the answer is 40, although Outer contains Inner and has a URL
    // of its own.
    EXPECT_EQ(computeProxyDelayState(
                  state.delayMap, groups, QStringLiteral("Inner"), {}, QStringLiteral("http://default.test")),
        (DelayState{40, true}));
}

TEST(RealSelectedProxy, FollowsSelectionsThroughNestedGroups)
{
    const GroupList groups = buildGroups(stateOf(nestedAnswer));
    // The stored choice overrides Pick's "now", which is slow, so the path is Pick, Auto, fast.
    const GroupSelectedMap selected{{QStringLiteral("Pick"), QStringLiteral("Auto")}};
    const auto state = computeRealSelectedProxyState(QStringLiteral("Pick"), groups, selected);
    EXPECT_EQ(state.proxyName, QStringLiteral("fast"));
    EXPECT_TRUE(state.group);
    // The URL comes from Auto, the last group on the path; Pick has none.
    EXPECT_EQ(state.testUrl, QStringLiteral("http://auto.test"));
}

TEST(RealSelectedProxy, EdgeCases)
{
    const GroupList groups = buildGroups(stateOf(nestedAnswer));
    const struct {
        const char *name;
        GroupSelectedMap selected;
        QString proxyName;
        bool group;
        std::optional<QString> testUrl;
    } cases[] = {
        // A plain proxy resolves to itself, marked as looked up.
        {"slow", {}, QStringLiteral("slow"), true, std::nullopt},
        // The empty name stays as it is.
        {"", {}, QString(), false, std::nullopt},
        // A stored choice that is no longer a member gives way to the member in use.
        {"Pick", {{QStringLiteral("Pick"), QStringLiteral("gone")}}, QStringLiteral("slow"), true, std::nullopt},
        // A url-test group answers the member in use, whatever is stored.
        {"Auto", {{QStringLiteral("Auto"), QStringLiteral("slow")}}, QStringLiteral("fast"), true,
            QStringLiteral("http://auto.test")},
    };
    for (const auto &entry : cases) {
        const auto state = computeRealSelectedProxyState(QString::fromUtf8(entry.name), groups, entry.selected);
        EXPECT_EQ(state.proxyName, entry.proxyName) << entry.name;
        EXPECT_EQ(state.group, entry.group) << entry.name;
        EXPECT_EQ(state.testUrl, entry.testUrl) << entry.name;
    }
}

TEST(RealSelectedProxy, AUrlTestGroupWithoutAMemberInUseTakesTheStoredChoice)
{
    const GroupList groups
        = buildGroups(stateOf(R"({"proxies": {"A": {"name": "A", "type": "URLTest", "all": []}}, "all": ["A"]})"));
    // The stored name is taken although the group has no members at all. The Auto case in
    // EdgeCases ignores its stored choice because a member is in use there.
    const auto state = computeRealSelectedProxyState(
        QStringLiteral("A"), groups, {{QStringLiteral("A"), QStringLiteral("elsewhere")}});
    EXPECT_EQ(state.proxyName, QStringLiteral("elsewhere"));
}

TEST(RealSelectedProxy, ASelectionCycleEndsWithoutACrashOrHang)
{
    const GroupList two = buildGroups(stateOf(R"({"proxies": {
        "A": {"name": "A", "type": "Selector", "now": "B", "all": ["B"]},
        "B": {"name": "B", "type": "Selector", "now": "A", "all": ["A"]}}, "all": ["A", "B"]})"));
    // No choice is stored, so "now" leads from A to B and back to A. The walk has to stop there
    // and answer the name it started from.
    const auto fromA = computeRealSelectedProxyState(QStringLiteral("A"), two, {});
    EXPECT_EQ(fromA.proxyName, QStringLiteral("A"));
    EXPECT_TRUE(fromA.group);

    // The ring runs from B to C to A and back to B, with a different group type at each step, so
    // ending the walk can't depend on one type.
    auto three = stateOf(R"({"proxies": {
        "A": {"name": "A", "type": "Selector", "now": "B", "all": ["B"]},
        "B": {"name": "B", "type": "URLTest", "now": "C", "all": ["C"], "testUrl": "http://b.test"},
        "C": {"name": "C", "type": "Fallback", "now": "A", "all": ["A"]}}, "all": ["A", "B", "C"]})",
        ProxiesSortType::delay);
    const GroupList groups = buildGroups(three); // the delay sort resolves every member too
    const auto fromB = computeRealSelectedProxyState(QStringLiteral("B"), groups, {});
    EXPECT_EQ(fromB.proxyName, QStringLiteral("B"));
    EXPECT_EQ(fromB.testUrl, std::nullopt); // A, the last group passed through, has none
}
