/*
 * Tests the list of global rules, which is sorted by text keys such as "a0" and "a1", and the
 * OptimisticWrites counter. A change picks new keys and shows in the list at once; drain() then
 * runs the writes, and the list must equal the stored rows. Refused writes are rolled back unless
 * a later change has replaced what they set. The last test drives the counter by hand to show when
 * notifications are dropped and when one read-back makes up for them.
 */
#include "database/rule_lists.h"

#include "database/daos.h"
#include "live_list_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The host becomes the content of a DOMAIN rule. An empty profileId makes the rule global, and
// without an order the list has to choose the key.
Rule globalRule(std::int64_t id, const QString &host, std::optional<QString> order = std::nullopt)
{
    Rule rule = Rule::parse(QStringLiteral("DOMAIN,%1,DIRECT").arg(host), id);
    rule.profileId = std::nullopt;
    rule.order = std::move(order);
    return rule;
}

class GlobalRulesTest : public LiveListTest {
protected:
    void SetUp() override
    {
        LiveListTest::SetUp();
        watching_ = container_->listen(globalRulesProvider, [](const AsyncValue<QList<Rule>> &) {});
        drain();
    }
    void TearDown() override
    {
        watching_.close();
        LiveListTest::TearDown();
    }

    GlobalRules &rules() { return container_->notifier(globalRulesProvider); }

    /// Seeds rows behind the list's back and waits until it shows them.
    void seed(const QList<Rule> &seeded)
    {
        for (const Rule &rule : seeded) {
            (void)runTask(db().rulesDao().putRule(db(), rule));
        }
        drain();
    }

    QList<Rule> stored() { return runTask(db().rulesDao().queryGlobalRules().get()); }

    // A rule without a key shows as "-", so a missing key fails a comparison instead of being
    // dereferenced.
    QStringList keys()
    {
        QStringList out;
        for (const Rule &rule : rules().value()) {
            out.append(rule.order.value_or(QStringLiteral("-")));
        }
        return out;
    }

    ProviderSubscription watching_;
};

TEST_F(GlobalRulesTest, PutShowsTheListBeforeAnySqlRunsAndStoresIt)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a1"))});
    rules().put(globalRule(2, QStringLiteral("b")));
    // Nothing has run on the connection yet: the list alone has changed.
    ASSERT_EQ(rules().value().size(), 2);
    EXPECT_EQ(rules().value().first().id, 2);
    // Keys compare as text, so a rule on top needs one that sorts before "a1".
    EXPECT_LT(*rules().value().first().order, QStringLiteral("a1"));
    drain();
    EXPECT_EQ(stored(), rules().value());
}

TEST_F(GlobalRulesTest, PutKeepsAKnownRuleInPlaceAndItsKey)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a1")),
        globalRule(2, QStringLiteral("b"), QStringLiteral("a2"))});
    // Passes the same key again and changes only the content, so the rule stays second.
    rules().put(globalRule(2, QStringLiteral("changed"), QStringLiteral("a2")));
    ASSERT_EQ(rules().value().size(), 2);
    EXPECT_EQ(rules().value()[1].content, QStringLiteral("changed"));
    drain();
    EXPECT_EQ(stored(), rules().value());
}

TEST_F(GlobalRulesTest, PutAllIntoAnEmptyListGivesAscendingKeysFromA0)
{
    rules().putAll(
        {globalRule(1, QStringLiteral("x")), globalRule(2, QStringLiteral("y")), globalRule(3, QStringLiteral("z"))});
    // The keys follow the order of the argument: the first rule gets the smallest one.
    EXPECT_EQ(keys(), (QStringList{"a0", "a1", "a2"}));
    drain();
    EXPECT_EQ(stored(), rules().value());
}

TEST_F(GlobalRulesTest, PutAllGoesOnTopOfTheList)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a0"))});
    // The two rules go above rule 1 as a block and keep their own order, so both keys have to sort
    // before "a0".
    rules().putAll({globalRule(2, QStringLiteral("x")), globalRule(3, QStringLiteral("y"))});
    ASSERT_EQ(rules().value().size(), 3);
    EXPECT_EQ(rules().value()[0].id, 2);
    EXPECT_EQ(rules().value()[1].id, 3);
    EXPECT_LT(*rules().value()[1].order, QStringLiteral("a0"));
    drain();
    EXPECT_EQ(stored(), rules().value());
}

TEST_F(GlobalRulesTest, MovingTheFirstRuleLastWritesOnlyThatRule)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a0")),
        globalRule(2, QStringLiteral("b"), QStringLiteral("a1")),
        globalRule(3, QStringLiteral("c"), QStringLiteral("a2"))});
    exec(QStringLiteral("CREATE TEMP TABLE written (id INTEGER)"));
    // Records updates only, which is enough here because all three rows exist before the move.
    exec(QStringLiteral("CREATE TEMP TRIGGER note_write AFTER UPDATE ON rules BEGIN INSERT INTO written VALUES "
                        "(new.id); END"));
    // Moves index 0 to index 2, so the ids go from 1, 2, 3 to 2, 3, 1. Rule 1 needs a key after
    // "a2"; the other two keep theirs, so one row is written.
    rules().order(0, 2);
    EXPECT_EQ(rules().value()[2].id, 1);
    EXPECT_GT(*rules().value()[2].order, QStringLiteral("a2"));
    drain();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM written")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT id FROM written")), 1);
    EXPECT_EQ(stored(), rules().value());
}

TEST_F(GlobalRulesTest, MovingBetweenEqualKeysThrowsAndChangesNothing)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a0")),
        globalRule(2, QStringLiteral("b"), QStringLiteral("a0")),
        globalRule(3, QStringLiteral("c"), QStringLiteral("a1"))});
    const QList<Rule> before = rules().value();
    // Would put rule 3 between rules 1 and 2, which both have "a0", and no key sorts between two
    // equal ones. The error comes before the list is changed or a write is queued.
    EXPECT_THROW(rules().order(2, 1), OrderKeyError);
    EXPECT_EQ(rules().value(), before);
    EXPECT_EQ(rules().pendingWrites(), 0);
}

TEST_F(GlobalRulesTest, DelAllRemovesTheRowsAndUnknownIdsChangeNothing)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a0")),
        globalRule(2, QStringLiteral("b"), QStringLiteral("a1"))});
    rules().delAll({1});
    ASSERT_EQ(rules().value().size(), 1);
    EXPECT_EQ(rules().value().first().id, 2);
    drain();
    EXPECT_EQ(stored(), rules().value());

    const QList<Rule> before = rules().value();
    // No rule has id 77, so neither the list nor the table may change.
    rules().delAll({77});
    EXPECT_EQ(rules().value(), before);
    drain();
    EXPECT_EQ(stored(), before);
}

TEST_F(GlobalRulesTest, AFailedWriteRestoresTheListAndIsReportedOnce)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a0"))});
    const QList<Rule> before = rules().value();
    failWrites(QStringLiteral("rules"));
    rules().put(globalRule(2, QStringLiteral("b")));
    EXPECT_EQ(rules().value().size(), 2);
    drain();
    EXPECT_EQ(rules().value(), before);
    ASSERT_EQ(host_->notices.size(), 1);
    EXPECT_EQ(host_->notices.first().first, QStringLiteral("Failed to save the change; it has been rolled back"));
    EXPECT_EQ(host_->notices.first().second, MessageLevel::error);
    EXPECT_EQ(logged(QStringLiteral("Optimistic database write failed: ")), 1);
    // The reason for the failure goes to the log, while the notice holds only the fixed sentence.
    EXPECT_EQ(logged(QStringLiteral("refused")), 1);
    EXPECT_EQ(stored(), before);
}

TEST_F(GlobalRulesTest, AFailedWriteNeverUndoesALaterChange)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a0"))});
    // Only rule 2 has the content 'b', so its write fails while that of rule 3 goes through.
    failWrites(QStringLiteral("rules"), QStringLiteral("new.content = 'b'"), false);
    rules().put(globalRule(2, QStringLiteral("b")));
    rules().put(globalRule(3, QStringLiteral("c")));
    drain();
    ASSERT_EQ(rules().value().size(), 2);
    // Restoring the list from before the first put would have dropped rule 3 as well. Only rule 2
    // goes, which leaves 3 and 1.
    EXPECT_EQ(rules().value().first().id, 3);
    EXPECT_EQ(rules().value(), stored());
    EXPECT_EQ(host_->notices.size(), 1);
}

TEST_F(GlobalRulesTest, AnEqualListSetLaterIsNotRolledBack)
{
    seed({globalRule(1, QStringLiteral("a"), QStringLiteral("a0"))});
    failWrites(QStringLiteral("rules"));
    rules().put(globalRule(2, QStringLiteral("b")));
    const QList<Rule> shown = rules().value();
    // Equal to what the put set, but a change of its own.
    rules().setList(shown);
    drain();
    // Rule 2 is still shown although its write was refused. The rollback has to recognise its own
    // change; comparing values would take the later list for it.
    EXPECT_EQ(rules().value(), shown);
    EXPECT_EQ(host_->notices.size(), 1);
}

TEST_F(GlobalRulesTest, ABurstOfPutsEndsInOneReadBackEqualToTheDatabase)
{
    for (int i = 0; i < 100; ++i) {
        rules().put(globalRule(i + 1, QStringLiteral("h%1").arg(i)));
    }
    EXPECT_EQ(rules().value().size(), 100);
    // No write has run yet, so each put still counts as pending.
    EXPECT_EQ(rules().pendingWrites(), 100);
    drain();
    EXPECT_EQ(rules().pendingWrites(), 0);
    // One read-back when notifications came while writes were in flight, none
    // when they all came after; never one per write.
    EXPECT_LE(rules().readBacks(), 1);
    EXPECT_EQ(stored(), rules().value());
}

// admit() is true while no write is running. During a write it refuses and remembers that
// something was dropped, and the end of the last write then calls onSettled once.
TEST(OptimisticWritesTest, NotificationsDuringWritesAreDroppedAndOneReadBackFollowsTheLast)
{
    OptimisticWrites writes;
    int settled = 0;
    writes.onSettled = [&] { ++settled; };
    EXPECT_TRUE(writes.admit());
    writes.begin();
    writes.begin();
    EXPECT_FALSE(writes.admit());
    EXPECT_FALSE(writes.admit());
    // One of the two writes is still running, so nothing settles yet and notifications are still
    // refused.
    writes.end();
    EXPECT_EQ(settled, 0);
    EXPECT_FALSE(writes.admit());
    writes.end();
    // Three notifications were refused, but they lead to a single call.
    EXPECT_EQ(settled, 1);
    EXPECT_TRUE(writes.admit());
    // A write that saw no notification settles quietly.
    writes.begin();
    writes.end();
    // The earlier refusals were used up by the first call, so the count stays at 1.
    EXPECT_EQ(settled, 1);
}

} // namespace
