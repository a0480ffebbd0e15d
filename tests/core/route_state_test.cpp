/*
 * Checks when a recorded RouteStamp still counts as fresh against the current RouteState, along
 * with equality of the two records and the lookup of probe entries. The freshness tests start from
 * a state and a stamp that agree, then alter one side and look at isFresh. A chain lists the node
 * first and the outermost group last, and each group's pick is held against the name just before
 * it.
 */
#include "core/route_state.h"
#include "core/routed_probe_records.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// The epochs, version and flag here are the ones stampOf uses, 3, 7, 2 and true. Change them in
// both helpers together, or the rows expected to be fresh fail.
RouteState syncedRoute(QMap<QString, QString> picks)
{
    RouteState state;
    state.coreEpoch = 3;
    state.picksVersion = 7;
    state.hostEpoch = 2;
    state.proxied = true;
    state.synced = true;
    state.picks = std::move(picks);
    return state;
}

RouteStamp stampOf(QStringList chains)
{
    return RouteStamp{3, 7, 2, true, std::move(chains)};
}

} // namespace

// The picks are inserted in opposite orders, so equality and hash must not depend on insertion
// order.
TEST(RouteStateRecord, EqualityComparesPicksAsAMapAndEveryOtherField)
{
    RouteState a;
    a.picks.insert(QStringLiteral("S"), QStringLiteral("A"));
    a.picks.insert(QStringLiteral("A"), QStringLiteral("N"));
    RouteState b;
    b.picks.insert(QStringLiteral("A"), QStringLiteral("N"));
    b.picks.insert(QStringLiteral("S"), QStringLiteral("A"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());

    auto other = a;
    other.resumes = 1;
    EXPECT_NE(a, other);
    // Resets to a before each change, so one differing field at a time has to cause the
    // inequality.
    other = a;
    other.live = true;
    EXPECT_NE(a, other);
    other = a;
    other.picks[QStringLiteral("S")] = QStringLiteral("B");
    EXPECT_NE(a, other);
}

TEST(RouteStateRecord, InitialStateIsUnsyncedAndEmpty)
{
    const RouteState state;
    EXPECT_EQ(state.coreEpoch, 0);
    EXPECT_EQ(state.picksVersion, 0);
    EXPECT_TRUE(state.picks.isEmpty());
    EXPECT_FALSE(state.synced);
    EXPECT_FALSE(state.live);
    EXPECT_FALSE(state.isFresh(RouteStamp{}));
}

TEST(RouteStampRecord, ChainsCompareAsLists)
{
    EXPECT_EQ(stampOf({"P", "G"}), stampOf({"P", "G"}));
    EXPECT_NE(stampOf({"P", "G"}), stampOf({"G", "P"}));
}

// A stamp whose chain is node N, then group A, then group S.
TEST(RouteStateFreshness, ChainTable)
{
    struct Row {
        const char *name;
        QMap<QString, QString> picks;
        bool fresh;
    };
    // For the chain N, A, S, the pick of A is compared with N and the pick of S with A. With A
    // picking M, M differs from N and the stamp is stale. A group without a pick is no mismatch,
    // and a group off the chain, such as Other, has no influence.
    const QList<Row> rows{
        {"S picks A, A picks N", {{"S", "A"}, {"A", "N"}}, true},
        {"A has no pick", {{"S", "A"}}, true},
        {"S has no pick", {{"A", "N"}}, true},
        {"neither has a pick", {}, true},
        {"a group off the chain changes", {{"S", "A"}, {"A", "N"}, {"Other", "X"}}, true},
        {"A picks another member", {{"S", "A"}, {"A", "M"}}, false},
        {"S picks another member than A", {{"S", "B"}, {"A", "N"}}, false},
        {"S picks another member, A has no pick", {{"S", "B"}}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto state = syncedRoute(row.picks);
        // The selection version is not compared along a chain.
        state.picksVersion = 99;
        EXPECT_EQ(state.isFresh(stampOf({"N", "A", "S"})), row.fresh);
    }
}

TEST(RouteStateFreshness, ConditionsOutsideTheChain)
{
    const auto state = syncedRoute({{"S", "A"}, {"A", "N"}});
    struct Row {
        const char *name;
        RouteStamp stamp;
        bool fresh;
    };
    // Starts from the stamp of the first row, which is fresh, so the change made is what turns the
    // result.
    const auto changed = [](auto change) {
        auto stamp = stampOf({"N", "A", "S"});
        change(stamp);
        return stamp;
    };
    // With an empty chain there are no picks to compare, so the selection version decides: 7
    // against 7 is fresh, 6 against 7 is not. A single name has no group after it, hence no pick
    // to check.
    const QList<Row> rows{
        {"same route", stampOf({"N", "A", "S"}), true},
        {"other core epoch", changed([](RouteStamp &s) { s.coreEpoch = 4; }), false},
        {"other host epoch", changed([](RouteStamp &s) { s.hostEpoch = 1; }), false},
        {"other proxied flag", changed([](RouteStamp &s) { s.proxied = false; }), false},
        {"empty chain, same version", stampOf({}), true},
        {"empty chain, other version", changed([](RouteStamp &s) {
             s.chains.clear();
             s.picksVersion = 6;
         }),
            false},
        {"a single name is fresh whatever the picks", stampOf({"N"}), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(state.isFresh(row.stamp), row.fresh);
    }
}

TEST(RouteStateFreshness, FalseForEveryStampWhileUnsynced)
{
    // Both stamps below are fresh against this same state while synced is true, so the flag alone
    // has to refuse them.
    auto state = syncedRoute({{"S", "A"}, {"A", "N"}});
    state.synced = false;
    EXPECT_FALSE(state.isFresh(stampOf({"N", "A", "S"})));
    EXPECT_FALSE(state.isFresh(stampOf({})));
}

TEST(RoutedProbeStateRecord, EntryOfAMissingKeyIsEmpty)
{
    RoutedProbeState<QString, int> state;
    state.entries.insert(QStringLiteral("a"), ProbeEntry<int>{ProbePhase::fresh, 5, stampOf({})});
    EXPECT_EQ(state.entryOf(QStringLiteral("a")).value, 5);
    // A missing key yields a default entry, so callers needn't check for the key first.
    EXPECT_EQ(state.entryOf(QStringLiteral("b")), ProbeEntry<int>{});
    EXPECT_EQ(state.entryOf(QStringLiteral("b")).phase, ProbePhase::empty);

    auto copy = state;
    EXPECT_EQ(copy, state);
    copy.entries[QStringLiteral("a")].phase = ProbePhase::failed;
    EXPECT_NE(copy, state);
}
