/*
 * Checks which groups the node views offer for choice and which node counts as the current one.
 * Both answers come from providers that combine the seeded groups, the stored selections and the
 * mode, so a test seeds a container, reads the provider and, in one case, changes a selection and
 * reads again. The walk to the current node goes from group to group, and the tests pin where it
 * ends.
 */
#include "enum/enum_table.h"
#include "providers/state_fixture.h"
#include "tovrin/views/nodes/tovrin_nodes.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::group;

// Keeps the order of the groups, so a comparison also fails when the right groups come in the
// wrong order.
QStringList namesOf(const QList<Group> &groups)
{
    QStringList names;
    for (const Group &g : groups) {
        names.append(g.name);
    }
    return names;
}

// GLOBAL over everything, Proxy (selects Auto or a node), Auto (url-test),
// an empty selector, a relay and a fallback.
test::SeededState serviceGroups(Mode mode)
{
    test::SeededState seeded;
    // Streaming is the second selector with members, so the expected lists show more than one
    // group. Empty fails for lack of members, and Auto, Chain and Backup fail on their type.
    seeded.groups = {
        group("GLOBAL", {"Proxy", "Auto", "🇯🇵 Tokyo"}, GroupType::Selector, QStringLiteral("Proxy")),
        group("Proxy", {"Auto", "🇯🇵 Tokyo", "HK-01"}, GroupType::Selector, QStringLiteral("Auto")),
        group("Auto", {"🇯🇵 Tokyo", "HK-01"}, GroupType::URLTest, QStringLiteral("HK-01")),
        group("Empty", {}, GroupType::Selector),
        group("Chain", {"Auto"}, GroupType::Relay),
        group("Backup", {"HK-01"}, GroupType::Fallback, QStringLiteral("HK-01")),
        group("Streaming", {"🇯🇵 Tokyo"}, GroupType::Selector, QStringLiteral("🇯🇵 Tokyo")),
    };
    seeded.selectedMap = {{"Proxy", "Auto"}};
    seeded.config.patchClashConfig.mode = mode;
    return seeded;
}

// GLOBAL is a selector with members like the others, yet it is offered in global mode only. Direct
// mode offers nothing, although the groups are still there.
TEST(TovrinGroups, OfferSelectorsWithMembersAndGlobalFirstInGlobalMode)
{
    const struct {
        Mode mode;
        QStringList names;
    } cases[] = {
        {Mode::rule, {"Proxy", "Streaming"}},
        {Mode::global, {"GLOBAL", "Proxy", "Streaming"}},
        {Mode::direct, {}},
    };
    for (const auto &c : cases) {
        ProviderContainer container(serviceGroups(c.mode).overrides());
        EXPECT_EQ(namesOf(container.read(tovrinGroupsProvider)), c.names) << toWord(c.mode).toStdString();
    }
}

TEST(TovrinCurrentNode, FollowsNestedGroupsAtMostFourHops)
{
    {
        // Proxy selects Auto, whose core choice is HK-01.
        ProviderContainer container(serviceGroups(Mode::rule).overrides());
        EXPECT_EQ(container.read(tovrinCurrentNodeProvider), QStringLiteral("HK-01"));
        // A selection made at run time wins over the choice Auto that the group Proxy was seeded
        // with, and the provider follows it without a new container.
        test::select(container, "Proxy", "🇯🇵 Tokyo");
        EXPECT_EQ(container.read(tovrinCurrentNodeProvider), QStringLiteral("🇯🇵 Tokyo"));
    }
    {
        // A chain of six groups: four hops from L0's selection L1 end at L5.
        test::SeededState seeded;
        // L0 is the only selector, so the walk starts there. L5 is itself a group that chooses L6,
        // and L6 is no group, so a walk without a limit would answer L6. Stopping at L5 shows that
        // the limit is what ended it.
        for (int i = 0; i < 6; ++i) {
            seeded.groups.append(group(QStringLiteral("L%1").arg(i), {QStringLiteral("L%1").arg(i + 1)},
                i == 0 ? GroupType::Selector : GroupType::URLTest, QStringLiteral("L%1").arg(i + 1)));
        }
        ProviderContainer container(seeded.overrides());
        EXPECT_EQ(container.read(tovrinCurrentNodeProvider), QStringLiteral("L5"));
    }
    {
        // A group whose choice is a notice stops there; no groups: none.
        test::SeededState seeded;
        // The last choice is an informational name and not a node one can use, so the answer is
        // the group that holds it.
        seeded.groups = {group("Proxy", {"Auto"}, GroupType::Selector, QStringLiteral("Auto")),
            group("Auto", {"Expire: 2027-01-01"}, GroupType::URLTest, QStringLiteral("Expire: 2027-01-01"))};
        ProviderContainer container(seeded.overrides());
        EXPECT_EQ(container.read(tovrinCurrentNodeProvider), QStringLiteral("Auto"));
        ProviderContainer empty(test::SeededState{}.overrides());
        EXPECT_EQ(empty.read(tovrinCurrentNodeProvider), std::nullopt);
    }
}

} // namespace
} // namespace tovrin
