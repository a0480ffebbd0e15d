/*
 * Tests the providers that work out, from the seeded groups, the profile's stored selections and
 * the settings, which proxy a group really uses, which test URL applies and which delay to show. A
 * test typically seeds a ProviderContainer from a SeededState, then either reads a provider once
 * or keeps a Watched on it, which holds the last value and counts the changes. Much of what is
 * pinned here is that count: a provider has to tell its watchers when its own result changes and
 * stay quiet when only a neighbour's does. The nested groups are shared by many tests, so one
 * selection or delay can travel through several groups before it shows.
 */
#include "providers/state/proxies.h"
#include "state_fixture.h"
#include "support/printers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The blanks around the URL are deliberate: tests that expect plain appUrl as the fallback pass
// only if the setting is trimmed when it is read.
Config proxiesConfig(Mode mode)
{
    Config config;
    config.patchClashConfig.mode = mode;
    config.appSettingProps.testUrl = QStringLiteral("  ") + appUrl + QStringLiteral(" ");
    return config;
}

/// Proxy (selects a or b), Auto (url-test over a and b, with its own test
/// URL, core chose b), Hidden (hidden selector over Proxy and c).
SeededState nestedGroups(Mode mode = Mode::rule)
{
    SeededState seeded;
    seeded.groups = {
        group("Proxy", {"Auto", "a", "b"}, GroupType::Selector, QStringLiteral("a")),
        group("Auto", {"a", "b"}, GroupType::URLTest, QStringLiteral("b"), false, groupUrl),
        group("Hidden", {"Proxy", "c"}, GroupType::Selector, QStringLiteral("c"), true),
    };
    // Auto has no entry, so its choice has to come from the core. Hidden's stored Proxy differs
    // from the c the core reports, which lets a test tell the two sources apart.
    seeded.selectedMap = {{"Proxy", "Auto"}, {"Hidden", "Proxy"}};
    seeded.config = proxiesConfig(mode);
    return seeded;
}

TEST(SelectionProviders, FollowTheCurrentProfile)
{
    ProviderContainer container(nestedGroups().overrides());
    EXPECT_EQ(container.read(selectedMapProvider), (SelectedMap{{"Proxy", "Auto"}, {"Hidden", "Proxy"}}));
    EXPECT_EQ(container.read(proxyNameProvider("Proxy")), QStringLiteral("Auto"));
    // proxyNameProvider gives just the stored entry, with no fallback; the fallback to the core's
    // choice belongs to selectedProxyNameProvider, checked below.
    EXPECT_EQ(container.read(proxyNameProvider("Auto")), std::nullopt);

    struct Case {
        const char *group;
        std::optional<QString> want;
    };
    const Case cases[] = {
        {"Proxy", QStringLiteral("Auto")}, // a member stored: it wins
        {"Auto", QStringLiteral("b")}, // url-test: the core's choice
        {"Hidden", QStringLiteral("Proxy")}, {"Missing", std::nullopt}, // no such group
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(container.read(selectedProxyNameProvider(c.group)), c.want);
    }

    // A stored name that is no member falls back to the core's choice.
    select(container, "Proxy", "gone");
    EXPECT_EQ(container.read(selectedProxyNameProvider("Proxy")), QStringLiteral("a"));
}

TEST(SelectionProviders, AreEmptyWithoutACurrentProfile)
{
    SeededState seeded = nestedGroups();
    // The stored selections are still in the seed, but without a profile they must not show. Proxy
    // therefore gives the core's a and not the stored Auto.
    seeded.withProfile = false;
    ProviderContainer container(seeded.overrides());
    EXPECT_TRUE(container.read(selectedMapProvider).isEmpty());
    EXPECT_EQ(container.read(selectedProxyNameProvider("Proxy")), QStringLiteral("a"));
}

// Both names come from the same selection map, and select() changes one entry of it. Hidden's
// watcher must stay silent although the map it depends on is a new one.
TEST(SelectionProviders, ANewSelectionRebuildsOnlyThatGroupsName)
{
    ProviderContainer container(nestedGroups().overrides());
    Watched proxy(container, proxyNameProvider("Proxy"));
    Watched hidden(container, proxyNameProvider("Hidden"));
    select(container, "Proxy", "b");
    // The value present when the watch began is not counted, so a single selection gives exactly
    // one change.
    EXPECT_EQ(proxy.changes, 1);
    EXPECT_EQ(*proxy.last, QStringLiteral("b"));
    EXPECT_EQ(hidden.changes, 0);
}

TEST(RealSelectedProxyState, FollowsNestedSelections)
{
    ProviderContainer container(nestedGroups().overrides());
    struct Case {
        const char *name;
        SelectedProxyState want;
    };
    // The expected values are the final name, the group mark and the test URL of the last group
    // passed. Auto's own URL therefore shows up even when the walk starts two groups higher, at
    // Hidden.
    const Case cases[] = {
        {"Hidden", {"b", true, groupUrl}}, // Hidden -> Proxy -> Auto -> b (Auto's URL)
        {"Proxy", {"b", true, groupUrl}},
        {"a", {"a", true, std::nullopt}}, // a plain proxy is marked, nothing followed
        {"", {"", false, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(container.read(realSelectedProxyStateProvider(c.name)), c.want);
    }
}

// A selects B and B selects A, so following the selections without remembering the visited groups
// would never end. The test accepts either name as the stopping point; what matters is that the
// read returns and gives one of the two groups.
TEST(RealSelectedProxyState, StopsAtACycleOfSelections)
{
    SeededState seeded;
    seeded.groups = {group("A", {"B", "x"}), group("B", {"A", "y"})};
    seeded.selectedMap = {{"A", "B"}, {"B", "A"}};
    ProviderContainer container(seeded.overrides());
    const SelectedProxyState state = container.read(realSelectedProxyStateProvider("A"));
    EXPECT_TRUE(state.group);
    EXPECT_TRUE(state.proxyName == "A" || state.proxyName == "B") << state.proxyName.toStdString();
}

TEST(RealTestUrl, TrimsAGivenUrlAndFallsBackToTheSettings)
{
    ProviderContainer container(nestedGroups().overrides());
    struct Case {
        std::optional<QString> url;
        QString want;
    };
    // Blank, null and absent URLs count as the same thing. For example, three spaces trim to an
    // empty string, which then gives way to the settings' URL, itself trimmed from its padded
    // form.
    const Case cases[] = {
        {QStringLiteral(" https://x.test/ "), QStringLiteral("https://x.test/")},
        {QStringLiteral("   "), appUrl},
        {QString(), appUrl},
        {std::nullopt, appUrl},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(container.read(realTestUrlProvider(c.url)), c.want);
    }

    // With the setting blank too there is nothing left to fall back on, and the result is an empty
    // string, not an absent value.
    container.notifier(appSettingProvider).update([](AppSettingProps props) {
        props.testUrl = QStringLiteral(" ");
        return props;
    });
    EXPECT_EQ(container.read(realTestUrlProvider(std::nullopt)), QString());
}

TEST(DelayProvider, GivesTheDelayOfWhatAGroupReallyUses)
{
    ProviderContainer container(nestedGroups().overrides());
    auto &delays = container.notifier(delayDataSourceProvider);
    // Delays are kept per proxy and test URL. b has two entries, 42 and 99, so a lookup under the
    // wrong URL gives a wrong number and not merely a missing one.
    delays.setDelays({{"b", groupUrl, 42}, {"b", appUrl, 99}, {"a", appUrl, 10}, {"c", appUrl, -1}});

    struct Case {
        DelayProviderKey key;
        std::optional<std::int64_t> want;
    };
    // A given URL without an entry gives no delay; it does not slip back to the settings' URL, as
    // the second case for a shows. The -1 of c must come through unchanged and stay distinct from
    // having no delay at all.
    const Case cases[] = {
        {{"Proxy", std::nullopt}, 42}, // Proxy -> Auto -> b under Auto's URL
        {{"Hidden", QStringLiteral("https://other.test")}, 42}, // a group's URL beats the given one
        {{"a", std::nullopt}, 10}, // a blank URL: the settings' one
        {{"a", QStringLiteral("https://other.test")}, std::nullopt},
        {{"c", std::nullopt}, -1},
        {{"unknown", std::nullopt}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        EXPECT_EQ(container.read(delayProvider(c.key)), c.want);
    }
}

TEST(DelayProvider, ChangesOnlyWithItsOwnEntry)
{
    ProviderContainer container(nestedGroups().overrides());
    auto &delays = container.notifier(delayDataSourceProvider);
    delays.setDelays({{"a", appUrl, 10}});
    Watched a(container, delayProvider({"a", std::nullopt}));
    Watched proxy(container, delayProvider({"Proxy", std::nullopt}));

    // Proxy ends at b under Auto's URL, so the new delay of b under the settings' URL belongs to
    // another entry and must not wake its watcher.
    delays.setDelays({{"c", appUrl, 5}, {"b", appUrl, 7}});
    EXPECT_EQ(a.changes, 0);
    EXPECT_EQ(proxy.changes, 0);

    delays.setDelays({{"a", appUrl, std::nullopt}});
    EXPECT_EQ(a.changes, 1);
    // There are two optionals here: the outer one says that the watcher holds a value, the inner
    // one is the delay itself. Checking the outer one first keeps a none delay from being mistaken
    // for no value.
    ASSERT_TRUE(a.last.has_value());
    EXPECT_EQ(*a.last, std::nullopt);

    // A new selection moves the group's member to another entry.
    select(container, "Proxy", "a");
    EXPECT_EQ(proxy.changes, 0); // a's delay is none, as b's under Auto's URL was
    // This shows that the watcher really moved: after the selection, Proxy follows a under the
    // settings' URL, and the 12 stored for that entry reaches it as its first change.
    delays.setDelays({{"a", appUrl, 12}});
    EXPECT_EQ(proxy.changes, 1);
    ASSERT_TRUE(proxy.last.has_value());
    EXPECT_EQ(*proxy.last, 12);
}

// Several delay keys can lead to one entry, so a lookup from entry to member has to keep a list of
// members. Were a later member to replace an earlier one, some of these three watchers would miss
// the 33.
TEST(DelayProvider, MembersShowingOneEntryAreAllTold)
{
    ProviderContainer container(nestedGroups().overrides());
    auto &delays = container.notifier(delayDataSourceProvider);
    // Proxy and Hidden both end at b under Auto's URL, as Auto itself does.
    Watched proxy(container, delayProvider({"Proxy", std::nullopt}));
    Watched hidden(container, delayProvider({"Hidden", std::nullopt}));
    Watched b(container, delayProvider({"b", groupUrl}));
    delays.setDelays({{"b", groupUrl, 33}});
    for (auto *watched : {&proxy, &hidden, &b}) {
        EXPECT_EQ(watched->changes, 1);
        ASSERT_TRUE(watched->last.has_value());
        EXPECT_EQ(*watched->last, 33);
    }
}

TEST(DelayProvider, AMapReplacedFromOutsideReachesEveryMember)
{
    ProviderContainer container(nestedGroups().overrides());
    auto &delays = container.notifier(delayDataSourceProvider);
    delays.setDelays({{"a", appUrl, 10}, {"b", groupUrl, 20}});
    Watched a(container, delayProvider({"a", std::nullopt}));
    Watched proxy(container, delayProvider({"Proxy", std::nullopt}));
    ASSERT_EQ(*a.last, 10);
    ASSERT_EQ(*proxy.last, 20);

    // What a full setup does; then a batch builds on the empty map.
    delays.set({});
    // Here set() swaps the whole map without naming the entries that changed, so both members have
    // to compare their values anew.
    EXPECT_EQ(*a.last, std::nullopt);
    EXPECT_EQ(*proxy.last, std::nullopt);
    delays.setDelays({{"b", groupUrl, 25}});
    EXPECT_EQ(*a.last, std::nullopt);
    EXPECT_EQ(*proxy.last, 25);
    // The counts follow from the values: a goes from 10 to none, one change, while Proxy goes from
    // 20 to none and then to 25, two changes. The later batch must not bring back the old 10.
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(proxy.changes, 2);
}

TEST(DelayProvider, AMemberBuiltAgainAfterItsLastWatcherLeftStartsFromTheMap)
{
    ProviderContainer container(nestedGroups().overrides());
    auto &delays = container.notifier(delayDataSourceProvider);
    {
        Watched a(container, delayProvider({"a", std::nullopt}));
        delays.setDelays({{"a", appUrl, 10}});
        EXPECT_EQ(*a.last, 10);
    }
    // The member goes on the next turns of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // This arrives while nobody watches a. A member that kept its earlier value would still answer
    // 10 to the read below.
    delays.setDelays({{"a", appUrl, 11}});
    EXPECT_EQ(container.read(delayProvider({"a", std::nullopt})), 11);
    // Reading the right number is not enough: the rebuilt member must also be told of later
    // batches, which the 12 proves.
    Watched again(container, delayProvider({"a", std::nullopt}));
    delays.setDelays({{"a", appUrl, 12}});
    EXPECT_EQ(*again.last, 12);
}

TEST(ProviderNames, PrintTheirArgument)
{
    EXPECT_EQ(realTestUrlProvider(QStringLiteral("u")).toString(), QStringLiteral("realTestUrlProvider(u)"));
    EXPECT_EQ(realTestUrlProvider(std::nullopt).toString(), QStringLiteral("realTestUrlProvider(null)"));
    EXPECT_EQ(proxyNameProvider("G").toString(), QStringLiteral("proxyNameProvider(G)"));
    EXPECT_EQ(
        delayProvider({"p", std::nullopt}).toString(), QStringLiteral("delayProvider(proxyName: p, testUrl: null)"));
    // Equal arguments must give equal providers, since that is how two separate calls arrive at
    // the same member of the family. A given and an absent URL make different keys.
    EXPECT_EQ(delayProvider({"p", QStringLiteral("u")}), delayProvider({"p", QStringLiteral("u")}));
    EXPECT_FALSE(delayProvider({"p", QStringLiteral("u")}) == delayProvider({"p", std::nullopt}));
}

TEST(CurrentGroupsState, ShowsTheGroupsOfTheMode)
{
    struct Case {
        Mode mode;
        QStringList want;
    };
    // Global mode also shows the hidden group, rule mode leaves it out, and direct mode has no
    // groups to show.
    const Case cases[] = {
        {Mode::rule, {"Proxy", "Auto"}},
        {Mode::global, {"Proxy", "Auto", "Hidden"}},
        {Mode::direct, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toWord(c.mode).toStdString());
        ProviderContainer container(nestedGroups(c.mode).overrides());
        QStringList names;
        for (const Group &g : container.read(currentGroupsStateProvider).value) {
            names.append(g.name);
            // The seeds all carry a choice of the core, yet the shown groups must have it blanked.
            // That is what keeps the state equal when just a selection moves.
            EXPECT_EQ(g.now, QString());
            for (const Proxy &member : g.all) {
                EXPECT_NE(member.now.value_or(QString()), QStringLiteral("x"));
            }
        }
        EXPECT_EQ(names, c.want);
    }
}

TEST(CurrentGroupsState, LeavesOutAGroupWithoutTheHiddenFlagInRuleMode)
{
    SeededState seeded = nestedGroups();
    // The last argument is an absent hidden flag, not false. Auto passes false and is shown, so an
    // absent flag is treated like a hidden one.
    seeded.groups.append(group("Unflagged", {"a"}, GroupType::Selector, std::nullopt, std::nullopt));
    ProviderContainer container(seeded.overrides());
    QStringList names;
    for (const Group &g : container.read(currentGroupsStateProvider).value) {
        names.append(g.name);
    }
    EXPECT_EQ(names, (QStringList{"Proxy", "Auto"}));
}

TEST(CurrentGroupsState, StaysEqualWhenOnlyASelectionChanges)
{
    ProviderContainer container(nestedGroups().overrides());
    Watched shown(container, currentGroupsStateProvider);
    const GroupsState before = *shown.last;

    select(container, "Proxy", "b");
    // The core reports the new choice in the group and in a member group.
    QList<Group> groups = container.read(groupsProvider);
    // Index 0 is Proxy and its first member is Auto, so both levels at which a choice can appear
    // are changed. Neither may reach the shown state.
    groups[0].now = QStringLiteral("b");
    groups[0].all[0].now = QStringLiteral("a");
    container.notifier(groupsProvider).set(groups);
    EXPECT_EQ(shown.changes, 0);
    EXPECT_EQ(container.read(currentGroupsStateProvider), before);

    // A new member in Auto is a change of structure, not of choice, so this time the watcher has
    // to be told.
    groups[1].all.append(proxyNamed("d"));
    container.notifier(groupsProvider).set(groups);
    EXPECT_EQ(shown.changes, 1);
}

TEST(NeedUpdateGroups, ChangesWithThePageTheSortCounterAndTheSortType)
{
    ProviderContainer container(nestedGroups().overrides());
    Watched need(container, needUpdateGroupsProvider);
    EXPECT_EQ(*need.last, (NeedUpdateGroupsState{false, 0, ProxiesSortType::none}));

    container.notifier(currentPageLabelProvider).set(PageLabel::servers); // still not proxies
    EXPECT_EQ(need.changes, 0);
    container.notifier(currentPageLabelProvider).set(PageLabel::proxies);
    container.notifier(sortNumProvider).add();
    container.notifier(proxiesStyleSettingProvider).update([](ProxiesStyleProps props) {
        props.hideTimeoutProxies = true; // another field: no change
        return props;
    });
    container.notifier(proxiesStyleSettingProvider).update([](ProxiesStyleProps props) {
        props.sortType = ProxiesSortType::delay;
        return props;
    });
    // The three changes are the move to the proxies page, the counter going from 0 to 1 and the
    // new sort type. The servers page and the timeout setting add nothing, because the state
    // compares equal after them.
    EXPECT_EQ(need.changes, 3);
    EXPECT_EQ(*need.last, (NeedUpdateGroupsState{true, 1, ProxiesSortType::delay}));
}

} // namespace
