#include "database/daos.h"
#include "database_fixture.h"
#include "support/log_capture.h"

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace tovrin::test {
namespace {

class DaoTest : public DatabaseTest {
protected:
    void insertRule(std::int64_t id, std::optional<std::int64_t> profileId, const QString &action,
        const QString &content, const QString &order, const QString &provider = {})
    {
        exec(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action, content, rule_provider, \"order\") "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
            {id, profileId ? SqlValue(*profileId) : SqlValue{}, action, content,
                provider.isEmpty() ? SqlValue{} : SqlValue(provider), order},
            {TableUpdate{QStringLiteral("rules"), UpdateKind::insert}});
    }

    QList<std::int64_t> ids(const QList<Rule> &rules)
    {
        QList<std::int64_t> out;
        for (const Rule &r : rules) {
            out.append(r.id);
        }
        return out;
    }
};

TEST_F(DaoTest, ProfilesSkipUnreadableRowsAndPutNullOrdersLast)
{
    insertProfile(30);
    insertProfile(20);
    insertProfile(10, QStringLiteral("mystery"));
    insertProfile(40);
    exec(QStringLiteral("UPDATE profiles SET \"order\" = 1 WHERE id = 40"));
    for (int run = 0; run < 2; ++run) {
        LogCapture log;
        const QList<Profile> profiles = runTask(ProfilesDao(db()).query());
        QList<std::int64_t> got;
        for (const Profile &p : profiles) {
            got.append(p.id);
        }
        EXPECT_EQ(got, QList<std::int64_t>({40, 20, 30}));
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), 1) << run;
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Skipped unreadable profiles row: ")));
    }
}

TEST_F(DaoTest, NumbersPastTheirRangeInAFileWrittenElsewhereReadSaturated)
{
    constexpr std::int64_t latestSecond = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    constexpr std::int64_t longestMillis = std::numeric_limits<std::int64_t>::max() / 1000;
    const struct {
        const char *stored; ///< an SQL literal, written into both columns
        const char *storedAs; ///< what SQLite keeps in an INTEGER column
        std::int64_t seconds;
        std::int64_t millis;
    } cases[] = {
        {"1e19", "real", latestSecond, longestMillis},
        {"-1e19", "real", -latestSecond, -longestMillis},
        {"9e999", "real", latestSecond, longestMillis}, // infinity
        {"10000000000000", "integer", latestSecond, 10'000'000'000'000},
        {"1700000000.9", "real", 1'700'000'000, 1'700'000'000},
    };
    for (std::int64_t id = 1; id <= std::ssize(cases); ++id) {
        insertProfile(id);
    }
    runTask(db().close());
    {
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE);
        for (std::int64_t id = 1; id <= std::ssize(cases); ++id) {
            const char *stored = cases[id - 1].stored;
            file.exec("UPDATE profiles SET last_update_date = " + std::string(stored)
                + ", auto_update_duration_millis = " + stored + " WHERE id = " + std::to_string(id));
            EXPECT_EQ(file.execAndGet("SELECT typeof(last_update_date) FROM profiles WHERE id = " + std::to_string(id))
                          .getString(),
                cases[id - 1].storedAs);
        }
    }
    db_ = makeDatabase();

    const QList<Profile> profiles = runTask(ProfilesDao(db()).query());
    ASSERT_EQ(profiles.size(), std::ssize(cases));
    for (const Profile &profile : profiles) {
        const auto &row = cases[profile.id - 1];
        SCOPED_TRACE(row.stored);
        ASSERT_TRUE(profile.lastUpdateDate.has_value());
        EXPECT_EQ(profile.lastUpdateDate->microsecondsSinceEpoch(), row.seconds * 1'000'000);
        EXPECT_EQ(profile.autoUpdateDuration, std::chrono::milliseconds(row.millis));
    }
}

TEST_F(DaoTest, AddedRulesAreTheProfilesOwnThenTheGlobalOnesNotDisabled)
{
    insertProfile(1);
    insertProfile(2);
    insertRule(11, 1, QStringLiteral("DOMAIN"), QStringLiteral("a"), QStringLiteral("a1"));
    insertRule(12, 1, QStringLiteral("DOMAIN"), QStringLiteral("b"), QStringLiteral("a0"));
    insertRule(13, 2, QStringLiteral("DOMAIN"), QStringLiteral("c"), QStringLiteral("a0"));
    insertRule(21, std::nullopt, QStringLiteral("DOMAIN"), QStringLiteral("g1"), QStringLiteral("a2"));
    insertRule(22, std::nullopt, QStringLiteral("DOMAIN"), QStringLiteral("g2"), QStringLiteral("a1"));
    insertRule(23, std::nullopt, QStringLiteral("DOMAIN"), QStringLiteral("g3"), QStringLiteral("a0"));
    exec(QStringLiteral("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (1, 22)"));
    EXPECT_EQ(ids(runTask(db().rulesDao().queryAddedRules(1).get())), QList<std::int64_t>({12, 11, 23, 21}));
    EXPECT_EQ(ids(runTask(RulesDao(db()).queryGlobalRules().get())), QList<std::int64_t>({23, 22, 21}));
    EXPECT_EQ(ids(runTask(RulesDao(db()).queryProfileRules(1).get())), QList<std::int64_t>({12, 11}));
}

TEST_F(DaoTest, AnUnknownRuleActionFailsThePlainRuleQueries)
{
    insertRule(1, std::nullopt, QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("a"), QStringLiteral("a0"));
    EXPECT_THROW((void)runTask(RulesDao(db()).queryGlobalRules().get()), RowDecodeError);
    int errors = 0;
    int results = 0;
    auto subscription = RulesDao(db()).queryGlobalRules().watch(
        [&](QList<Rule>) { ++results; }, [&](std::exception_ptr) { ++errors; });
    settle();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(results, 0);
}

TEST_F(DaoTest, RenamingARuleProviderTouchesOnlyReferencesInTheGivenProfiles)
{
    insertProfile(1);
    insertRule(1, 1, QStringLiteral("RULE_SET"), QString(), QStringLiteral("a0"), QStringLiteral("A"));
    insertRule(2, 1, QStringLiteral("AND"), QStringLiteral("((RULE-SET,A),(DOMAIN,x))"), QStringLiteral("a1"));
    insertRule(3, 1, QStringLiteral("RULE_SET"), QString(), QStringLiteral("a2"), QStringLiteral("AB"));
    insertRule(4, 1, QStringLiteral("AND"), QStringLiteral("((DOMAIN,A),(DOMAIN,y))"), QStringLiteral("a3"));
    insertRule(5, std::nullopt, QStringLiteral("RULE_SET"), QString(), QStringLiteral("a0"), QStringLiteral("A"));
    insertRule(
        6, std::nullopt, QStringLiteral("AND"), QStringLiteral("((RULE-SET,A),(DOMAIN,x))"), QStringLiteral("a1"));
    const std::int64_t changed
        = runTask(RulesDao(db()).renameRuleProvider(db(), {1}, QStringLiteral("B"), QStringLiteral("A")));
    EXPECT_EQ(changed, 2);
    const ResultSet rs = query(QStringLiteral("SELECT id, rule_provider, content FROM rules ORDER BY id"));
    auto text = [&](int row, int column) {
        const SqlValue &v = rs.at(row, column);
        return isNull(v) ? QStringLiteral("-") : std::get<QString>(v);
    };
    EXPECT_EQ(text(0, 1), "B");
    EXPECT_EQ(text(1, 2), "((RULE-SET,B),(DOMAIN,x))");
    EXPECT_EQ(text(2, 1), "AB");
    EXPECT_EQ(text(3, 2), "((DOMAIN,A),(DOMAIN,y))");
    EXPECT_EQ(text(4, 1), "A");
    EXPECT_EQ(text(5, 2), "((RULE-SET,A),(DOMAIN,x))");
    EXPECT_EQ(runTask(RulesDao(db()).renameRuleProvider(db(), {}, QStringLiteral("C"), QStringLiteral("B"))), 0);
}

TEST_F(DaoTest, RenameUseRewritesTheListAndOnlyAMatchingPosition)
{
    insertProfile(1);
    const QString untouched = QStringLiteral("{\"use-position\":{\"X\":1},  \"lazy\":true}");
    exec(QStringLiteral("INSERT INTO proxy_groups (id, profile_id, name, type, use, definition) VALUES "
                        "(1, 1, 'g', 'select', '[\"A\",\"X\",\"A\"]', '{\"use-position\":{\"A\":2,\"X\":0}}'), "
                        "(2, 1, 'h', 'select', '[\"A\"]', ?)"),
        {untouched});
    runTask(ProxyGroupsDao(db()).renameUse(db(), {1}, QStringLiteral("B"), QStringLiteral("A")));
    const ResultSet rs = query(QStringLiteral("SELECT use, definition FROM proxy_groups ORDER BY id"));
    EXPECT_EQ(std::get<QString>(rs.at(0, 0)), "[\"B\",\"X\",\"B\"]");
    EXPECT_EQ(std::get<QString>(rs.at(0, 1)), "{\"use-position\":{\"B\":2,\"X\":0}}");
    EXPECT_EQ(std::get<QString>(rs.at(1, 0)), "[\"B\"]");
    EXPECT_EQ(std::get<QString>(rs.at(1, 1)), untouched);
}

TEST_F(DaoTest, DeletingRulesRunsChunksOf900InOneBatch)
{
    QList<std::int64_t> all;
    for (std::int64_t id = 1; id <= 2000; ++id) {
        all.append(id);
    }
    Batch batch;
    RulesDao(db()).putAllWithBatch(batch, {}, {});
    const auto trace = startTrace();
    runTask(RulesDao(db()).delRules(db(), {}));
    EXPECT_TRUE(trace->take().isEmpty());
    runTask(RulesDao(db()).delRules(db(), all));
    stopTrace();
    QList<int> deletes;
    QStringList others;
    for (const QString &statement : trace->take()) {
        if (statement.startsWith(QStringLiteral("DELETE"))) {
            deletes.append(static_cast<int>(statement.count(QLatin1Char('?'))));
        } else {
            others.append(statement);
        }
    }
    EXPECT_EQ(deletes, QList<int>({900, 900, 200}));
    EXPECT_EQ(others, QStringList({"BEGIN", "COMMIT"}));
}

TEST_F(DaoTest, PutAllWithBatchGivesRulesFreshKeys)
{
    QList<Rule> rules;
    for (int i = 0; i < 3; ++i) {
        Rule r = Rule::parse(QStringLiteral("DOMAIN,x%1,DIRECT").arg(i), i + 1);
        r.order = QStringLiteral("zz");
        rules.append(r);
    }
    Batch batch;
    RulesDao(db()).putAllWithBatch(batch, rules, {});
    runTask(db().batch(std::move(batch)));
    QStringList keys;
    for (const Rule &r : runTask(RulesDao(db()).queryGlobalRules().get())) {
        keys.append(*r.order);
    }
    EXPECT_EQ(keys, QStringList({"a0", "a1", "a2"}));
}

TEST_F(DaoTest, RestoreDropsOrphansAndOpensNoTransactionForNothing)
{
    const auto trace = startTrace();
    runTask(restore(db(), {}));
    EXPECT_TRUE(trace->take().isEmpty());
    stopTrace();

    RestoreData data;
    Profile profile = Profile::normal(QStringLiteral("p"));
    profile.id = 1;
    data.profiles = {profile};
    data.rules
        = {Rule::parse(QStringLiteral("DOMAIN,a,DIRECT"), 10), Rule::parse(QStringLiteral("DOMAIN,b,DIRECT"), 11)};
    data.rules[0].profileId = 1;
    data.rules[1].profileId = 99;
    data.disabledRules = {DisabledRule{1, 10}, DisabledRule{99, 10}};
    runTask(restore(db(), data));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM profiles")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM rules")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(id) FROM rules")), 10);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM disabled_rules")), 1);
}

TEST_F(DaoTest, DeletingAProfileRemovesItsKeyEntryAndSurvivesARefusingStore)
{
    EXPECT_EQ(runTask(deleteProfile(db(), 12345)), 0);

    Profile profile = Profile::normal(QStringLiteral("p"));
    profile.id = 7;
    profile.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1XYZ");
    (void)runTask(ProfilesDao(db()).put(db(), profile));
    EXPECT_TRUE(secrets_->entries().contains(AgeKeyStore::entryFor(7)));
    secrets_->setRefusing(true);
    LogCapture log;
    EXPECT_EQ(runTask(deleteProfile(db(), 7)), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM profiles")), 0);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("profile 7")));
}

TEST_F(DaoTest, AKeyKeptInTheColumnMovesToTheStoreAfterTheRead)
{
    insertProfile(5);
    exec(QStringLiteral("UPDATE profiles SET age_secret_key = 'AGE-SECRET-KEY-1LEGACY' WHERE id = 5"));
    int emissions = 0;
    QList<Profile> last;
    auto subscription = ProfilesDao(db()).watchQuery(
        [&](QList<Profile> list) {
            ++emissions;
            last = std::move(list);
        },
        {});
    settle();
    settle();
    const QList<Profile> profiles = runTask(ProfilesDao(db()).query());
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].ageSecretKey, "AGE-SECRET-KEY-1LEGACY");
    settle();
    settle();
    const ResultSet rs = query(QStringLiteral("SELECT age_secret_key FROM profiles"));
    EXPECT_EQ(std::get<QString>(rs.at(0, 0)), AgeKeyStore::referenceFor(5));
    EXPECT_EQ(secrets_->entries().value(AgeKeyStore::entryFor(5)), "AGE-SECRET-KEY-1LEGACY");
    EXPECT_GE(emissions, 2);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].ageSecretKey, "AGE-SECRET-KEY-1LEGACY");
    EXPECT_EQ(runTask(ProfilesDao(db()).query())[0].ageSecretKey, "AGE-SECRET-KEY-1LEGACY");
}

} // namespace
} // namespace tovrin::test
