#include "database/table_ops.h"
#include "database_fixture.h"

#include <QCoroTimer>
#include <QTimer>

#include <SQLiteCpp/Database.h>

#include <map>
#include <memory>

namespace tovrin::test {
namespace {

using ConnectionTest = DatabaseTest;

const QList<TableUpdate> scriptInsert{TableUpdate{QStringLiteral("scripts"), UpdateKind::insert}};

TEST_F(ConnectionTest, StatementsIssuedWithoutAwaitingRunInIssueOrder)
{
    constexpr int count = 1000;
    std::vector<QCoro::Task<WriteResult>> writes;
    std::vector<QCoro::Task<ResultSet>> reads;
    for (int i = 0; i < count; ++i) {
        writes.push_back(
            db().execute(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (?, ?, 0)"),
                {std::int64_t(i), QStringLiteral("s%1").arg(i)}, scriptInsert));
        reads.push_back(db().select(QStringLiteral("SELECT COUNT(*), MAX(id) FROM scripts"), {}));
    }
    for (int i = 0; i < count; ++i) {
        (void)runTask(std::move(writes[static_cast<size_t>(i)]));
        const ResultSet rs = runTask(std::move(reads[static_cast<size_t>(i)]));
        ASSERT_EQ(std::get<std::int64_t>(rs.at(0, 0)), i + 1);
        ASSERT_EQ(std::get<std::int64_t>(rs.at(0, 1)), i);
    }
}

TEST_F(ConnectionTest, AStatementIssuedDuringATransactionWaitsForItsCommit)
{
    QStringList events;
    auto tx = db().transaction<void>([&](SqlExecutor &inner) -> QCoro::Task<void> {
        co_await inner.execute(
            QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 'a', 0)"), {}, scriptInsert);
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        events.append(QStringLiteral("body done"));
    });
    // A captureless coroutine: a capturing lambda's closure dies before the coroutine resumes.
    auto outside = [](Database *db, QStringList *events) -> QCoro::Task<void> {
        const ResultSet rs = co_await db->select(QStringLiteral("SELECT COUNT(*) FROM scripts"), {});
        events->append(QStringLiteral("outside saw %1").arg(std::get<std::int64_t>(rs.at(0, 0))));
    }(&db(), &events);
    runTask(std::move(tx));
    runTask(std::move(outside));
    EXPECT_EQ(events, QStringList({"body done", "outside saw 1"}));
}

TEST_F(ConnectionTest, AFailingTransactionRollsEverythingBack)
{
    EXPECT_THROW(runTask(db().transaction<void>([](SqlExecutor &inner) -> QCoro::Task<void> {
        co_await inner.execute(
            QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 'a', 0)"), {}, scriptInsert);
        throw std::runtime_error("stop");
    })),
        std::runtime_error);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM scripts")), 0);
    // The connection is free again.
    exec(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (2, 'b', 0)"), {}, scriptInsert);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM scripts")), 1);
}

/// Counts how often each table's watcher delivered.
class Watchers {
public:
    Watchers(Database &db, const QStringList &tables)
    {
        for (const QString &table : tables) {
            handles_.push_back(db.watch(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteName(table)), {}, {table},
                [this, table](ResultSet) { ++counts_[table]; }, {}));
        }
    }
    ~Watchers()
    {
        for (const auto &h : handles_) {
            SqlConnection::unwatch(h);
        }
    }
    void reset() { counts_.clear(); }
    [[nodiscard]] int count(const QString &table) const
    {
        const auto it = counts_.find(table);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    std::vector<SqlConnection::WatchHandle> handles_;
    std::map<QString, int> counts_;
};

const QStringList watchedTables{
    "profiles", "rules", "disabled_rules", "proxy_groups", "proxy_dialers", "custom_proxies"};

TEST_F(ConnectionTest, WatchersStartWithTheCurrentResult)
{
    Watchers watchers(db(), watchedTables);
    settle();
    for (const QString &table : watchedTables) {
        EXPECT_EQ(watchers.count(table), 1) << table.toStdString();
    }
}

TEST_F(ConnectionTest, DeletingAProfileReRunsTheWatchersOfWhatCascades)
{
    insertProfile(1);
    exec(QStringLiteral("INSERT INTO custom_proxies (id, definition) VALUES (5, '{}')"));
    exec(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (7, 1, 'DOMAIN')"));
    exec(QStringLiteral("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (1, 7)"));
    exec(QStringLiteral("INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (3, 1, 'g', 'select')"));
    exec(QStringLiteral("INSERT INTO proxy_dialers (profile_id, proxy_id, target) VALUES (1, 5, 'g')"));
    Watchers watchers(db(), watchedTables);
    settle();
    watchers.reset();

    EXPECT_EQ(runTask(remove(db(), profilesTable, QStringLiteral("id = ?"), {std::int64_t(1)})), 1);
    settle();
    for (const char *table : {"profiles", "rules", "disabled_rules", "proxy_groups", "proxy_dialers"}) {
        EXPECT_EQ(watchers.count(QLatin1String(table)), 1) << table;
    }
    EXPECT_EQ(watchers.count(QStringLiteral("custom_proxies")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM proxy_dialers")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM custom_proxies")), 1);
}

TEST_F(ConnectionTest, AnUpdateReRunsOnlyItsOwnTable)
{
    insertProfile(1);
    Watchers watchers(db(), watchedTables);
    settle();
    watchers.reset();
    exec(QStringLiteral("UPDATE profiles SET label = 'x' WHERE id = 1"), {},
        {TableUpdate{QStringLiteral("profiles"), UpdateKind::update}});
    settle();
    EXPECT_EQ(watchers.count(QStringLiteral("profiles")), 1);
    for (const char *table : {"rules", "disabled_rules", "proxy_groups", "proxy_dialers", "custom_proxies"}) {
        EXPECT_EQ(watchers.count(QLatin1String(table)), 0) << table;
    }
}

TEST_F(ConnectionTest, ARollbackReRunsNothingAndABatchIsSeenOnce)
{
    Watchers watchers(db(), watchedTables);
    settle();
    watchers.reset();
    EXPECT_THROW(runTask(db().transaction<void>([](SqlExecutor &inner) -> QCoro::Task<void> {
        QList<TableUpdate> updates{TableUpdate{QStringLiteral("custom_proxies"), UpdateKind::insert}};
        co_await inner.execute(
            QStringLiteral("INSERT INTO custom_proxies (id, definition) VALUES (1, '{}')"), {}, updates);
        throw std::runtime_error("stop");
    })),
        std::runtime_error);
    settle();
    EXPECT_EQ(watchers.count(QStringLiteral("custom_proxies")), 0);

    Batch batch;
    for (int i = 0; i < 3; ++i) {
        batch.add(QStringLiteral("INSERT INTO custom_proxies (id, definition) VALUES (?, '{}')"), {std::int64_t(i)},
            {TableUpdate{QStringLiteral("custom_proxies"), UpdateKind::insert}});
    }
    runTask(db().batch(std::move(batch)));
    settle();
    EXPECT_EQ(watchers.count(QStringLiteral("custom_proxies")), 1);
}

TEST_F(ConnectionTest, AWatcherIsNotQueuedTwiceWhileARerunWaits)
{
    int deliveries = 0;
    auto handle = db().watch(QStringLiteral("SELECT COUNT(*) FROM scripts"), {}, {QStringLiteral("scripts")},
        [&](ResultSet) { ++deliveries; }, {});
    settle();
    deliveries = 0;
    // Ten commits published while a transaction holds the connection, so
    // the first re-run is still waiting when the other nine arrive.
    runTask(db().transaction<void>([](SqlExecutor &inner) -> QCoro::Task<void> {
        for (int i = 0; i < 10; ++i) {
            inner.connection().publish({TableUpdate{QStringLiteral("scripts"), UpdateKind::insert}});
        }
        co_return;
    }));
    settle();
    EXPECT_EQ(deliveries, 1);
    SqlConnection::unwatch(handle);
}

TEST_F(ConnectionTest, RefusedWritesLeaveNothingWritten)
{
    insertProfile(1);
    const struct {
        const char *name;
        const TableDef *table;
        ColumnValues values;
        const char *message;
    } cases[] = {
        {"auto_update 2", &profilesTable,
            {{"id", std::int64_t(2)}, {"type", QStringLiteral("file")}, {"label", QStringLiteral("l")},
                {"url", QString()}, {"extend_type", QStringLiteral("standard")},
                {"auto_update_duration_millis", std::int64_t(0)}, {"auto_update", std::int64_t(2)},
                {"selected_map", QStringLiteral("{}")}, {"unfold_set", QStringLiteral("[]")}},
            "CHECK constraint failed"},
        {"no_resolve 2", &rulesTable,
            {{"id", std::int64_t(9)}, {"rule_action", QStringLiteral("DOMAIN")}, {"no_resolve", std::int64_t(2)}},
            "CHECK constraint failed"},
        {"src 2", &rulesTable,
            {{"id", std::int64_t(9)}, {"rule_action", QStringLiteral("DOMAIN")}, {"src", std::int64_t(2)}},
            "CHECK constraint failed"},
        {"unknown profile", &rulesTable,
            {{"id", std::int64_t(9)}, {"profile_id", std::int64_t(42)}, {"rule_action", QStringLiteral("DOMAIN")}},
            "FOREIGN KEY constraint failed"},
        {"missing NOT NULL", &proxyGroupsTable,
            {{"id", std::int64_t(9)}, {"profile_id", std::int64_t(1)}, {"type", QStringLiteral("select")}},
            "name: required on insert"},
        {"NULL in NOT NULL", &scriptsTable,
            {{"id", std::int64_t(9)}, {"label", SqlValue{}}, {"last_update_time", std::int64_t(0)}},
            "label: NULL in a NOT NULL column"},
        {"wrong type", &scriptsTable,
            {{"id", std::int64_t(9)}, {"label", QStringLiteral("s")}, {"last_update_time", QStringLiteral("now")}},
            "last_update_time: a text in an INTEGER column"},
    };
    for (const auto &c : cases) {
        try {
            (void)runTask(putColumns(db(), *c.table, c.values));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM profiles")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM rules")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM proxy_groups")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM scripts")), 0);
}

TEST_F(ConnectionTest, AFailedStatementInABatchLeavesNothingWritten)
{
    Batch batch;
    batch.add(QStringLiteral("INSERT INTO custom_proxies (id, definition) VALUES (1, '{}')"), {}, {});
    batch.add(QStringLiteral("INSERT INTO custom_proxies (id, definition) VALUES (1, '{}')"), {}, {});
    EXPECT_THROW(runTask(db().batch(std::move(batch))), std::exception);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM custom_proxies")), 0);
}

TEST_F(ConnectionTest, StoredDefaults)
{
    insertProfile(1);
    runTask(put(db(), RulesCompanion::insert(RuleAction::DOMAIN)));
    const ResultSet rules = query(QStringLiteral("SELECT no_resolve, src FROM rules"));
    EXPECT_EQ(std::get<std::int64_t>(rules.at(0, 0)), 0);
    EXPECT_EQ(std::get<std::int64_t>(rules.at(0, 1)), 0);

    auto group = ProxyGroupsCompanion::insert(1, QStringLiteral("g"), QStringLiteral("select"));
    group.id = 5;
    runTask(put(db(), group));
    EXPECT_EQ(std::get<QString>(query(QStringLiteral("SELECT definition FROM proxy_groups")).at(0, 0)), "{}");

    auto script
        = ScriptsCompanion::insert(QStringLiteral("s"), DateTime::fromMillisecondsSinceEpoch(1'700'000'000'789));
    script.id = 3;
    runTask(put(db(), script));
    const ResultSet rs = query(QStringLiteral("SELECT * FROM scripts"));
    const RawScript raw = RawScript::map(Row(rs, 0));
    EXPECT_EQ(raw.lastUpdateTime.millisecondsSinceEpoch(), 1'700'000'000'000);
}

TEST_F(ConnectionTest, ValuesAreBoundNeverSplicedIntoTheText)
{
    const auto trace = startTrace();
    const QString marker = QStringLiteral("marker-7f3a'); DROP TABLE rules; --");
    auto rule = RulesCompanion::insert(RuleAction::DOMAIN);
    rule.id = 1;
    rule.content = marker;
    runTask(put(db(), rule));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM rules WHERE content = ?"), {marker}), 1);
    stopTrace();
    const QStringList statements = trace->take();
    ASSERT_GE(statements.size(), 2);
    for (const QString &statement : statements) {
        EXPECT_FALSE(statement.contains(QStringLiteral("marker-7f3a"))) << statement.toStdString();
    }
}

TEST_F(ConnectionTest, CloseRunsWhatIsQueuedThenRefusesLaterJobs)
{
    auto write = db().execute(
        QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 'a', 0)"), {}, scriptInsert);
    runTask(db().close());
    EXPECT_EQ(runTask(std::move(write)).changes, 1);
    EXPECT_THROW((void)runTask(db().select(QStringLiteral("SELECT 1"), {})), ClosedDatabaseError);

    SQLite::Database check(path().toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(check.execAndGet("SELECT COUNT(*) FROM scripts").getInt(), 1);
}

struct Told {
    bool done = false;
    bool closed = false;
    std::int64_t count = -1;
};

QCoro::Task<void> hear(QCoro::Task<ResultSet> task, std::shared_ptr<Told> told)
{
    try {
        const ResultSet result = co_await std::move(task);
        told->count = std::get<std::int64_t>(result.at(0, 0));
    } catch (const ClosedDatabaseError &) {
        told->closed = true;
    }
    told->done = true;
}

TEST_F(ConnectionTest, CallsStillWaitingWhenTheDatabaseGoesAreToldNotLeftWaiting)
{
    // The first job keeps the worker busy while the database goes: it has
    // run, so its answer is passed on; the one behind it never runs.
    const QString slow = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                        "WHERE x < 1000000) SELECT count(*) FROM c");
    auto first = std::make_shared<Told>();
    auto second = std::make_shared<Told>();
    hear(db().select(slow, {}), first);
    hear(db().select(QStringLiteral("SELECT 1"), {}), second);
    db_.reset();
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }, std::chrono::seconds(10)));
    EXPECT_TRUE(first->closed || first->count == 1000000);
    EXPECT_TRUE(second->closed);
}

/// The path, a while after it is asked for.
QCoro::Task<QString> latePath(QString path, std::shared_ptr<bool> answered)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(200));
    *answered = true;
    co_return path;
}

TEST_F(ConnectionTest, ADatabaseThatGoesBeforeItsPathComesIsNotTouchedByTheLateAnswer)
{
    const QString file = path();
    auto answered = std::make_shared<bool>(false);
    auto late = std::make_unique<Database>([file, answered] { return latePath(file, answered); }, secrets_);
    auto told = std::make_shared<Told>();
    hear(late->select(QStringLiteral("SELECT 1"), {}), told);
    late.reset();
    ASSERT_TRUE(spinUntil([&] { return told->done && *answered; }, std::chrono::seconds(10)));
    EXPECT_TRUE(told->closed);
    // The answer's own turn has passed once a later one runs.
    auto later = std::make_shared<bool>(false);
    QTimer::singleShot(0, [later] { *later = true; });
    EXPECT_TRUE(spinUntil([&] { return *later; }, std::chrono::seconds(10)));
}

TEST(CascadeTest, TheWorkListCompletesTheChangedTables)
{
    auto names = [](const QList<TableUpdate> &updates) {
        QStringList out;
        for (const auto &u : updates) {
            out.append(u.table);
        }
        out.sort();
        return out;
    };
    EXPECT_EQ(names(withCascades({{QStringLiteral("profiles"), UpdateKind::remove}})),
        QStringList({"disabled_rules", "profiles", "proxy_dialers", "proxy_groups", "rules"}));
    EXPECT_EQ(names(withCascades({{QStringLiteral("profiles"), std::nullopt}})),
        QStringList({"disabled_rules", "profiles", "proxy_dialers", "proxy_groups", "rules"}));
    EXPECT_EQ(names(withCascades({{QStringLiteral("profiles"), UpdateKind::insert}})), QStringList({"profiles"}));
    EXPECT_EQ(
        names(withCascades({{QStringLiteral("rules"), UpdateKind::remove}})), QStringList({"disabled_rules", "rules"}));
    EXPECT_EQ(names(withCascades({{QStringLiteral("custom_proxies"), UpdateKind::remove}})),
        QStringList({"custom_proxies", "proxy_dialers"}));
}

} // namespace
} // namespace tovrin::test
