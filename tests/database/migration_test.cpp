/*
 * Opens database files written in older schema versions and checks that the steps run on opening
 * give the current schema and keep the right rows. writeFile() builds such a file from SQL
 * fixtures with plain SQLite calls, and Database then migrates it once the first statement runs.
 * The remaining tests follow single conversions, a step that fails half way, and a file newer than
 * the code. A test that opens several files must close the database and delete its files between
 * them.
 */
#include "database/daos.h"
#include "database_fixture.h"

#include <QFile>

#include <sqlite3.h>

#include <set>
#include <tuple>

namespace tovrin::test {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a missing fixture
// is reported and the text comes back empty.
QString fixture(const QString &name)
{
    QFile file(QStringLiteral(TOVRIN_TEST_DATA "/fixtures/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

/// The fixtures that make the shape of a version, from the threshold table:
/// a version lacks what the higher thresholds add.
QStringList shapeOf(int version)
{
    if (version == 1) {
        return {"v1.sql"};
    }
    // Versions 2 to 16 start from v2.sql and add each step they have reached. Version 7 gets v2
    // and the steps 3, 4, 5 and 6, while version 10 also gets to_v10.sql. From 17 on the base is
    // v17.sql instead.
    if (version < 17) {
        QStringList files{"v2.sql"};
        for (int step : {3, 4, 5, 6, 10}) {
            if (version >= step) {
                files.append(QStringLiteral("to_v%1.sql").arg(step));
            }
        }
        return files;
    }
    QStringList files{"v17.sql"};
    for (int step : {18, 19}) {
        if (version >= step) {
            files.append(QStringLiteral("to_v%1.sql").arg(step));
        }
    }
    return files;
}

// Goes around Database on purpose, since opening the path through it would migrate the file at
// once. The version is stamped last, after the scripts have built the tables.
void writeFile(const QString &path, const QStringList &scripts, int version)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    for (const QString &script : scripts) {
        char *error = nullptr;
        const int rc = sqlite3_exec(db, fixture(script).toUtf8().constData(), nullptr, nullptr, &error);
        // The error pointer stays null on success, and sqlite3_free() accepts null.
        EXPECT_EQ(rc, SQLITE_OK) << script.toStdString() << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

using Column = std::tuple<QString, QString, QString, std::int64_t>;

class MigrationTest : public DatabaseTest {
protected:
    // Creates no database, unlike the base class, because the old file has to exist before
    // Database first opens the path.
    void SetUp() override { }

    void openAt(int version, QStringList scripts = {})
    {
        writeFile(path(), scripts.isEmpty() ? shapeOf(version) : scripts, version);
        db_ = makeDatabase();
    }

    // Collects table, column, type and NOT NULL flag. A set ignores column order, which can differ
    // between a table made in one statement and one extended by later steps. Default values and
    // keys are not compared.
    std::set<Column> columns()
    {
        std::set<Column> out;
        const ResultSet tables = query(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
        for (int t = 0; t < tables.rowCount(); ++t) {
            const QString table = std::get<QString>(tables.at(t, 0));
            const ResultSet rs
                = query(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?)"), {table});
            for (int r = 0; r < rs.rowCount(); ++r) {
                out.insert({table, std::get<QString>(rs.at(r, 0)), std::get<QString>(rs.at(r, 1)),
                    std::get<std::int64_t>(rs.at(r, 2))});
            }
        }
        return out;
    }

    // Leaves out the indexes SQLite makes by itself for unique and primary keys, as their names
    // are generated.
    QStringList indexes()
    {
        QStringList out;
        const ResultSet rs = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT "
                                                  "LIKE 'sqlite_autoindex_%' ORDER BY name"));
        for (int r = 0; r < rs.rowCount(); ++r) {
            out.append(std::get<QString>(rs.at(r, 0)));
        }
        return out;
    }

    QList<std::int64_t> ids(const QString &sql, SqlArgs args = {})
    {
        QList<std::int64_t> out;
        const ResultSet rs = query(sql, std::move(args));
        for (int r = 0; r < rs.rowCount(); ++r) {
            out.append(std::get<std::int64_t>(rs.at(r, 0)));
        }
        return out;
    }
};

TEST_F(MigrationTest, EveryOlderVersionOpensWithTheCurrentSchema)
{
    std::set<Column> expectedColumns;
    QStringList expectedIndexes;
    {
        // A newly created database supplies the expected schema, so the lists need no update when
        // the schema changes. Its files are then removed to free the path for the old versions.
        db_ = makeDatabase();
        expectedColumns = columns();
        expectedIndexes = indexes();
        runTask(db_->close());
        db_.reset();
        QFile::remove(path());
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
    }
    for (int version = 1; version <= 19; ++version) {
        SCOPED_TRACE(version);
        openAt(version);
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 20);
        EXPECT_EQ(columns(), expectedColumns);
        EXPECT_EQ(indexes(), expectedIndexes);
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")), 1);
        EXPECT_THROW(
            exec(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (999, 424242, 'DOMAIN')")),
            std::exception);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")), 0);
        runTask(db_->close());
        db_.reset();
        // The fixture scripts need an empty path, and a leftover -wal file would belong to the
        // database of the pass before.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile::remove(path() + QLatin1String(suffix));
        }
    }
}

TEST_F(MigrationTest, OldRulesBecomeGlobalProfileAndDisabledRules)
{
    // One file from v1.sql, then the lowest and the highest version built on v2.sql.
    for (int version : {1, 2, 16}) {
        SCOPED_TRACE(version);
        openAt(version);
        // Kept mappings only: 104 (mapped to a missing profile) and 107 (added to an odd profile) are gone.
        EXPECT_EQ(ids(QStringLiteral("SELECT id FROM rules WHERE profile_id IS NULL ORDER BY \"order\"")),
            QList<std::int64_t>({101, 102, 103, 105}));
        EXPECT_EQ(ids(QStringLiteral("SELECT id FROM rules WHERE profile_id = 1")), QList<std::int64_t>({106}));
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM rules")), 5);
        const ResultSet keys = query(QStringLiteral("SELECT \"order\" FROM rules ORDER BY id"));
        QStringList got;
        for (int r = 0; r < keys.rowCount(); ++r) {
            got.append(std::get<QString>(keys.at(r, 0)));
        }
        // Listed by rule id, so a0 belongs to 101 and a5 to 106. The keys are not renumbered to
        // close the gap at a4.
        EXPECT_EQ(got, QStringList({"a0", "a1", "a2", "a3", "a5"}));
        const Rule cidr = runTask(RulesDao(db()).queryGlobalRules().get()).at(1);
        EXPECT_EQ(cidr.ruleAction, RuleAction::IP_CIDR);
        EXPECT_EQ(cidr.content, "10.0.0.0/8");
        EXPECT_TRUE(cidr.noResolve);
        // Packs each pair into one number: 3101 is profile 3 with rule 101. Profile 3 ends up with
        // all four global rules disabled, profile 1 with only 101, and profile 2 with none.
        EXPECT_EQ(ids(QStringLiteral("SELECT profile_id * 1000 + rule_id FROM disabled_rules ORDER BY 1")),
            QList<std::int64_t>({1101, 3101, 3102, 3103, 3105}));
        const ResultSet profiles
            = query(QStringLiteral("SELECT id, type, extend_type, match_target FROM profiles ORDER BY id"));
        QStringList rows;
        for (int r = 0; r < profiles.rowCount(); ++r) {
            rows.append(
                QStringLiteral("%1 %2 %3 %4")
                    .arg(std::get<std::int64_t>(profiles.at(r, 0)))
                    .arg(std::get<QString>(profiles.at(r, 1)), std::get<QString>(profiles.at(r, 2)),
                        isNull(profiles.at(r, 3)) ? QStringLiteral("-") : std::get<QString>(profiles.at(r, 3))));
        }
        // A dash stands for a NULL match_target, which must be NULL in every migrated row.
        EXPECT_EQ(rows, QStringList({"1 file standard -", "2 url script -", "3 url standard -"}));
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM proxy_groups")), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'profile_rule_mapping'")), 0);
        runTask(db_->close());
        db_.reset();
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile::remove(path() + QLatin1String(suffix));
        }
    }
}

TEST_F(MigrationTest, CustomProxiesOfAProfileAreDropped)
{
    openAt(10);
    // Only proxy 22 is left, and the index on profile order must be gone with the dropped rows.
    EXPECT_EQ(ids(QStringLiteral("SELECT id FROM custom_proxies")), QList<std::int64_t>({22}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM custom_proxies WHERE empty_options IS NULL")), 1);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_custom_proxies_profile_order'")),
        0);
    EXPECT_EQ(runTask(ClashProvidersDao(db()).query().get()).size(), 1);
}

TEST_F(MigrationTest, GroupOptionColumnsMoveIntoTheDefinition)
{
    openAt(17);
    const ResultSet rs = query(QStringLiteral("SELECT definition FROM proxy_groups ORDER BY id"));
    // Compares the exact JSON text, so key order and number form count as well: 50.5 keeps its
    // fraction, false is written out, and the second group ends with an empty object.
    EXPECT_EQ(std::get<QString>(rs.at(0, 0)), "{\"interval\":300,\"lazy\":false}");
    EXPECT_EQ(std::get<QString>(rs.at(1, 0)), "{}");
    EXPECT_EQ(
        std::get<QString>(rs.at(2, 0)), "{\"url\":\"https://t.example\",\"tolerance\":50.5,\"include-all\":true}");
    const QList<ProxyGroup> groups = runTask(ProxyGroupsDao(db()).query(1).get());
    ASSERT_EQ(groups.size(), 3);
    // The include-all option of the third group has to come back as both flags.
    EXPECT_EQ(groups[2].includeAllProxies, true);
    EXPECT_EQ(groups[2].includeAllProviders, true);
    // The rows of a version-17 file are kept.
    EXPECT_EQ(ids(QStringLiteral("SELECT rule_id FROM disabled_rules")), QList<std::int64_t>({101}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM proxy_dialers")), 1);
}

TEST_F(MigrationTest, AKeyKeptByVersion19IsStillRead)
{
    openAt(19);
    const QList<Profile> profiles = runTask(ProfilesDao(db()).query());
    ASSERT_EQ(profiles.size(), 1);
    // The secret store is new for this test, so the key can only have come from the version 19
    // file.
    EXPECT_EQ(profiles[0].ageSecretKey, "AGE-SECRET-KEY-1KEPT");
}

TEST_F(MigrationTest, AFailingStepLeavesTheFileAsItWas)
{
    writeFile(path(), {"v2.sql", "failing_v2.sql"}, 2);
    db_ = makeDatabase();
    // makeDatabase() itself does not throw; the failed step surfaces with the first statement. The
    // database must still be closed before the file is examined.
    EXPECT_ANY_THROW((void)runTask(db_->select(QStringLiteral("SELECT 1"), {})));
    runTask(db_->close());
    db_.reset();
    sqlite3 *raw = nullptr;
    // Read with plain SQLite, since opening the file through Database would start the steps again.
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
    // Returns the first column of the first row. The statement is finalized each time, because
    // sqlite3_close() refuses to close a connection that still has open statements.
    auto single = [raw](const char *sql) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
        sqlite3_step(st);
        const std::int64_t value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return value;
    };
    EXPECT_EQ(single("PRAGMA user_version"), 2);
    EXPECT_EQ(single("SELECT COUNT(*) FROM profile_rule_mapping"), 10);
    EXPECT_EQ(single("SELECT COUNT(*) FROM rules"), 7);
    // The new table must be missing as well as the old ones being intact, which shows that the
    // whole migration was rolled back.
    EXPECT_EQ(single("SELECT COUNT(*) FROM sqlite_master WHERE name = 'disabled_rules'"), 0);
    sqlite3_close(raw);
    db_ = makeDatabase();
}

TEST_F(MigrationTest, ANewerFileRunsNoStepAndKeepsItsVersion)
{
    db_ = makeDatabase();
    // One above the current version 20, so there is no step to run. The reopened file must not be
    // stamped back to 20, and foreign keys must still be switched on.
    exec(QStringLiteral("PRAGMA user_version = 21"));
    runTask(db_->close());
    db_ = makeDatabase();
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 21);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")), 1);
}

} // namespace
} // namespace tovrin::test
