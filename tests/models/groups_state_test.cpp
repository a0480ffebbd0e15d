/*
 * Checks that GroupsState compares groups by their structure and ignores which proxy is currently
 * selected. GroupsState::of blanks the selections while building, so equality and hash never see
 * them, whereas names and order still count.
 */
#include "models/groups_state.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

Group group(const QString &now, const QString &nestedNow)
{
    Group g;
    g.name = QStringLiteral("Proxy");
    g.now = now;
    g.all = {Proxy{QStringLiteral("a"), QStringLiteral("Shadowsocks"), std::nullopt},
        Proxy{QStringLiteral("Auto"), QStringLiteral("URLTest"), nestedNow}};
    return g;
}

} // namespace

TEST(GroupsState, ASelectionAloneLeavesItEqual)
{
    const GroupsState before = GroupsState::of({group(QStringLiteral("a"), QStringLiteral("x"))});
    const GroupsState after = GroupsState::of({group(QStringLiteral("Auto"), QStringLiteral("y"))});
    EXPECT_EQ(before, after);
    EXPECT_EQ(before.hash(), after.hash());
    // The selection is blanked to an empty string, not to a missing value, since an optional
    // without a value would not equal QString(). It happens on the group and on its nested
    // proxies.
    EXPECT_EQ(before.value[0].now, QString());
    EXPECT_EQ(before.value[0].all[1].now, QString());
}

TEST(GroupsState, OtherGroupsOrAnotherOrderAreAChange)
{
    Group renamed = group(QString(), QString());
    renamed.name = QStringLiteral("Other");
    const Group plain = group(QString(), QString());
    EXPECT_NE(GroupsState::of({plain}), GroupsState::of({renamed}));
    EXPECT_NE(GroupsState::of({plain, renamed}), GroupsState::of({renamed, plain}));
}

TEST(GroupsState, TextFormNamesTheRecord)
{
    EXPECT_EQ(GroupsState{}.toString(), QStringLiteral("GroupsState(value: [])"));
}
