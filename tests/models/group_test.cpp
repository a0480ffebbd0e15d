/*
 * Checks how a proxy group is read from JSON, written back and queried, and how delay results are
 * ordered. The JSON tests send literal text through parseJson and Group::fromJson, then compare
 * fields or the dumped text. The selection and list tests skip JSON and build their groups with
 * makeGroup, so one changed field decides each outcome. The delay tests run the same ordering
 * twice, once through std::sort and once pair by pair through compareTo.
 */
#include "models/delay_state.h"
#include "models/group.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovrin;

namespace {

// Gives every member the same proxy type and no nested selection, so results depend on the type,
// the member names and now alone. Fields not set here keep their defaults, and callers that need
// distinct groups overwrite the name "G" afterwards.
Group makeGroup(GroupType type, QStringList members, std::optional<QString> now)
{
    Group group;
    group.type = type;
    group.name = "G";
    group.now = std::move(now);
    for (const QString &member : members) {
        group.all.append(Proxy{member, "Shadowsocks", std::nullopt});
    }
    return group;
}

} // namespace

TEST(GroupJson, ReadsTheBuiltEntryAndWritesItBack)
{
    const Json json = parseJson(QByteArrayLiteral(R"({
        "type": "URLTest", "name": "Auto", "now": "HK", "hidden": true, "testUrl": "http://t",
        "icon": "i.png", "all": [{"name": "HK", "type": "Shadowsocks"}, {"name": "Inner", "type": "Selector", "now": "US"}]
    })"));
    const Group group = Group::fromJson(json);
    EXPECT_EQ(group.type, GroupType::URLTest);
    EXPECT_EQ(group.all, (QList<Proxy>{{"HK", "Shadowsocks", std::nullopt}, {"Inner", "Selector", "US"}}));
    EXPECT_EQ(group.now, "HK");
    EXPECT_EQ(group.hidden, true);
    EXPECT_EQ(group.testUrl, "http://t");
    EXPECT_EQ(group.icon, "i.png");
    EXPECT_EQ(group.name, "Auto");

    // The dump is compared as text, so key order counts as well as content. The type is read as
    // "URLTest" but written as "url-test", and a proxy without a selection gets an explicit null.
    const Json written = group.toJson();
    EXPECT_EQ(written.dump(),
        R"({"type":"url-test","all":[{"name":"HK","type":"Shadowsocks","now":null},)"
        R"({"name":"Inner","type":"Selector","now":"US"}],"now":"HK","hidden":true,"testUrl":"http://t",)"
        R"("icon":"i.png","name":"Auto"})");
    // Reading the written text again shows that fromJson accepts the "url-test" spelling too, not
    // just the one in the input above.
    EXPECT_EQ(Group::fromJson(parseJson(QString::fromStdString(written.dump()))), group);
}

TEST(GroupJson, FillsWhatIsAbsent)
{
    // A null icon becomes an empty string and is written as one, while a missing hidden stays
    // without a value and is written as null. The two kinds of absence must not be merged.
    const Group group = Group::fromJson({{"type", "Selector"}, {"name", "G"}, {"icon", nullptr}});
    EXPECT_TRUE(group.all.isEmpty());
    EXPECT_EQ(group.icon, "");
    EXPECT_FALSE(group.now.has_value());
    EXPECT_FALSE(group.hidden.has_value());
    EXPECT_EQ(group.toJson()["icon"], "");
    EXPECT_TRUE(group.toJson()["hidden"].is_null());
}

TEST(GroupJson, FailsOnAnythingMalformed)
{
    // Each text breaks one thing. Type names are matched exactly, so the trailing space in
    // "Selector " is enough to fail, and one bad element in "all" rejects the whole group.
    const char *cases[] = {
        R"({"name": "G"})",
        R"({"type": "Selector"})",
        R"({"type": 1, "name": "G"})",
        R"({"type": "Direct", "name": "G"})",
        R"({"type": "Selector ", "name": "G"})",
        R"({"type": "Selector", "name": "G", "all": "a"})",
        R"({"type": "Selector", "name": "G", "all": ["a"]})",
        R"({"type": "Selector", "name": "G", "all": [{"name": "a"}]})",
        R"({"type": "Selector", "name": "G", "hidden": "no"})",
        R"({"type": "Selector", "name": "G", "now": 1})",
    };
    for (const char *text : cases) {
        EXPECT_ANY_THROW((void)Group::fromJson(parseJson(QByteArray(text)))) << text;
    }
}

TEST(GroupSelection, FollowsTheCoreForComputedGroups)
{
    // For URLTest and Fallback a non-empty now wins: now "a" with "b" proposed gives "a", and the
    // proposal counts only when now is empty or missing. The other types take the proposal if it
    // is a member, else now, else an empty string. With no members at all the proposal is returned
    // unchecked, so "x" comes back although now is "a". The Relay row shows that "A" does not
    // match member "a".
    const struct {
        GroupType type;
        QStringList members;
        std::optional<QString> now;
        QString proposed;
        QString expected;
    } cases[] = {
        {GroupType::URLTest, {"a", "b"}, "a", "b", "a"},
        {GroupType::Fallback, {"a", "b"}, "a", "", "a"},
        {GroupType::URLTest, {"a", "b"}, "", "x", "x"},
        {GroupType::Fallback, {"a", "b"}, std::nullopt, "x", "x"},
        {GroupType::Selector, {"a", "b"}, "a", "b", "b"},
        {GroupType::Selector, {"a", "b"}, "a", "x", "a"},
        {GroupType::Selector, {"a", "b"}, "a", "", "a"},
        {GroupType::Selector, {"a", "b"}, std::nullopt, "x", ""},
        {GroupType::Selector, {}, "a", "x", "x"},
        {GroupType::Selector, {}, std::nullopt, "", ""},
        {GroupType::LoadBalance, {"a", "b"}, "a", "b", "b"},
        {GroupType::Relay, {"a"}, "a", "A", "a"},
    };
    for (const auto &c : cases) {
        const Group group = makeGroup(c.type, c.members, c.now);
        EXPECT_EQ(group.getCurrentSelectedName(c.proposed), c.expected)
            << enumName(c.type).toStdString() << " proposed " << c.proposed.toStdString();
    }
}

TEST(GroupList, FindsGroupsByNameTheLaterWinning)
{
    Group first = makeGroup(GroupType::Selector, {"a"}, std::nullopt);
    first.name = "Same";
    Group second = makeGroup(GroupType::URLTest, {"b"}, std::nullopt);
    second.name = "Same";
    Group other = makeGroup(GroupType::Fallback, {}, std::nullopt);
    other.name = "Other";
    // The unrelated group sits between the two namesakes, so the lookup has to pick the later of
    // the duplicates rather than a neighbour. A name that differs in case, or an empty list,
    // yields a null pointer.
    const GroupList list({first, other, second});

    ASSERT_NE(list.getGroup("Same"), nullptr);
    EXPECT_EQ(*list.getGroup("Same"), second);
    EXPECT_EQ(*list.getGroup("Other"), other);
    EXPECT_EQ(list.getGroup("same"), nullptr);
    EXPECT_EQ(GroupList().getGroup("Same"), nullptr);

    // Copies share the one index and the groups it points into.
    const GroupList copy = list;
    EXPECT_EQ(copy.getGroup("Other"), list.getGroup("Other"));
    EXPECT_EQ(copy, list);
    EXPECT_NE(copy, GroupList({first, other}));
    EXPECT_EQ(GroupList({first}), GroupList({first}));
    EXPECT_EQ(list.size(), 3);
}

TEST(DelayState, SortsMeasuredThenUnknownThenTimeoutsThenFailures)
{
    std::vector<DelayState> states{{-2, false}, {0, false}, {120, false}, {-1, false}, {35, false}};
    std::sort(states.begin(), states.end());
    std::vector<std::int64_t> delays;
    for (const DelayState &state : states) {
        delays.push_back(state.delay);
    }
    EXPECT_EQ(delays, (std::vector<std::int64_t>{35, 120, 0, -1, -2}));

    // With equal delays the entry whose second field is true comes first. Negative values follow
    // no plain numeric order: -1 precedes -2, yet -5 precedes -2 as well.
    const struct {
        DelayState a;
        DelayState b;
        int expected;
    } cases[] = {
        {{80, false}, {120, false}, -1},
        {{500, false}, {0, false}, -1},
        {{0, false}, {-1, false}, -1},
        {{-1, false}, {-2, false}, -1},
        {{-5, false}, {-2, false}, -1},
        {{100, true}, {100, false}, -1},
        {{100, false}, {100, true}, 1},
        {{100, true}, {100, true}, 0},
        {{0, false}, {0, false}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.a.compareTo(c.b), c.expected)
            << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
        // Swapping the operands must flip the sign and leave 0 as it is, otherwise the comparison
        // would not describe one consistent order.
        EXPECT_EQ(c.b.compareTo(c.a), -c.expected);
    }
    EXPECT_EQ(DelayState({35, true}).toString(), "DelayState(delay: 35, group: true)");
}
