/*
 * Checks the value behaviour of the app state, navigation and migration records: what a fresh one
 * holds, which changes make two of them unequal, and that equal ones hash alike. Several tests
 * copy a base value, apply one change to the copy and compare it with the untouched base, so a
 * failure points at a single field. The helpers in the unnamed namespace build small sample
 * values, and the navigation items among them share one page builder so that items made by
 * separate calls can be equal.
 */
#include "models/app_state.h"
#include "models/migration_data.h"
#include "models/navigation_item.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tovrin;

namespace {

// Stand-ins for the UI kit's icon constants: only their addresses are used.
const int homeIcon = 0;
// Holds the same value as homeIcon, so the two constants differ by address alone.
const int serversIcon = 0;
// Takes a reference so that the address is the constant's own and not that of a copy. The result
// may be compared but not dereferenced, since no Glyph lives at that address.
const Glyph *glyphAt(const int &icon)
{
    return reinterpret_cast<const Glyph *>(&icon);
}

// Made once for the file: builders are told apart by function object, so a new make_shared in each
// homeItem() call would make two home items unequal.
const std::shared_ptr<const PageBuilder> homePage
    = std::make_shared<const PageBuilder>([](QObject *) -> QObject * { return nullptr; });

// Leaves path and modes out, so they keep the defaults that the first NavigationItem test reads.
NavigationItem homeItem()
{
    return NavigationItem{glyphAt(homeIcon), PageLabel::home, homePage};
}

// Rules made here differ in nothing but their id, so a swapped pair in a list can be noticed by
// the ids alone.
Rule ruleWithId(std::int64_t id)
{
    Rule rule;
    rule.id = id;
    rule.content = QStringLiteral("example.com");
    return rule;
}

ExternalProvider provider(const QString &name)
{
    ExternalProvider p;
    p.name = name;
    return p;
}

// Equal values must have equal hashes, or hashed containers would lose them. The reverse is not
// asserted for unequal values, which may collide.
template <class T> void expectEqualWithHash(const T &a, const T &b)
{
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
}

} // namespace

TEST(AppState, FreshStartValues)
{
    const AppState state;
    EXPECT_FALSE(state.init);
    EXPECT_EQ(state.currentPageLabel, PageLabel::dashboard);
    EXPECT_FALSE(state.runTime.has_value());
    EXPECT_EQ(state.coreStatus, CoreStatus::connecting);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(state.totalTraffic, (Traffic{0, 0}));
    EXPECT_EQ(state.authorizedTunEnable, TunAuthorizationState::none);
    EXPECT_EQ(state.viewSize, (LogicalViewSize{0, 0}));
    EXPECT_EQ(state.traffics.size(), 0);
    EXPECT_TRUE(state.toString().startsWith(QStringLiteral("AppState(init: false, currentPageLabel: ")));
}

TEST(AppState, EveryFieldTakesPartInEquality)
{
    const AppState base;
    // Each entry moves one field away from its default. A present zero counts as a change too:
    // runTime 0 differs from no run time, and a delay entry holding nullopt differs from no entry.
    // Nothing here discovers members by itself, so a new field needs its own entry.
    const std::vector<std::pair<const char *, std::function<void(AppState &)>>> changes{
        {"init", [](AppState &s) { s.init = true; }},
        {"currentPageLabel", [](AppState &s) { s.currentPageLabel = PageLabel::home; }},
        {"packages",
            [](AppState &s) {
                s.packages.append(Package{QStringLiteral("a"), QStringLiteral("A")});
            }},
        {"sortNum", [](AppState &s) { s.sortNum = 1; }},
        {"viewSize", [](AppState &s) { s.viewSize.width = 600; }},
        {"sideWidth", [](AppState &s) { s.sideWidth = 0.5; }},
        {"delayMap", [](AppState &s) { s.delayMap[QStringLiteral("u")][QStringLiteral("p")] = std::nullopt; }},
        {"groups", [](AppState &s) { s.groups.append(Group{}); }},
        {"systemBrightness", [](AppState &s) { s.systemBrightness = Brightness::dark; }},
        {"runTime", [](AppState &s) { s.runTime = 0; }},
        {"providers", [](AppState &s) { s.providers.append(provider(QStringLiteral("p"))); }},
        {"localIp", [](AppState &s) { s.localIp = QString(); }},
        {"version", [](AppState &s) { s.version = 14; }},
        {"traffics",
            [](AppState &s) {
                // The result of append is assigned back, so the change does not rely on append
                // altering the list in place.
                s.traffics = s.traffics.append(Traffic{1, 1});
            }},
        {"totalTraffic", [](AppState &s) { s.totalTraffic.down = 1; }},
        {"authorizedTunEnable", [](AppState &s) { s.authorizedTunEnable = TunAuthorizationState::authorized; }},
        {"coreStatus", [](AppState &s) { s.coreStatus = CoreStatus::connected; }},
    };
    for (const auto &[field, change] : changes) {
        AppState changed = base;
        // Compared before the change: if a plain copy were already unequal, the EXPECT_NE below
        // would pass for the wrong reason.
        expectEqualWithHash(changed, base);
        change(changed);
        EXPECT_NE(changed, base) << field;
    }
}

TEST(AppState, ProvidersCompareInOrderAndDelaysByContent)
{
    AppState a;
    a.providers = {provider(QStringLiteral("one")), provider(QStringLiteral("two"))};
    a.delayMap[QStringLiteral("u")][QStringLiteral("x")] = 10;
    a.delayMap[QStringLiteral("u")][QStringLiteral("y")] = std::nullopt;
    AppState b = a;
    // Refilled as y then x, where a was filled as x then y. The content is the same, so the order
    // of insertion must not count.
    b.delayMap.clear();
    b.delayMap[QStringLiteral("u")][QStringLiteral("y")] = std::nullopt;
    b.delayMap[QStringLiteral("u")][QStringLiteral("x")] = 10;
    expectEqualWithHash(a, b);

    // The delay maps still match from the step above, so the swapped providers alone cause the
    // difference.
    b.providers = {provider(QStringLiteral("two")), provider(QStringLiteral("one"))};
    EXPECT_NE(a, b);
}

TEST(NavigationItem, DefaultsToBothLayoutsAndNoPath)
{
    const NavigationItem item = homeItem();
    EXPECT_EQ(item.modes, (QList<NavigationItemMode>{NavigationItemMode::mobile, NavigationItemMode::desktop}));
    EXPECT_FALSE(item.path.has_value());
    EXPECT_TRUE(item.toString().contains(QStringLiteral("label: PageLabel.home")));
}

TEST(NavigationItem, Equality)
{
    const NavigationItem base = homeItem();
    const std::vector<std::pair<const char *, std::function<void(NavigationItem &)>>> changes{
        {"another glyph constant", [](NavigationItem &i) { i.glyph = glyphAt(serversIcon); }},
        {"label", [](NavigationItem &i) { i.label = PageLabel::servers; }},
        // The same code in another function object is another builder.
        {"builder",
            [](NavigationItem &i) {
                i.builder = std::make_shared<const PageBuilder>([](QObject *) -> QObject * { return nullptr; });
            }},
        {"path", [](NavigationItem &i) { i.path = QStringLiteral("/home"); }},
        {"modes order",
            [](NavigationItem &i) {
                // The default is mobile then desktop; the same two modes reversed are another
                // value, so modes compare as a list and not as a set.
                i.modes = {NavigationItemMode::desktop, NavigationItemMode::mobile};
            }},
        {"modes subset", [](NavigationItem &i) { i.modes = {NavigationItemMode::desktop}; }},
    };
    // Two separate calls must give equal items, which holds because both point to the shared
    // homePage.
    expectEqualWithHash(homeItem(), base);
    for (const auto &[what, change] : changes) {
        NavigationItem changed = base;
        change(changed);
        EXPECT_NE(changed, base) << what;
    }
}

TEST(NavigationItemsState, ComparesItemsInOrder)
{
    // Keeps the home builder and changes glyph and label, which is enough to tell the two items
    // apart when they swap places.
    NavigationItem servers = homeItem();
    servers.glyph = glyphAt(serversIcon);
    servers.label = PageLabel::servers;
    const NavigationItemsState a{{homeItem(), servers}};
    expectEqualWithHash(a, NavigationItemsState{{homeItem(), servers}});
    EXPECT_NE(a, (NavigationItemsState{{servers, homeItem()}}));
    EXPECT_NE(a, NavigationItemsState{});
}

TEST(MigrationData, DefaultsToNoSettingsAndEmptyLists)
{
    const MigrationData data;
    EXPECT_FALSE(data.configMap.has_value());
    EXPECT_TRUE(data.rules.isEmpty());
    EXPECT_TRUE(data.proxyDialers.isEmpty());
    // In the text form an unset map reads null, while an empty list reads [].
    EXPECT_TRUE(data.toString().startsWith(QStringLiteral("MigrationData(configMap: null, rules: []")));
}

TEST(MigrationData, Equality)
{
    MigrationData a;
    a.configMap = Json{{"a", 1}, {"b", 2}};
    a.rules = {ruleWithId(1), ruleWithId(2)};
    MigrationData b = a;
    expectEqualWithHash(a, b);

    b.rules = {ruleWithId(2), ruleWithId(1)};
    EXPECT_NE(a, b) << "rules compare in order";

    // Starts again from a, so that the swapped rules of the previous step cannot cause the next
    // difference.
    b = a;
    b.configMap = Json{{"b", 2}, {"a", 1}};
    EXPECT_NE(a, b) << "map entries compare in order";

    MigrationData none;
    MigrationData empty;
    // An object with no entries is still a value, unlike the unset optional in none.
    empty.configMap = Json::object();
    EXPECT_NE(none, empty) << "no settings differs from an empty map";
}
