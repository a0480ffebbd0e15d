/*
 * Tests the profile list against a database: a change shows in the list at once, its rows are
 * written later, and a refused write takes the change back. The fixtures build on each other. The
 * first keeps the list watched, the next adds a custom profile that refers to the label "A", and
 * the last adds a provider and rules that use the same label. A test seeds rows, changes a list
 * through its notifier and checks it before any write has run. It then waits with writesDone() and
 * drain() and compares the list with the stored rows.
 */
#include "database/profile_list.h"

#include "database/conversions.h"
#include "database/daos.h"
#include "database/table_ops.h"
#include "live_list_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The id ends the url, so two ids give two urls. The id and type are set after Profile::normal()
// and replace whatever it chose.
Profile profileOf(std::int64_t id, const QString &label, ProfileType type = ProfileType::url)
{
    Profile profile = Profile::normal(label, QStringLiteral("https://example.com/%1").arg(id));
    profile.id = id;
    profile.type = type;
    return profile;
}

class ProfilesTest : public LiveListTest {
protected:
    void SetUp() override
    {
        LiveListTest::SetUp();
        // The callback is empty because the tests read the list through profiles(); the
        // subscription is there to keep the list watched.
        watching_ = container_->listen(profilesProvider, [](const QList<Profile> &) {});
        drain();
    }
    void TearDown() override
    {
        // Fixtures undo their SetUp() in reverse: the subscription came from container_, which the
        // base fixture owns, so it is closed before the base is torn down.
        watching_.close();
        LiveListTest::TearDown();
    }

    Profiles &profiles() { return container_->notifier(profilesProvider); }
    QList<Profile> stored() { return runTask(db().profilesDao().query()); }

    /// Stores the profiles and waits until the list shows them.
    void seed(const QList<Profile> &seeded)
    {
        // Goes straight to the DAO and finishes one write before the next, so none of the list's
        // own optimistic writes are involved.
        for (const Profile &profile : seeded) {
            (void)runTask(db().profilesDao().put(db(), profile));
        }
        drain();
    }

    /// Records every label written to the profiles table from now on.
    void recordWrites()
    {
        // TEMP tables and triggers belong to the connection that creates them, so the recorded
        // writes are those made through that connection. Deletes are not recorded.
        exec(QStringLiteral("CREATE TEMP TABLE written (id INTEGER, label TEXT)"));
        // arg() replaces both places of %1, which gives note_INSERT AFTER INSERT and note_UPDATE
        // AFTER UPDATE.
        for (const char *kind : {"INSERT", "UPDATE"}) {
            exec(QStringLiteral("CREATE TEMP TRIGGER note_%1 AFTER %1 ON profiles BEGIN INSERT INTO written VALUES "
                                "(new.id, new.label); END")
                     .arg(QLatin1String(kind)));
        }
    }

    // Keeps the order of the list, so comparing the result checks positions as well as names.
    QStringList labels()
    {
        QStringList out;
        for (const Profile &profile : profiles().state()) {
            out.append(profile.label);
        }
        return out;
    }

    ProviderSubscription watching_;
};

TEST_F(ProfilesTest, PutShowsAtOnceAndANewProfileGoesOnTop)
{
    seed({profileOf(1, QStringLiteral("one"))});
    profiles().put(profileOf(2, QStringLiteral("two")));
    EXPECT_EQ(labels(), (QStringList{"two", "one"}));
    // Profile 3 is new but asks for a label that profile 2 already has. It lands on top too, so
    // first() is the one that must have been given another label.
    profiles().put(profileOf(3, QStringLiteral("two")));
    // Labels stay unique.
    EXPECT_NE(profiles().state().first().label, QStringLiteral("two"));
    // The writes have to finish and their notifications have to arrive. Three entries afterwards
    // show that reading the stored rows back neither doubles nor drops a profile.
    runTask(profiles().writesDone());
    drain();
    EXPECT_EQ(profiles().state().size(), 3);
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(ProfilesTest, TheStreamFollowsTheTableAndLivesAsLongAsTheList)
{
    seed({profileOf(1, QStringLiteral("one"))});
    EXPECT_TRUE(container_->exists(profilesStreamProvider)) << "the list keeps the query running";
    const AsyncValue<QList<Profile>> streamed = container_->read(profilesStreamProvider);
    // Stops here if the stream has no value yet, because the next line dereferences it.
    ASSERT_TRUE(streamed.hasValue());
    EXPECT_EQ(streamed.value()->size(), 1);
    // A row written behind the list's back still reaches it through the stream.
    (void)runTask(db().profilesDao().put(db(), profileOf(2, QStringLiteral("two"))));
    drain();
    EXPECT_EQ(container_->read(profilesStreamProvider).value()->size(), 2);
    EXPECT_EQ(profiles().state().size(), 2);
}

TEST_F(ProfilesTest, APutFollowedByADeleteStoresNothingAndDeletesTheRow)
{
    recordWrites();
    profiles().put(profileOf(5, QStringLiteral("five")));
    // The task is held so that the list can be checked before the deletion is waited for. Nothing
    // runs between put() and del(), so the put's write finds profile 5 gone when its turn comes.
    QCoro::Task<void> deleting = profiles().del(5);
    EXPECT_TRUE(profiles().state().isEmpty());
    runTask(std::move(deleting));
    drain();
    // An insert followed by a delete would also leave the profiles table empty. Only the recorded
    // writes show that the row was never stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM written")), 0);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(profiles().state().isEmpty());
}

TEST_F(ProfilesTest, TwoQuickPutsStoreOnlyTheSecondVersion)
{
    seed({profileOf(1, QStringLiteral("one"))});
    recordWrites();
    profiles().put(profileOf(1, QStringLiteral("first")));
    profiles().put(profileOf(1, QStringLiteral("second")));
    runTask(profiles().writesDone());
    drain();
    // DISTINCT, because both queued writes may store the profile. What counts is that each of them
    // stores the newest version, so "first" never appears.
    const ResultSet rs = query(QStringLiteral("SELECT DISTINCT label FROM written"));
    ASSERT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(std::get<QString>(rs.at(0, 0)), QStringLiteral("second"));
    EXPECT_EQ(labels(), (QStringList{"second"}));
}

TEST_F(ProfilesTest, AFailedPutRestoresTheListUnlessASecondPutReplacedIt)
{
    seed({profileOf(1, QStringLiteral("one"))});
    // Refuses only rows labelled 'bad', so the same trap serves both halves of the test.
    failWrites(QStringLiteral("profiles"), QStringLiteral("new.label = 'bad'"), false);
    profiles().put(profileOf(1, QStringLiteral("bad")));
    EXPECT_EQ(labels(), (QStringList{"bad"}));
    runTask(profiles().writesDone());
    drain();
    EXPECT_EQ(labels(), (QStringList{"one"}));
    EXPECT_EQ(host_->notices.size(), 1);
    EXPECT_EQ(logged(QStringLiteral("Optimistic database write failed: ")), 1);

    // Both puts happen before either write runs, so the first write already finds "good" in the
    // list and the trap is not hit.
    profiles().put(profileOf(2, QStringLiteral("bad")));
    profiles().put(profileOf(2, QStringLiteral("good")));
    runTask(profiles().writesDone());
    drain();
    // Both writes stored the newest version, so neither failed.
    EXPECT_EQ(stored(), profiles().state());
    EXPECT_TRUE(labels().contains(QStringLiteral("good")));
    EXPECT_EQ(host_->notices.size(), 1);
}

TEST_F(ProfilesTest, AFailingDeleteBringsTheProfileBackAndFailsTheCall)
{
    seed({profileOf(1, QStringLiteral("one"))});
    const QList<Profile> before = profiles().state();
    failWrites(QStringLiteral("profiles"));
    QCoro::Task<void> deleting = profiles().del(1);
    EXPECT_TRUE(profiles().state().isEmpty());
    // A failed del() throws to whoever awaits it, unlike a failed put(), which ends in a notice.
    // By then the list is already restored, with no drain() needed.
    EXPECT_ANY_THROW(runTask(std::move(deleting)));
    EXPECT_EQ(profiles().state(), before);
    // The caller handles it: nothing is shown.
    EXPECT_TRUE(host_->notices.isEmpty());
}

TEST_F(ProfilesTest, ReorderWritesOnlyTheProfilesWhoseOrderChanged)
{
    // The orders 0 and 1 already match the positions, so handing the same list back leaves nothing
    // to write.
    Profile a = profileOf(1, QStringLiteral("a"));
    a.order = 0;
    Profile b = profileOf(2, QStringLiteral("b"));
    b.order = 1;
    seed({a, b});
    recordWrites();
    profiles().reorder(profiles().state());
    runTask(profiles().writesDone());
    drain();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM written")), 0);

    // Swapping two profiles changes the position of both, so the count goes from 0 to 2.
    profiles().reorder({profiles().state()[1], profiles().state()[0]});
    runTask(profiles().writesDone());
    drain();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM written")), 2);
    EXPECT_EQ(labels(), (QStringList{"b", "a"}));
}

// Profile 1 is a url profile labelled "A". Custom profile 10 refers to it by that label in three
// places: a proxy provider override, the key of a nameserver policy, and the JSON list in its
// group's use column.
class RelabelTest : public ProfilesTest {
protected:
    void SetUp() override
    {
        ProfilesTest::SetUp();
        Profile custom = profileOf(10, QStringLiteral("mine"), ProfileType::custom);
        custom.overrides.proxyProviders.append({QStringLiteral("A"), ProxyProviderOptions{}});
        custom.overrides.dns.nameserverPolicy.append({QStringLiteral("rule-set:A"), QStringLiteral("1.1.1.1")});
        seed({profileOf(1, QStringLiteral("A")), custom});
        exec(QStringLiteral("INSERT INTO proxy_groups (id, profile_id, name, type, use, definition) VALUES "
                            "(1, 10, 'g', 'select', '[\"A\"]', '{}')"));
    }

    QString groupUse() { return std::get<QString>(query(QStringLiteral("SELECT use FROM proxy_groups")).at(0, 0)); }
    // Returns a copy of profile 10. It must be in the list, since the result is dereferenced
    // without a check.
    Profile custom() { return *ProfilesExt::getProfile(profiles().state(), 10); }
};

TEST_F(RelabelTest, RelabellingAUrlProfileRewritesTheCustomProfilesThatUseIt)
{
    profiles().put(profileOf(1, QStringLiteral("B")));
    // The override is part of a profile in the list, so it changes together with put(). The group
    // is read from its table and can only be checked once the write is done.
    EXPECT_EQ(custom().overrides.proxyProviders.first().first, QStringLiteral("B"));
    runTask(profiles().writesDone());
    drain();
    EXPECT_EQ(groupUse(), QStringLiteral("[\"B\"]"));
    EXPECT_EQ(stored(), profiles().state());
    EXPECT_EQ(custom().overrides.proxyProviders.first().first, QStringLiteral("B"));
}

TEST_F(RelabelTest, AFailedRelabelLeavesGroupsAndProfilesAsTheyWere)
{
    const QList<Profile> before = profiles().state();
    // Only the relabelled profile 1 matches. Profile 10 is labelled "mine" and gets past the trap,
    // so the failure comes in the middle of the transaction.
    failWrites(QStringLiteral("profiles"), QStringLiteral("new.label = 'B'"), false);
    profiles().put(profileOf(1, QStringLiteral("B")));
    runTask(profiles().writesDone());
    drain();
    // The custom profile and the group were written before the failing row:
    // the one transaction takes them back too.
    EXPECT_EQ(groupUse(), QStringLiteral("[\"A\"]"));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(profiles().state(), before);
    EXPECT_EQ(host_->notices.size(), 1);
}

// Adds a provider labelled "A" and three rules that name it, on top of the custom profile that the
// base fixture stores.
class ClashProvidersTest : public RelabelTest {
protected:
    void SetUp() override
    {
        RelabelTest::SetUp();
        providers_ = container_->listen(clashProvidersProvider, [](const AsyncValue<QList<ClashProvider>> &) {});
        ClashProvider provider;
        provider.id = 1;
        provider.label = QStringLiteral("A");
        provider.url = QStringLiteral("https://example.com/a");
        (void)runTask(put(db(), ClashProvidersCompanionExt::toCompanion(provider)));
        // Rule 1 belongs to profile 10 and names the provider in its own column. Rule 2 does the
        // same but has no profile, which makes it global. Rule 3 belongs to profile 10 and names
        // it inside the content of an AND rule.
        exec(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action, content, rule_provider, \"order\") "
                            "VALUES (1, 10, 'RULE_SET', NULL, 'A', 'a0'), (2, NULL, 'RULE_SET', NULL, 'A', 'a0'), "
                            "(3, 10, 'AND', '((RULE-SET,A),(DOMAIN,x))', NULL, 'a1')"));
        drain();
    }
    void TearDown() override
    {
        providers_.close();
        RelabelTest::TearDown();
    }

    ClashProviders &providers() { return container_->notifier(clashProvidersProvider); }
    // Fits only rows where the column is set, because std::get expects a QString: rules 1 and 2,
    // not rule 3.
    QString ruleProviderOf(int id)
    {
        return std::get<QString>(
            query(QStringLiteral("SELECT rule_provider FROM rules WHERE id = ?"), {std::int64_t(id)}).at(0, 0));
    }

    // Of the seeded rules only rule 3 has content; the other two hold NULL there.
    QString contentOf(int id)
    {
        return std::get<QString>(
            query(QStringLiteral("SELECT content FROM rules WHERE id = ?"), {std::int64_t(id)}).at(0, 0));
    }

    ProviderSubscription providers_;
};

TEST_F(ClashProvidersTest, ALabelChangeReachesTheCustomRulesAndOverridesButNotTheGlobalRules)
{
    ASSERT_EQ(providers().value().size(), 1);
    ClashProvider renamed = providers().value().first();
    renamed.label = QStringLiteral("B");
    providers().put(renamed);
    EXPECT_EQ(providers().value().first().label, QStringLiteral("B"));
    runTask(profiles().writesDone());
    drain();
    EXPECT_EQ(ruleProviderOf(1), QStringLiteral("B"));
    EXPECT_EQ(ruleProviderOf(2), QStringLiteral("A"));
    // Only the name after RULE-SET changes; the DOMAIN condition beside it stays as it was.
    EXPECT_EQ(contentOf(3), QStringLiteral("((RULE-SET,B),(DOMAIN,x))"));
    EXPECT_EQ(custom().overrides.dns.nameserverPolicy.first().first, QStringLiteral("rule-set:B"));
    EXPECT_EQ(stored(), profiles().state());
    EXPECT_EQ(runTask(db().clashProvidersDao().query().get()), providers().value());
}

TEST_F(ClashProvidersTest, AFailedLabelChangeBringsBothListsAndEveryRowBack)
{
    const QList<ClashProvider> providersBefore = providers().value();
    const QList<Profile> profilesBefore = profiles().state();
    // The condition 1 is true for every row, so the first write to profiles is refused, whichever
    // profile it stores.
    failWrites(QStringLiteral("profiles"), QStringLiteral("1"), false);
    ClashProvider renamed = providersBefore.first();
    renamed.label = QStringLiteral("B");
    providers().put(renamed);
    runTask(profiles().writesDone());
    drain();
    EXPECT_EQ(providers().value(), providersBefore);
    EXPECT_EQ(profiles().state(), profilesBefore);
    EXPECT_EQ(ruleProviderOf(1), QStringLiteral("A"));
    EXPECT_EQ(contentOf(3), QStringLiteral("((RULE-SET,A),(DOMAIN,x))"));
    EXPECT_EQ(runTask(db().clashProvidersDao().query().get()), providersBefore);
    EXPECT_EQ(stored(), profilesBefore);
    // Two lists are rolled back, but it was one change, so there is one notice.
    EXPECT_EQ(host_->notices.size(), 1);
}

} // namespace
